// How many threads the default team may use: the CPUs the process can really
// run on, not the machine's core count, and those other processes leave it.
//
// A process pinned to a few cores (taskset, a batch scheduler) or held to a
// CPU quota (a container's cgroup) that starts one thread per core makes its
// threads wait for each other's turn on the cores it has: every parallel
// region then lasts as long as its slowest, descheduled thread. The team is
// therefore the least of the OpenMP runtime's default, the CPUs of the
// affinity mask and the CPUs the quota pays for (rounded up). A thread count
// the user chose (OMP_NUM_THREADS, omp_set_num_threads) is taken as it is.
#pragma once

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

namespace Kelvara3 {

// What the system answers, gathered by read_team_facts(); kept apart so
// that the rule can be checked with any answers.
struct TeamFacts {
    // The OpenMP runtime's thread count for a new region (at least 1).
    std::size_t runtime_threads = 1;
    // The user chose that count: OMP_NUM_THREADS, or omp_set_num_threads.
    bool chosen = false;
    // CPUs in the affinity mask; 0 when unknown.
    std::size_t affinity_cpus = 0;
    // Text of each cgroup v2 `cpu.max` on the way to the root ("max 100000",
    // "150000 100000").
    std::vector<std::string> cpu_max;
    // Each cgroup v1 pair (`cpu.cfs_quota_us`, `cpu.cfs_period_us`) on the
    // way to the root ("-1" is no quota).
    std::vector<std::pair<std::string, std::string>> cfs_quota_period;
};

// CPUs a quota pays for, rounded up (at least 1); 0 for no quota or text
// that is not one.
std::size_t quota_cpus(const std::string& quota, const std::string& period);
std::size_t cpu_max_cpus(const std::string& cpu_max);

// The default team for these facts (at least 1).
std::size_t fitted_team(const TeamFacts& facts);

// Time the whole machine's CPUs spent since boot, in clock ticks, from the
// first line of /proc/stat ("cpu  user nice system idle iowait irq softirq
// steal ..."). `valid` is false for text that is not such a line.
struct CpuTimes {
    // Tasks at the default priority or above: user, system, irq, softirq.
    unsigned long long normal = 0;
    // Tasks at a positive nice value.
    unsigned long long niced = 0;
    // Every field up to steal.
    unsigned long long total = 0;
    bool valid = false;
};
CpuTimes cpu_times(const std::string& stat_line);

// What a look at the machine sees as the team is about to start.
struct LoadLook {
    // Text of /proc/loadavg now: its fourth field counts the tasks running
    // or ready to run (the caller among them) over all tasks.
    std::string loadavg;
    // The CPU times at the previous look (or as the library loaded) and now.
    CpuTimes before;
    CpuTimes after;
    // This process's own CPU time between them, in ticks.
    unsigned long long own_ticks = 0;
    // This process's threads ready to run now, the caller among them (0:
    // unknown), and the workers of its last team: those spin for a while
    // after each region and count as running in the load line, though they
    // are the team's own. Other threads of the process count as others.
    std::size_t own_ready = 0;
    std::size_t team_workers = 0;
};

// The state letter of a task from the text of its /proc stat file ("4242
// (name) R 1 ..."; the name may hold spaces and parentheses); 0 when the text
// is not such a line.
char task_state(const std::string& stat_text);

// This process's threads in state R now, from /proc/self/task; 0 when they
// cannot be read.
std::size_t own_ready_threads();

// Whether the CPU times of a look cover enough of the machine (two ticks a
// CPU, 20 ms at the usual 100 ticks a second) to weigh the ready tasks by
// the priority they ran at.
bool weighable(const LoadLook& look, std::size_t online_cpus);

// The CPUs that other processes leave free as the team starts, of
// `online_cpus`: each task ready to run but the caller and its team's
// spinning workers holds one, weighed by
// the share of the other processes' recent CPU time that ran at the default
// priority (a niced task yields its core to the team's threads at once).
// Where the times since the previous look are too few ticks to weigh by,
// every ready task counts. Text that is not a load line answers
// `online_cpus`.
std::size_t free_cpus(const LoadLook& look, std::size_t online_cpus);

// OMP_NUM_THREADS is set to something.
bool thread_count_in_environment();

// The facts of this process now. `runtime_default` is the runtime's count as
// the library loaded, against which a count set later is recognised.
TeamFacts read_team_facts(std::size_t runtime_default);

}  // namespace Kelvara3
