// The default team starts once the regions' work pays for it, pauses while
// its regions lose to one thread (one region alone never does it), tries
// again after the pause, pauses twice as long after a further loss and
// forgets its losses once it wins again; a look that finds the cores taken
// pauses it for a fixed while, and a forked child looks again.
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

TEST(TeamGovernor, DescheduledRegionsInARowPauseTheTeam) {
    // Regions held for a time slice by a thread the kernel set aside: one
    // alone can be chance, two in a row pause a team that had no credit,
    // three one that had banked the whole credit.
    for (const bool banked : {false, true}) {
        TeamGovernor g;
        std::int64_t now = 7 * kMs;
        if (banked) {
            for (int i = 0; i < 100; ++i) g.record(now += 100'000, 20'000, 100'000);
        }
        int lost = 0;
        while (g.team_allowed(now) && lost < 10) {
            g.record(now += 5 * kMs, 4 * kMs, 50'000);
            ++lost;
        }
        EXPECT_EQ(lost, banked ? 3 : 2);
        EXPECT_FALSE(g.team_allowed(now + TeamGovernor::kFirstPause - 1));
        EXPECT_TRUE(g.team_allowed(now + TeamGovernor::kFirstPause));
    }
    // One lost region between gains never pauses it.
    TeamGovernor g;
    std::int64_t now = 0;
    for (int i = 0; i < 20; ++i) {
        g.record(now += 5 * kMs, 4 * kMs, 50'000);
        for (int j = 0; j < 50; ++j) g.record(now += 100'000, 20'000, 100'000);
        EXPECT_TRUE(g.team_allowed(now)) << i;
    }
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
        g.record(now, 5 * kMs, 0);
        EXPECT_FALSE(g.team_allowed(now + expected - 1)) << loss;
        EXPECT_TRUE(g.team_allowed(now + expected)) << loss;
        now += expected;
        if (loss < TeamGovernor::kMostDoublings) expected *= 2;
    }
    // Regions that ended inside a pause were already running: ignored.
    g.record(now, 20'000, 100'000);
    g.record(now + 10, 5 * kMs, 0);
    g.record(now + 10, 5 * kMs, 0);
    EXPECT_FALSE(g.team_allowed(now + 10));
    g.record(now + 20, 5 * kMs, 0);
    now += 10 + expected;
    // Winning banks the whole credit and forgets the losses.
    for (int i = 0; i < 20; ++i) g.record(now += 1000, 20'000, 100'000);
    for (int i = 0; i < 3; ++i) g.record(now, 5 * kMs, 0);
    EXPECT_FALSE(g.team_allowed(now));
    EXPECT_TRUE(g.team_allowed(now + TeamGovernor::kFirstPause));
}

TEST(TeamGovernor, TakenCoresPauseForAFixedWhileWithoutALoss) {
    TeamGovernor g;
    EXPECT_TRUE(g.take_check());
    EXPECT_FALSE(g.take_check());
    // Cores held at the start, at each look for a second, then free: the
    // team is back at the first look after they came free, within a second.
    std::int64_t now = 3 * kMs;
    const std::int64_t freed = now + 1000 * kMs;
    while (now < freed) {
        g.cores_taken(now);
        EXPECT_FALSE(g.team_allowed(now + TeamGovernor::kLookPause - 1));
        now += TeamGovernor::kLookPause;
        EXPECT_TRUE(g.team_allowed(now));
        EXPECT_TRUE(g.take_check());
    }
    EXPECT_LT(now - freed, 1000 * kMs);
    // Looks are no losses: the first losses after them pause for the first
    // pause only.
    g.record(now, 5 * kMs, 0);
    g.record(now, 5 * kMs, 0);
    EXPECT_FALSE(g.team_allowed(now + TeamGovernor::kFirstPause - 1));
    EXPECT_TRUE(g.team_allowed(now + TeamGovernor::kFirstPause));
    // The longest pause after losses leaves a freed machine within a second.
    EXPECT_LE(TeamGovernor::kFirstPause << TeamGovernor::kMostDoublings, 1000 * kMs);
}

TEST(TeamGovernor, ARunWorthTheStartStartsTheTeamAtOnce) {
    // A fresh process: a run of twice the warm-up may start the team at its
    // first region, a shorter one may not; once the regions have done the
    // warm-up, every run may.
    TeamGovernor g;
    EXPECT_TRUE(g.run_warm(TeamGovernor::kRunWarmUp));
    EXPECT_FALSE(g.run_warm(TeamGovernor::kRunWarmUp - 1));
    EXPECT_FALSE(g.run_warm(0));
    EXPECT_GE(TeamGovernor::kRunWarmUp, 2 * TeamGovernor::kWarmUp);
    std::int64_t now = 0;
    while (!g.warmed_up(1'000'000, now += 1'000'000)) {
    }
    EXPECT_TRUE(g.run_warm(0));
}

TEST(TeamGovernor, ANewTeamsFirstRegionsAreNotCounted) {
    TeamGovernor g;
    const std::int64_t t0 = 40 * kMs;
    EXPECT_TRUE(g.settling(0, t0));  // the first: the threads are made
    EXPECT_TRUE(g.settling(0, t0 + TeamGovernor::kSettle - 1));
    EXPECT_FALSE(g.settling(0, t0 + TeamGovernor::kSettle));
    // A forked child's team is new again.
    const std::int64_t t1 = t0 + 1000 * kMs;
    EXPECT_TRUE(g.settling(1, t1));
    EXPECT_TRUE(g.settling(1, t1 + 1));
    EXPECT_FALSE(g.settling(1, t1 + TeamGovernor::kSettle));
}

TEST(TeamGovernor, AForkedChildLooksAgain) {
    TeamGovernor g;
    g.enter(0);
    EXPECT_TRUE(g.take_check());
    g.enter(0);
    EXPECT_FALSE(g.take_check());
    g.enter(1);  // the first region of a child
    EXPECT_TRUE(g.take_check());
    g.enter(1);
    EXPECT_FALSE(g.take_check());
    g.enter(2);  // its own child
    EXPECT_TRUE(g.take_check());
}

TEST(TeamGovernor, TheTeamWaitsUntilTheRegionsHaveDoneEnoughWork) {
    // (estimated work of each region asking for the team, time between two
    // asks, regions): a region counts its estimate or, where more, the time
    // since the ask before, up to kLongestGap; the team may start once the
    // sum, the asking region's included, reaches kWarmUp; a region that
    // large on its own starts it at once.
    struct WarmCase {
        const char* name;
        std::int64_t work;
        std::int64_t gap;
        int asks;
        bool warmed;
    };
    const std::int64_t warm = TeamGovernor::kWarmUp;
    const std::int64_t longest = TeamGovernor::kLongestGap;
    const WarmCase cases[] = {
        {"one small region", 10'000, 0, 1, false},
        {"small regions one short", 10'000, 0, static_cast<int>(warm / 10'000) - 1, false},
        {"small regions that add up", 10'000, 0, static_cast<int>(warm / 10'000), true},
        {"a 26-qubit pass alone", std::int64_t{1} << 25, 0, 1, true},
        {"one region just short", warm - 1, 0, 1, false},
        {"no work", 0, 0, 1000, false},
        // Fused blocks: estimated as one pass, timed at several (the first
        // ask counts its estimate, 100 us, the next 800 us each).
        {"regions slower than estimated, one short", 100'000, 800'000, 13, false},
        {"regions slower than estimated", 100'000, 800'000, 14, true},
        // The first ask has no gap; long waits between regions count kLongestGap each.
        {"long waits between small regions, one short", 10'000, 1'000'000'000, static_cast<int>(warm / longest), false},
        {"long waits between small regions", 10'000, 1'000'000'000, static_cast<int>(warm / longest) + 1, true},
        {"a clock that runs backwards", 10'000, -1'000'000, 100, false},
    };
    for (const WarmCase& c : cases) {
        TeamGovernor g;
        bool warmed = false;
        std::int64_t now = 5'000'000'000;
        for (int i = 0; i < c.asks; ++i, now += c.gap) warmed = g.warmed_up(c.work, now);
        EXPECT_EQ(warmed, c.warmed) << c.name;
        // Once warm, the team stays allowed to start, whatever the work.
        if (c.warmed) {
            EXPECT_TRUE(g.warmed_up(0, now)) << c.name;
        }
    }
}

}  // namespace
