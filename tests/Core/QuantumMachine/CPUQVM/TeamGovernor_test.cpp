// The default team pauses while its regions lose to one thread, tries again
// after the pause, pauses twice as long after a further loss and forgets
// its losses once it wins again.
#include <gtest/gtest.h>

#include <cstdint>

#include "Core/QuantumMachine/CPUQVM/TeamGovernor.h"

namespace {

using Kelvara3::TeamGovernor;

constexpr std::int64_t kMs = 1'000'000;

TEST(TeamGovernor, SmallLossesAndWinsKeepTheTeam) {
    TeamGovernor g;
    std::int64_t now = 0;
    // A healthy team: 20 us a region where one thread needs 100 us.
    for (int i = 0; i < 1000; ++i) g.record(now += 100'000, 20'000, 100'000);
    // Waking a sleeping team costs a little more than one thread, a few
    // times in a row: paid from the credit.
    for (int i = 0; i < 5; ++i) g.record(now += 1 * kMs, 300'000, 100'000);
    EXPECT_TRUE(g.team_allowed(now));
}

TEST(TeamGovernor, OneDescheduledRegionPausesTheTeam) {
    TeamGovernor g;
    const std::int64_t t0 = 7 * kMs;
    // One region held for a time slice by a thread the kernel set aside.
    g.record(t0, 4 * kMs, 50'000);
    EXPECT_FALSE(g.team_allowed(t0));
    EXPECT_FALSE(g.team_allowed(t0 + TeamGovernor::kFirstPause - 1));
    EXPECT_TRUE(g.team_allowed(t0 + TeamGovernor::kFirstPause));
}

TEST(TeamGovernor, LossesAddUpToAPause) {
    TeamGovernor g;
    std::int64_t now = 0;
    int regions = 0;
    while (g.team_allowed(now) && regions < 100) {
        g.record(now += kMs, 300'000, 100'000);  // 0.2 ms lost each time
        ++regions;
    }
    EXPECT_EQ(regions, 6);  // 1.2 ms of debt passes the 1 ms limit
}

TEST(TeamGovernor, PausesDoubleUntilTheTeamWinsAgain) {
    TeamGovernor g;
    std::int64_t now = 0;
    std::int64_t expected = TeamGovernor::kFirstPause;
    for (int loss = 0; loss < 9; ++loss) {
        g.record(now, 5 * kMs, 0);
        EXPECT_FALSE(g.team_allowed(now + expected - 1)) << loss;
        EXPECT_TRUE(g.team_allowed(now + expected)) << loss;
        now += expected;
        if (loss < TeamGovernor::kMostDoublings) expected *= 2;
    }
    // Regions that ended inside a pause were already running: ignored.
    g.record(now, 20'000, 100'000);
    g.record(now + 10, 5 * kMs, 0);
    EXPECT_FALSE(g.team_allowed(now + 10));
    g.record(now + 20, 5 * kMs, 0);
    now += 10 + expected;
    // Winning banks the whole credit and forgets the losses.
    for (int i = 0; i < 20; ++i) g.record(now += 1000, 20'000, 100'000);
    g.record(now, 5 * kMs, 0);
    EXPECT_TRUE(g.team_allowed(now + TeamGovernor::kFirstPause));
}

TEST(TeamGovernor, TakenCoresPauseAsALossOfAtLeastTwo) {
    TeamGovernor g;
    EXPECT_TRUE(g.take_check());
    EXPECT_FALSE(g.take_check());
    const std::int64_t t0 = 3 * kMs;
    g.cores_taken(t0);
    const std::int64_t pause = 4 * TeamGovernor::kFirstPause;
    EXPECT_FALSE(g.team_allowed(t0 + pause - 1));
    EXPECT_TRUE(g.team_allowed(t0 + pause));
    // After the pause the cores are looked at again; still busy at the
    // first try: twice as long.
    EXPECT_TRUE(g.take_check());
    g.record(t0 + pause, 5 * kMs, 0);
    EXPECT_FALSE(g.team_allowed(t0 + 3 * pause - 1));
    EXPECT_TRUE(g.team_allowed(t0 + 3 * pause));
    EXPECT_TRUE(g.take_check());
    g.cores_taken(t0 + 3 * pause);
    EXPECT_FALSE(g.team_allowed(t0 + 7 * pause - 1));
    EXPECT_TRUE(g.team_allowed(t0 + 7 * pause));
}

TEST(TeamGovernor, TheTeamWaitsUntilTheLoopsHaveTakenAWhile) {
    // (gap between the loops asking for the team, asks): the loop time
    // counted is each gap up to kLongestGap, and the team may start once it
    // reaches kWarmUp.
    struct WarmCase {
        std::int64_t gap;
        int asks;
        bool warmed;
    };
    const std::int64_t warm = TeamGovernor::kWarmUp;
    const std::int64_t longest = TeamGovernor::kLongestGap;
    const WarmCase cases[] = {
        {10'000, 1, false},                                     // the first ask counts nothing
        {10'000, static_cast<int>(warm / 10'000), false},       // one gap short
        {10'000, static_cast<int>(warm / 10'000) + 1, true},
        {longest, static_cast<int>(warm / longest) + 1, true},
        {100 * longest, static_cast<int>(warm / longest), false},  // long gaps count little
        {100 * longest, static_cast<int>(warm / longest) + 1, true},
        {0, 1000, false},                                       // no time passed
    };
    for (const WarmCase& c : cases) {
        TeamGovernor g;
        std::int64_t now = 5 * kMs;
        bool warmed = false;
        for (int i = 0; i < c.asks; ++i, now += c.gap) warmed = g.warmed_up(now);
        EXPECT_EQ(warmed, c.warmed) << c.gap << " x " << c.asks;
        // Once warm, the team stays allowed to start.
        if (c.warmed) {
            EXPECT_TRUE(g.warmed_up(now + 100 * kMs));
        }
    }
}

}  // namespace
