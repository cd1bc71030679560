// The default team's size from the system's answers: the affinity mask, the
// CPU quota of cgroup v2 and v1, a thread count the user chose, and the
// CPUs other processes leave free, weighed by their priority.
#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include "Core/QuantumMachine/CPUQVM/TeamFit.h"

namespace {

using Kelvara3::TeamFacts;

// One row of the table: `team` is the size `fitted_team` must return for `facts`, and `name` is
// printed when it does not.
struct FitCase {
    const char* name;
    TeamFacts facts;
    std::size_t team;
};

// Builds the facts without touching the machine. A mask of 0 stands for an unknown mask, and the
// empty defaults for `v2` and `v1` mean that no cgroup limit was found.
TeamFacts facts(std::size_t runtime, bool chosen, std::size_t mask, std::vector<std::string> v2 = {},
                std::vector<std::pair<std::string, std::string>> v1 = {}) {
    TeamFacts f;
    f.runtime_threads = runtime;
    f.chosen = chosen;
    f.affinity_cpus = mask;
    // One text per cgroup level, each holding quota and period. The v1 texts below come as pairs
    // instead, quota first and period second.
    f.cpu_max = std::move(v2);
    f.cfs_quota_period = std::move(v1);
    return f;
}

// An unchosen team is the smallest of the runtime's count, the mask and every readable quota, and
// at least 1. With v2 at 600000/100000 = 6 CPUs and v1 at 250000/100000 = 2.5, rounded up to 3,
// eight threads become 3. A chosen count skips mask and quota: 16 stays 16 over a mask of 2 and a
// quota of one CPU.
TEST(TeamFit, TeamIsTheLeastOfRuntimeMaskAndQuota) {
    const FitCase cases[] = {
        {"whole machine", facts(8, false, 8), 8},
        {"mask of two", facts(8, false, 2), 2},
        {"mask unknown", facts(8, false, 0), 8},
        {"mask larger than the runtime's count", facts(4, false, 16), 4},
        {"v2 no quota", facts(8, false, 8, {"max 100000\n"}), 8},
        {"v2 two CPUs", facts(8, false, 8, {"200000 100000\n"}), 2},
        {"v2 one and a half CPUs rounds up", facts(8, false, 8, {"150000 100000"}), 2},
        {"v2 a tenth of a CPU", facts(8, false, 8, {"10000 100000"}), 1},
        {"v2 quota above the mask", facts(8, false, 3, {"800000 100000"}), 3},
        {"v2 the tightest level wins", facts(8, false, 8, {"max 100000", "300000 100000", "500000 100000"}), 3},
        {"v2 unreadable text is no quota", facts(8, false, 8, {"", "fast 100000", "200000", "2 0", "-1 100000"}), 8},
        {"v1 no quota", facts(8, false, 8, {}, {{"-1\n", "100000\n"}}), 8},
        {"v1 four CPUs", facts(8, false, 8, {}, {{"400000\n", "100000\n"}}), 4},
        {"v1 zero period is no quota", facts(8, false, 8, {}, {{"50000", "0"}}), 8},
        {"v1 and v2 together", facts(8, false, 8, {"600000 100000"}, {{"250000", "100000"}}), 3},
        {"OMP_NUM_THREADS above the mask", facts(16, true, 2, {"100000 100000"}), 16},
        {"OMP_NUM_THREADS of one", facts(1, true, 8), 1},
        {"runtime count of zero", facts(0, false, 8), 1},
    };
    for (const FitCase& c : cases) EXPECT_EQ(Kelvara3::fitted_team(c.facts), c.team) << c.name;
}

// The result 0 means "no limit", so it covers both `max` and text that cannot be read; a real
// quota gives at least 1 because fractions round up.
TEST(TeamFit, QuotaTextReadsAsWholeCpusRoundedUp) {
    EXPECT_EQ(Kelvara3::cpu_max_cpus("100000 100000\n"), 1u);
    // A single microsecond over one period already needs a second CPU.
    EXPECT_EQ(Kelvara3::cpu_max_cpus("100001 100000"), 2u);
    EXPECT_EQ(Kelvara3::cpu_max_cpus("max 100000"), 0u);
    // A third field makes the whole text unreadable, rather than being ignored.
    EXPECT_EQ(Kelvara3::cpu_max_cpus("200000 100000 7"), 0u);
    EXPECT_EQ(Kelvara3::quota_cpus(" 1000000 ", "100000"), 10u);
    EXPECT_EQ(Kelvara3::quota_cpus("1.5", "1"), 0u);
    // Too large for 64 bits: it must read as no quota, not wrap round to some small team.
    EXPECT_EQ(Kelvara3::quota_cpus("99999999999999999999999", "1"), 0u);
}

// The count of ready tasks is the number before the slash, and it includes the caller. Free CPUs
// are the CPUs less the other ready tasks, never below 0: 7 ready on 8 CPUs leaves 8 - 6 = 2. The
// three averages have no say, as the rows with 0.00 and 2 ready show.
TEST(TeamFit, FreeCpusAreThoseNoOtherReadyTaskHolds) {
    struct LoadCase {
        const char* loadavg;
        std::size_t cpus;
        std::size_t free;
    };
    const LoadCase cases[] = {
        {"0.10 0.20 0.30 1/250 4242\n", 8, 8},  // the caller alone
        {"2.00 2.00 2.00 3/250 4242\n", 8, 6},  // two other processes
        {"7.00 7.00 7.00 7/250 4242\n", 8, 2},  // six others: two cores left
        {"8.00 8.00 8.00 8/250 4242\n", 8, 1},  // seven others: one left
        {"9.00 9.00 9.00 9/250 4242\n", 8, 0},  // a busy loop on every core
        {"40.0 40.0 40.0 41/250 4242\n", 8, 0},
        {"0.00 0.00 0.00 1/3 7\n", 1, 1},
        {"0.00 0.00 0.00 2/3 7\n", 64, 63},
        {"", 8, 8},  // no answer: nothing known to be taken
        {"1.0 1.0 1.0 x/250 7", 8, 8},
        {"1.0 1.0 1.0 0/250 7", 8, 8},
        {"1.0 1.0 1.0 9 7", 8, 8},
    };
    for (const LoadCase& c : cases) {
        // Nothing to weigh the tasks by (no earlier look): every one counts.
        Kelvara3::LoadLook look;
        look.loadavg = c.loadavg;
        EXPECT_EQ(Kelvara3::free_cpus(look, c.cpus), c.free) << c.loadavg;
    }
}

// Of this process's other ready threads, at most `team_workers` are left out of the count. With 9
// ready, 8 own and 7 workers, 9 - 1 - 7 = 1 other task remains and 7 CPUs are free; with 8 ready,
// 8 own and only 3 workers, 8 - 1 - 3 = 4 remain and 4 are free.
TEST(TeamFit, TheTeamsOwnSpinningWorkersAreNoOtherTasks) {
    // Eight CPUs; the load line counts every task ready to run, this
    // process's threads among them.
    struct OwnCase {
        const char* name;
        const char* loadavg;
        // Includes the calling thread; 0 means unknown, and then no worker is discounted.
        std::size_t own_ready;
        // The team's threads without the caller, so a team of eight has 7.
        std::size_t team_workers;
        std::size_t free;
    };
    const OwnCase cases[] = {
        {"right after a region: seven workers spin", "8.0 8.0 8.0 8/300 1", 8, 7, 8},
        {"and one other process", "9.0 9.0 9.0 9/300 1", 8, 7, 7},
        {"workers asleep, two other processes", "3.0 3.0 3.0 3/300 1", 1, 7, 6},
        {"own threads beyond the team's workers hold cores", "8.0 8.0 8.0 8/300 1", 8, 3, 4},
        {"no team yet: every other thread counts", "8.0 8.0 8.0 8/300 1", 8, 0, 1},
        {"own threads unknown", "8.0 8.0 8.0 8/300 1", 0, 7, 1},
        {"more own than the load line saw", "2.0 2.0 2.0 2/300 1", 8, 7, 8},
    };
    for (const OwnCase& c : cases) {
        Kelvara3::LoadLook look;
        look.loadavg = c.loadavg;
        look.own_ready = c.own_ready;
        look.team_workers = c.team_workers;
        EXPECT_EQ(Kelvara3::free_cpus(look, 8), c.free) << c.name;
    }
}

TEST(TeamFit, TaskStateIsTheLetterAfterTheName) {
    EXPECT_EQ(Kelvara3::task_state("4242 (python3) R 1 4242 4242 0"), 'R');
    // A task name may itself hold spaces and parentheses, so the state follows the last closing
    // one; stopping at the first would give 'c'.
    EXPECT_EQ(Kelvara3::task_state("4243 (a (b) c) S 1 2"), 'S');
    EXPECT_EQ(Kelvara3::task_state("4244 (x)R 1"), 0);
    EXPECT_EQ(Kelvara3::task_state("4245 (x) "), 0);
    EXPECT_EQ(Kelvara3::task_state(""), 0);
    // This process: the calling thread runs.
    EXPECT_GE(Kelvara3::own_ready_threads(), 1u);
}

// The ticks between two looks are summed over all CPUs, idle ones included, and must reach twice
// the CPU count: 16 for eight CPUs, 18 for nine.
TEST(TeamFit, LooksWeighOnlyOverTwoTicksACpu) {
    Kelvara3::LoadLook look;
    look.before = Kelvara3::cpu_times("cpu 1000 0 100 5000 0 0 0 0 0 0");
    look.after = Kelvara3::cpu_times("cpu 1010 0 100 5005 0 0 0 0 0 0");  // 15 ticks
    EXPECT_FALSE(Kelvara3::weighable(look, 8));
    look.after = Kelvara3::cpu_times("cpu 1010 1 100 5005 0 0 0 0 0 0");  // 16 ticks
    EXPECT_TRUE(Kelvara3::weighable(look, 8));
    EXPECT_FALSE(Kelvara3::weighable(look, 9));
    // Default times are not valid, so even the lowest threshold, 2 ticks for one CPU, is not met.
    look.after = Kelvara3::CpuTimes{};
    EXPECT_FALSE(Kelvara3::weighable(look, 1));
}

TEST(TeamFit, CpuTimesReadTheMachineLineOfProcStat) {
    const Kelvara3::CpuTimes t = Kelvara3::cpu_times("cpu  282069 17 13868 54860 555 3 266 697 11 0\n");
    EXPECT_TRUE(t.valid);
    // User, system, irq and softirq time count as normal priority.
    EXPECT_EQ(t.normal, 282069u + 13868u + 3u + 266u);
    EXPECT_EQ(t.niced, 17u);
    // The total adds idle, iowait and steal, but not the last two columns: Linux already includes
    // guest time in user and nice.
    EXPECT_EQ(t.total, 282069u + 17u + 13868u + 54860u + 555u + 3u + 266u + 697u);
    // Rejected in turn: no text, the line of a single CPU, seven columns instead of eight, a
    // letter and a negative number.
    for (const char* bad : {"", "cpu0 1 2 3 4 5 6 7 8", "cpu 1 2 3 4 5 6 7", "cpu 1 2 x 4 5 6 7 8", "cpu -1 2 3 4 5 6 7 8"}) {
        EXPECT_FALSE(Kelvara3::cpu_times(bad).valid) << bad;
    }
}

// The other ready tasks are scaled by the normal share of the busy ticks, after this process's own
// are taken off. For "half of them niced", normal is 25 - 5 = 20 and niced is 20, so 8 tasks weigh
// 8 * 20 / 40 = 4 and 4 CPUs stay free. With no busy ticks left to divide by, every task counts in
// full.
TEST(TeamFit, ReadyTasksWeighByThePriorityTheyRanAt) {
    // Eight CPUs, nine tasks ready (this process and a busy loop per core)
    // unless said otherwise; the times since the last look in ticks of all
    // CPUs together (50 ms of eight CPUs: 40 ticks), this process's own 5.
    struct WeighCase {
        const char* name;
        const char* loadavg;
        const char* after;
        // Taken off the normal ticks, stopping at 0: 3 normal ticks less 9 own leave none, not a
        // huge unsigned number.
        unsigned long long own;
        std::size_t free;
    };
    const char* before = "cpu 1000 0 100 5000 0 0 0 0 0 0";
    const WeighCase cases[] = {
        {"loops at nice 19 yield to the team", "9.0 9.0 9.0 9/300 1", "cpu 1005 40 100 5000 0 0 0 0 0 0", 5, 8},
        {"loops at the same priority hold every core", "9.0 9.0 9.0 9/300 1", "cpu 1045 0 100 5000 0 0 0 0 0 0", 5, 0},
        {"half of them niced", "9.0 9.0 9.0 9/300 1", "cpu 1025 20 100 5000 0 0 0 0 0 0", 5, 4},
        {"kernel time counts as the same priority", "9.0 9.0 9.0 9/300 1", "cpu 1005 20 120 5000 0 0 0 0 0 0", 5, 4},
        {"the machine was idle: load that just came counts", "9.0 9.0 9.0 9/300 1", "cpu 1005 0 100 5035 0 0 0 0 0 0", 5, 0},
        {"niced load that has left", "1.0 1.0 1.0 1/300 1", "cpu 1005 40 100 5000 0 0 0 0 0 0", 5, 8},
        {"own time read larger than the machine's", "9.0 9.0 9.0 9/300 1", "cpu 1003 40 100 5000 0 0 0 0 0 0", 9, 8},
        {"too short to weigh: every task counts", "9.0 9.0 9.0 9/300 1", "cpu 1001 4 100 5000 0 0 0 0 0 0", 1, 0},
        {"no times: every task counts", "9.0 9.0 9.0 9/300 1", "", 0, 0},
        {"times that ran backwards: every task counts", "9.0 9.0 9.0 9/300 1", "cpu 900 40 100 5000 0 0 0 0 0 0", 0, 0},
    };
    for (const WeighCase& c : cases) {
        Kelvara3::LoadLook look;
        look.loadavg = c.loadavg;
        look.before = Kelvara3::cpu_times(before);
        look.after = Kelvara3::cpu_times(c.after);
        look.own_ticks = c.own;
        EXPECT_EQ(Kelvara3::free_cpus(look, 8), c.free) << c.name;
    }
}

TEST(TeamFit, ThisProcessHasAFittingTeam) {
    // Whatever this machine answers, the team is at least one thread and at
    // most the runtime's count; a count set by the user is kept.
    const TeamFacts here = Kelvara3::read_team_facts(0);
    EXPECT_TRUE(here.chosen);
    EXPECT_EQ(Kelvara3::fitted_team(here), here.runtime_threads);
    // The same real answers with the choice cleared, so that mask and quota take part on this
    // machine as well.
    TeamFacts unchosen = here;
    unchosen.chosen = false;
    const std::size_t team = Kelvara3::fitted_team(unchosen);
    EXPECT_GE(team, 1u);
    EXPECT_LE(team, here.runtime_threads);
    // An unknown mask reads as 0 and sets no upper bound.
    if (here.affinity_cpus != 0) {
        EXPECT_LE(team, here.affinity_cpus);
    }
}

}  // namespace
