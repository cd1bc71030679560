// The default team starts once the regions' work pays for it, pauses while
// its regions lose to one thread (one region alone never does it), tries
// again after the pause, pauses twice as long after a further loss and
// forgets its losses once it wins again; a look that finds the cores taken
// pauses it for a fixed while, and a forked child looks again. Regions
// report to it once they have run.
#include <gtest/gtest.h>

#include <cstdint>

#include "Core/QuantumMachine/CPUQVM/TeamGovernor.h"

namespace {

using Kelvara3::TeamGovernor;

constexpr std::int64_t kMs = 1'000'000;

// A region that asked the default team for `work` and ended at `end`.
Kelvara3::RegionReport counted_region(std::int64_t work, std::int64_t end) {
    Kelvara3::RegionReport r;
    r.counted = work;
    r.end = end;
    return r;
}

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
    EXPECT_TRUE(g.view(0).look_due);
    EXPECT_TRUE(g.claim_look(0));
    // One look at a time: a second thread does not take it meanwhile.
    EXPECT_FALSE(g.claim_look(0));
    // Cores held at the start, at each look for a second, then free: the
    // team is back at the first look after they came free, within a second.
    std::int64_t now = 3 * kMs;
    const std::int64_t freed = now + 1000 * kMs;
    while (now < freed) {
        g.looked(1, now);
        EXPECT_EQ(g.view(0).cores_taken_until, now + TeamGovernor::kLookPause);
        EXPECT_FALSE(g.team_allowed(now + TeamGovernor::kLookPause - 1));
        now += TeamGovernor::kLookPause;
        EXPECT_TRUE(g.team_allowed(now));
        EXPECT_TRUE(g.view(0).look_due);
        EXPECT_TRUE(g.claim_look(0));
    }
    EXPECT_LT(now - freed, 1000 * kMs);
    g.looked(6, now);
    EXPECT_FALSE(g.view(0).look_due);
    EXPECT_FALSE(g.claim_look(0));
    EXPECT_EQ(g.view(0).free_cpus, 6u);
    // Looks are no losses: the first losses after them pause for the first
    // pause only.
    g.record(now, 5 * kMs, 0);
    g.record(now, 5 * kMs, 0);
    EXPECT_FALSE(g.team_allowed(now + TeamGovernor::kFirstPause - 1));
    EXPECT_TRUE(g.team_allowed(now + TeamGovernor::kFirstPause));
    // The longest pause after losses leaves a freed machine within a second.
    EXPECT_LE(TeamGovernor::kFirstPause << TeamGovernor::kMostDoublings, 1000 * kMs);
}

TEST(TeamGovernor, ALookThatCannotWeighTheLoadIsTakenAgainLater) {
    TeamGovernor g;
    ASSERT_TRUE(g.claim_look(0));
    g.looked(TeamGovernor::kLookLater, 7 * kMs);
    const Kelvara3::GovernorView v = g.view(0);
    EXPECT_TRUE(v.look_due);
    EXPECT_EQ(v.look_after, 7 * kMs + TeamGovernor::kLookRetry);
    EXPECT_TRUE(g.team_allowed(7 * kMs));  // no pause: only the look waits
    EXPECT_TRUE(g.claim_look(0));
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
    for (int i = 0; i < 10; ++i) g.after_region(counted_region(1'000'000, now += 1'000'000));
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
    ASSERT_TRUE(g.claim_look(0));
    g.looked(8, 0);
    EXPECT_FALSE(g.claim_look(0));
    EXPECT_TRUE(g.view(1).look_due);  // the first region of a child
    ASSERT_TRUE(g.claim_look(1));
    g.looked(8, 0);
    EXPECT_FALSE(g.view(1).look_due);
    EXPECT_FALSE(g.claim_look(1));
    // Its own child, forked while the child looked: the look it inherits
    // was its parent's thread's, and it takes its own.
    ASSERT_TRUE(g.claim_look(2));
    EXPECT_TRUE(g.claim_look(3));
}

TEST(TeamGovernor, RegionsCountTheirWorkOrTheTimeBetweenThemTowardTheWarmUp) {
    // (estimated work of each region, time between the ends of two,
    // regions): a region counts its estimate or, where more, the time since
    // the region before ended, up to kLongestGap; only regions that asked
    // the default team count.
    struct WarmCase {
        const char* name;
        std::int64_t work;
        std::int64_t gap;
        int regions;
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
        {"regions that did not ask", 0, 1'000'000'000, 1000, false},
        // Fused blocks: estimated as one pass, timed at several (the first
        // counts its estimate, 100 us, the next 800 us each).
        {"regions slower than estimated, one short", 100'000, 800'000, 13, false},
        {"regions slower than estimated", 100'000, 800'000, 14, true},
        {"long waits between small regions, one short", 10'000, 1'000'000'000, static_cast<int>(warm / longest), false},
        {"long waits between small regions", 10'000, 1'000'000'000, static_cast<int>(warm / longest) + 1, true},
        {"a clock that runs backwards", 10'000, -1'000'000, 100, false},
    };
    for (const WarmCase& c : cases) {
        TeamGovernor g;
        std::int64_t now = 5'000'000'000;
        for (int i = 0; i < c.regions; ++i, now += c.gap) g.after_region(counted_region(c.work, now));
        EXPECT_EQ(g.view(0).warm >= warm, c.warmed) << c.name;
        EXPECT_EQ(g.run_warm(0), c.warmed) << c.name;
    }
}

TEST(TeamGovernor, OnlyTimedTeamRegionsAreRecorded) {
    // A region on one thread, or one the governor did not time, counts its
    // work and says nothing of the team's losses.
    TeamGovernor g;
    Kelvara3::RegionReport lost = counted_region(100'000, 40 * kMs);
    lost.wall = 10 * kMs;
    for (int i = 0; i < 10; ++i) g.after_region(lost);
    EXPECT_TRUE(g.team_allowed(40 * kMs));
    // Timed regions of a team: the first ones settle it, then losses pause it.
    lost.timed = true;
    lost.threads = 8;
    lost.one_thread = 100'000;
    g.after_region(lost);
    EXPECT_EQ(g.view(0).team_workers, 7u);
    EXPECT_TRUE(g.team_allowed(lost.end));
    lost.end += TeamGovernor::kSettle;
    g.after_region(lost);
    g.after_region(lost);
    EXPECT_FALSE(g.team_allowed(lost.end));
}

}  // namespace
