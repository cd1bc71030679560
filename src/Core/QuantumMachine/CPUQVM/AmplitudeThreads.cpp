// Thread policy of the library's parallel regions: a per-thread scope that
// keeps regions on their thread, and the team for a region's work.
#include "Core/QuantumMachine/CPUQVM/AmplitudeThreads.h"

#include <omp.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <fstream>
#include <limits>
#include <string>

#include "Core/QuantumMachine/CPUQVM/TeamChoice.h"
#include "Core/QuantumMachine/CPUQVM/TeamDecision.h"
#include "Core/QuantumMachine/CPUQVM/TeamFit.h"
#include "Core/QuantumMachine/CPUQVM/TeamGovernor.h"
#include "Core/Utilities/ForkGeneration.h"
#include "Core/Utilities/MadeOnce.h"

namespace Kelvara3 {

namespace {

thread_local std::size_t t_one_thread_scopes = 0;

// The run this thread is in (TeamRun), begun at t_run_start.
thread_local RunTeam t_run = RunTeam::None;
thread_local std::int64_t t_run_start = 0;

std::size_t runtime_threads() { return static_cast<std::size_t>(std::max(1, omp_get_max_threads())); }

// The runtime's count as the library loaded: a different count later was
// set by the user (omp_set_num_threads).
const std::size_t g_runtime_default = runtime_threads();

// What the system allows, read once, as the library loads (g_last_sample
// below; MadeOnce.h): whether OMP_NUM_THREADS chose the count, and the CPUs
// of the affinity mask and the CPU quota.
struct SystemFit {
    bool chosen = false;
    std::size_t cpus = 1;
    // The affinity mask holds every online CPU (or is unknown).
    bool whole_machine = true;
};

const SystemFit& system_fit() {
    static Immortal<const SystemFit> fit;
    return fit.get([] {
        TeamFacts facts = read_team_facts(g_runtime_default);
        SystemFit out;
        out.chosen = thread_count_in_environment();
        facts.chosen = false;
        facts.runtime_threads = std::numeric_limits<std::size_t>::max();
        out.cpus = fitted_team(facts);
        const long online = sysconf(_SC_NPROCESSORS_ONLN);
        out.whole_machine = facts.affinity_cpus == 0 || online <= 0 ||
                            facts.affinity_cpus >= static_cast<std::size_t>(online);
        return out;
    });
}

// Atomics only, constant-initialised: no one-time guard that a fork could
// find taken.
TeamGovernor& governor() {
    static TeamGovernor g;
    return g;
}

std::string first_line(const char* path) {
    std::ifstream in(path);
    std::string line;
    std::getline(in, line);
    return line;
}

std::int64_t own_cpu_ns() {
    timespec t{};
    if (clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t) != 0) return 0;
    return static_cast<std::int64_t>(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
}

// The machine's CPU times and this process's own at one moment: a look
// weighs the other processes' load by their priority over the time between
// two of them.
struct LoadSample {
    CpuTimes cpu;
    std::int64_t own_ns = 0;
};

LoadSample load_sample() { return LoadSample{cpu_times(first_line("/proc/stat")), own_cpu_ns()}; }

// The sample of the last look; the first as the library loads, unless the
// user chose the thread count (then nothing is ever looked at). Only the
// thread that claimed the look (TeamGovernor::claim_look) touches it.
LoadSample g_last_sample = system_fit().chosen ? LoadSample{} : load_sample();

// The CPUs other processes leave free, from the tasks ready to run now and
// the priority they ran at since the last look, or kLookLater when other
// processes are ready to run and the times since the last look are too
// short to tell their priority (a fresh process's first region comes
// milliseconds after the library loaded): the team then waits, on one
// thread, until they are long enough. Counting every ready task instead, a
// niced load paused the team for 200 ms, a whole 18-qubit run. They are
// counted over the whole machine, so only a process that may run on every
// CPU looks (one held to a few CPUs has them to itself as often as not); the
// others learn it from their regions.
std::size_t free_cpus_now(std::size_t team, std::size_t team_workers) {
    const long online = sysconf(_SC_NPROCESSORS_ONLN);
    if (online <= 0 || !system_fit().whole_machine) return team;
    LoadLook look;
    look.loadavg = first_line("/proc/loadavg");
    look.own_ready = own_ready_threads();
    look.team_workers = team_workers;
    look.before = g_last_sample.cpu;
    const LoadSample now = load_sample();
    look.after = now.cpu;
    const long ticks = sysconf(_SC_CLK_TCK);
    const std::int64_t own = std::max<std::int64_t>(0, now.own_ns - g_last_sample.own_ns);
    look.own_ticks = ticks > 0 ? static_cast<unsigned long long>(own / (1'000'000'000 / ticks)) : 0;
    const auto cpus = static_cast<std::size_t>(online);
    // Unweighable, free_cpus counts every ready task: any at all must wait.
    const std::size_t free = free_cpus(look, cpus);
    if (free < cpus && !weighable(look, cpus)) return TeamGovernor::kLookLater;
    g_last_sample = now;
    return free;
}

// The default team, and whether the user chose its size.
std::size_t default_team(bool& chosen) {
    const std::size_t runtime = runtime_threads();
    const SystemFit& fit = system_fit();
    chosen = fit.chosen || runtime != g_runtime_default;
    return chosen ? runtime : std::min(runtime, fit.cpus);
}

}  // namespace

OneThreadScope::OneThreadScope() { ++t_one_thread_scopes; }

OneThreadScope::~OneThreadScope() { --t_one_thread_scopes; }

bool one_thread_scope_active() { return t_one_thread_scopes != 0; }

std::size_t usable_team() {
    bool chosen = false;
    return default_team(chosen);
}

TeamChoice choose_team(std::int64_t work, std::size_t limit) {
    // The cheap refusals first: most regions of a small state end here.
    if (work < kLeastTeamWork || limit == 1 || t_one_thread_scopes != 0 || omp_in_parallel() != 0) return {};
    TeamAsk ask;
    ask.work = work;
    ask.limit = limit;
    ask.run = t_run;
    ask.run_start = t_run_start;
    TeamSizes sizes;
    sizes.runtime_threads = runtime_threads();
    sizes.team = default_team(sizes.chosen);
    const bool governed = limit == 0 && !sizes.chosen && sizes.team > 1 && work >= kLeastDefaultWork;
    if (governed) ask.now = team_clock();
    TeamGovernor& g = governor();
    const std::uint64_t generation = governed ? fork_generation() : 0;
    const GovernorView seen = governed ? g.view(generation) : GovernorView{};
    const TeamDecision first = decide_team(ask, sizes, seen);
    if (!first.look) return first.choice;
    if (g.claim_look(generation)) {
        std::size_t free = TeamGovernor::kLookLater;
        try {
            free = free_cpus_now(sizes.team, seen.team_workers);
        } catch (...) {
            g.looked(free, team_clock());  // out of memory: the look is still given back
            throw;
        }
        g.looked(free, team_clock());
    }
    // Decided again from what the look found; while another thread takes
    // it, this region stays on its thread.
    const TeamDecision second = decide_team(ask, sizes, g.view(generation));
    return second.look ? first.choice : second.choice;
}

TeamRun::TeamRun(std::int64_t work) : m_outer(t_run == RunTeam::None) {
    if (!m_outer) return;
    bool chosen = false;
    if (default_team(chosen) <= 1 || chosen) {
        m_outer = false;
        return;
    }
    t_run = governor().run_warm(work) ? RunTeam::AtOnce : RunTeam::Later;
    t_run_start = team_clock();
}

TeamRun::~TeamRun() {
    if (m_outer) t_run = RunTeam::None;
}

std::int64_t team_clock() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

void TeamRegionTimer::finish() {
    if (!m_timed && m_counted == 0) return;
    RegionReport report;
    report.counted = m_counted;
    report.end = team_clock();
    if (m_timed && m_threads >= 2) {
        report.timed = true;
        report.threads = static_cast<std::size_t>(m_threads);
        report.wall = report.end - m_start;
        std::int64_t shortest = std::numeric_limits<std::int64_t>::max();
        for (int t = 0; t < std::min(m_threads, kSlots); ++t) shortest = std::min(shortest, m_slots[t].ns);
        report.one_thread = m_threads * shortest;
        report.generation = fork_generation();
    }
    governor().after_region(report);
}

}  // namespace Kelvara3
