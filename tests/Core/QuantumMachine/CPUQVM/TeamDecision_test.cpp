// The threads of one region from what it asks, the team sizes and what the
// governor has seen, with faked works, clocks, looks and runs: a count the
// user chose is taken untimed, the default team waits for the warm-up and
// for a look (and for the look another thread is taking), pauses keep
// regions on their thread, and a run worth the team's start starts it at
// once.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

#include "Core/QuantumMachine/CPUQVM/TeamDecision.h"

namespace {

using Kelvara3::decide_team;
using Kelvara3::GovernorView;
using Kelvara3::RunTeam;
using Kelvara3::TeamAsk;
using Kelvara3::TeamDecision;
using Kelvara3::TeamGovernor;
using Kelvara3::TeamSizes;

constexpr std::int64_t kMillisecond = 1'000'000;
constexpr std::int64_t kPass20 = Kelvara3::pass_work(std::uint64_t{1} << 20);  // 0.5 ms

TeamAsk ask_for(std::int64_t work, std::int64_t now) {
    TeamAsk a;
    a.work = work;
    a.now = now;
    return a;
}

TeamSizes default_team(std::size_t cpus) {
    TeamSizes s;
    s.runtime_threads = cpus;
    s.team = cpus;
    return s;
}

// A warm process whose look found `free` CPUs.
GovernorView warm_view(std::size_t free) {
    GovernorView v;
    v.warm = TeamGovernor::kWarmUp;
    v.look_due = false;
    v.free_cpus = free;
    return v;
}

TEST(TeamDecision, RefusalsCapsAndChosenCountsAreUntimedAndCountNothing) {
    struct Case {
        const char* name;
        TeamAsk ask;
        TeamSizes sizes;
        std::size_t threads;
    };
    const std::int64_t big = std::int64_t{1} << 30;
    TeamAsk scoped = ask_for(big, 0);
    scoped.one_thread = true;
    TeamAsk capped = ask_for(big, 0);
    capped.limit = 3;
    TeamAsk capped_above = capped;
    capped_above.limit = 64;
    TeamAsk cap_of_one = capped;
    cap_of_one.limit = 1;
    TeamSizes chosen = default_team(8);
    chosen.team = 5;
    chosen.chosen = true;
    const Case cases[] = {
        {"too little work for any team", ask_for(Kelvara3::kLeastTeamWork - 1, 0), default_team(8), 1},
        {"a scope or an enclosing region", scoped, default_team(8), 1},
        {"a cap of one", cap_of_one, default_team(8), 1},
        {"a cap", capped, default_team(8), 3},
        {"a cap above the runtime's count", capped_above, default_team(8), 8},
        {"a chosen count", ask_for(Kelvara3::kLeastTeamWork, 0), chosen, 5},
        {"a process of one CPU", ask_for(big, 0), default_team(1), 1},
        {"too little work for the default team", ask_for(Kelvara3::kLeastDefaultWork - 1, 0), default_team(8), 1},
    };
    for (const Case& c : cases) {
        const TeamDecision d = decide_team(c.ask, c.sizes, warm_view(8));
        EXPECT_EQ(d.choice.threads, c.threads) << c.name;
        EXPECT_FALSE(d.choice.timed) << c.name;
        EXPECT_EQ(d.choice.counted, 0) << c.name;
        EXPECT_FALSE(d.look) << c.name;
    }
}

TEST(TeamDecision, TheDefaultTeamFollowsTheWarmUpPausesAndLooks) {
    struct Case {
        const char* name;
        std::int64_t work;
        GovernorView view;
        bool look;
        std::size_t threads;
    };
    GovernorView cold;
    GovernorView almost = warm_view(8);
    almost.warm = TeamGovernor::kWarmUp - kPass20;
    almost.look_due = true;
    GovernorView short_by_one = almost;
    short_by_one.warm -= 1;
    GovernorView paused = warm_view(8);
    paused.paused_until = 10 * kMillisecond + 1;
    GovernorView cores_taken = paused;
    cores_taken.cores_taken_until = paused.paused_until;
    GovernorView look_waits = warm_view(8);
    look_waits.look_due = true;
    look_waits.look_after = 10 * kMillisecond + 1;
    GovernorView look_due = warm_view(8);
    look_due.look_due = true;
    // The claim has cleared the due look; the CPUs free are the last look's.
    GovernorView look_taken = warm_view(8);
    look_taken.look_taken = true;
    const Case cases[] = {
        {"a fresh process's small region", kPass20, cold, false, 1},
        {"the region that completes the warm-up looks first", kPass20, almost, true, 1},
        {"one nanosecond short of the warm-up", kPass20, short_by_one, false, 1},
        // A region that alone outweighs the start skips the warm-up and a
        // pause after losses, not the look: beside busy loops a team's
        // region waits for its slowest thread's time slice.
        {"a region that alone outweighs the start, cold", TeamGovernor::kWarmUp, cold, true, 1},
        {"... after the look", TeamGovernor::kWarmUp, warm_view(5), false, 5},
        {"... paused after losses", TeamGovernor::kWarmUp, paused, false, 8},
        {"... the cores taken", TeamGovernor::kWarmUp, cores_taken, false, 1},
        {"... while another thread takes the look", TeamGovernor::kWarmUp, look_taken, false, 1},
        {"warm, paused", kPass20, paused, false, 1},
        {"warm, a look that must wait", kPass20, look_waits, false, 1},
        {"warm, a look due", kPass20, look_due, true, 1},
        {"warm, another thread taking the look", kPass20, look_taken, false, 1},
        {"warm, all CPUs free", kPass20, warm_view(8), false, 8},
        {"warm, three CPUs free", kPass20, warm_view(3), false, 3},
        {"warm, the look never taken", kPass20, warm_view(std::numeric_limits<std::size_t>::max()), false, 8},
    };
    for (const Case& c : cases) {
        const TeamDecision d = decide_team(ask_for(c.work, 10 * kMillisecond), default_team(8), c.view);
        EXPECT_EQ(d.look, c.look) << c.name;
        EXPECT_EQ(d.choice.threads, c.threads) << c.name;
        EXPECT_EQ(d.choice.timed, c.threads > 1) << c.name;
        // Every region that asked the default team counts its work, once.
        EXPECT_EQ(d.choice.counted, c.work) << c.name;
    }
}

TEST(TeamDecision, ARunWorthTheStartTakesTheTeamAtOnceAndAColdRunWaitsForItsOwnWarmUp) {
    GovernorView fresh;
    fresh.look_due = false;  // as after a look that found the machine idle
    TeamAsk at_once = ask_for(kPass20, 0);
    at_once.run = RunTeam::AtOnce;
    EXPECT_EQ(decide_team(at_once, default_team(8), fresh).choice.threads, 8u);
    // A run that began cold: the process warms up meanwhile, yet the run
    // keeps one thread until it has lasted kRunWarmUp.
    TeamAsk later = ask_for(kPass20, 50 * kMillisecond);
    later.run = RunTeam::Later;
    later.run_start = later.now - TeamGovernor::kRunWarmUp + 1;
    EXPECT_EQ(decide_team(later, default_team(8), warm_view(8)).choice.threads, 1u);
    later.run_start -= 1;
    EXPECT_EQ(decide_team(later, default_team(8), warm_view(8)).choice.threads, 8u);
    // ... and not before the process is warm either.
    EXPECT_EQ(decide_team(later, default_team(8), fresh).choice.threads, 1u);
}

TEST(TeamDecision, AColdProcessReachesItsTeamThroughTheGovernor) {
    // Regions of half a millisecond reported back as they end: one thread
    // until the warm-up's 10 ms are done, then a look, then the team of
    // what the look found; a forked child looks again before its team.
    TeamGovernor g;
    std::int64_t now = 0;
    int regions = 0;
    TeamDecision d;
    for (;;) {
        d = decide_team(ask_for(kPass20, now), default_team(8), g.view(0));
        if (d.look || d.choice.threads > 1) break;
        Kelvara3::RegionReport r;
        r.counted = d.choice.counted;
        r.end = now += kPass20;
        g.after_region(r);
        ++regions;
    }
    EXPECT_EQ(regions, static_cast<int>((TeamGovernor::kWarmUp + kPass20 - 1) / kPass20) - 1);
    ASSERT_TRUE(d.look);
    ASSERT_TRUE(g.claim_look(0));
    // Until that look is done, another thread's region stays on its thread,
    // while a forked child's takes a look of its own.
    const TeamDecision meanwhile = decide_team(ask_for(kPass20, now), default_team(8), g.view(0));
    EXPECT_FALSE(meanwhile.look);
    EXPECT_EQ(meanwhile.choice.threads, 1u);
    EXPECT_FALSE(g.claim_look(0));
    EXPECT_TRUE(decide_team(ask_for(kPass20, now), default_team(8), g.view(1)).look);
    g.looked(6, now);
    EXPECT_EQ(decide_team(ask_for(kPass20, now), default_team(8), g.view(0)).choice.threads, 6u);
    const TeamDecision child = decide_team(ask_for(kPass20, now), default_team(8), g.view(1));
    EXPECT_TRUE(child.look);
    EXPECT_EQ(child.choice.threads, 1u);
}

}  // namespace
