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
#include <mutex>
#include <string>

#include "Core/QuantumMachine/CPUQVM/TeamChoice.h"
#include "Core/QuantumMachine/CPUQVM/TeamFit.h"
#include "Core/QuantumMachine/CPUQVM/TeamGovernor.h"
#include "Core/Utilities/ForkGeneration.h"
#include "Core/Utilities/ForkSafeLock.h"

namespace Kelvara3 {

namespace {

thread_local std::size_t t_one_thread_scopes = 0;

// The run this thread is in (TeamRun): none, one that may start the team at
// once, or one that began on one thread at t_run_start.
enum class RunTeam { None, AtOnce, Later };
thread_local RunTeam t_run = RunTeam::None;
thread_local std::int64_t t_run_start = 0;

std::size_t runtime_threads() { return static_cast<std::size_t>(std::max(1, omp_get_max_threads())); }

// The runtime's count as the library loaded: a different count later was
// set by the user (omp_set_num_threads).
const std::size_t g_runtime_default = runtime_threads();

// What the system allows, read once: whether OMP_NUM_THREADS chose the
// count, and the CPUs of the affinity mask and the CPU quota.
struct SystemFit {
    bool chosen = false;
    std::size_t cpus = 1;
    // The affinity mask holds every online CPU (or is unknown).
    bool whole_machine = true;
};

const SystemFit& system_fit() {
    static const SystemFit fit = [] {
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
    }();
    return fit;
}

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

// The workers (beyond the opening thread) of the last region the default
// team ran.
std::atomic<std::size_t> g_last_team_workers{0};

std::mutex g_look_mutex;
[[maybe_unused]] const bool g_look_fork_safe = hold_across_fork<g_look_mutex>();
// The sample of the last look; the first as the library loads, unless the
// user chose the thread count (then nothing is ever looked at).
LoadSample g_last_sample = system_fit().chosen ? LoadSample{} : load_sample();

// A look's answer when other processes are ready to run and the times since
// the last look are too short to tell their priority (a fresh process's
// first region comes milliseconds after the library loaded): the team waits,
// on one thread, until they are long enough. Counting every ready task then,
// a niced load paused the team for 200 ms, a whole 18-qubit run.
constexpr std::size_t kLookLater = std::numeric_limits<std::size_t>::max();
// Nanoseconds between two tries of a look that had to wait.
constexpr std::int64_t kLookRetry = 5'000'000;
std::atomic<std::int64_t> g_look_after{0};

// The CPUs other processes leave free, from the tasks ready to run now and
// the priority they ran at since the last look, or kLookLater. They are
// counted over the whole machine, so only a process that may run on every
// CPU looks (one held to a few CPUs has them to itself as often as not); the
// others learn it from their regions.
std::size_t free_cpus_now(std::size_t team) {
    const long online = sysconf(_SC_NPROCESSORS_ONLN);
    if (online <= 0 || !system_fit().whole_machine) return team;
    const std::lock_guard<std::mutex> lock(g_look_mutex);
    LoadLook look;
    look.loadavg = first_line("/proc/loadavg");
    look.own_ready = own_ready_threads();
    look.team_workers = g_last_team_workers.load(std::memory_order_relaxed);
    look.before = g_last_sample.cpu;
    const LoadSample now = load_sample();
    look.after = now.cpu;
    const long ticks = sysconf(_SC_CLK_TCK);
    const std::int64_t own = std::max<std::int64_t>(0, now.own_ns - g_last_sample.own_ns);
    look.own_ticks = ticks > 0 ? static_cast<unsigned long long>(own / (1'000'000'000 / ticks)) : 0;
    const auto cpus = static_cast<std::size_t>(online);
    // Unweighable, free_cpus counts every ready task: any at all must wait.
    const std::size_t free = free_cpus(look, cpus);
    if (free < cpus && !weighable(look, cpus)) return kLookLater;
    g_last_sample = now;
    return free;
}

// The team as large as the CPUs found free at the last look: threads beyond
// them wait for a time slice of another process in every region.
std::atomic<std::size_t> g_free_cpus{std::numeric_limits<std::size_t>::max()};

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
    if (work < kLeastTeamWork || limit == 1 || t_one_thread_scopes != 0 || omp_in_parallel() != 0) return {};
    if (limit != 0) return {std::min(runtime_threads(), limit), false};
    bool chosen = false;
    const std::size_t team = default_team(chosen);
    if (chosen || team <= 1) return {team, false};
    if (work < kLeastDefaultWork) return {};
    TeamGovernor& g = governor();
    const std::int64_t now = team_clock();
    // Every region counts toward the warm-up; a run that began cold starts
    // the team only once it has lasted the longer warm-up of a run.
    bool warm = g.warmed_up(work, now);
    if (t_run == RunTeam::AtOnce) warm = true;
    else if (t_run == RunTeam::Later) warm = warm && now - t_run_start >= TeamGovernor::kRunWarmUp;
    // A region that alone outweighs the team's start runs on the whole team
    // whatever a look or a pause said: a thread that other processes hold
    // for a time slice costs it little (on a machine whose cores are all
    // busy, eight threads at half a core each still do four times the work
    // of one), and its own time, recorded, shows whether the team loses.
    if (work >= TeamGovernor::kWarmUp) return {team, true};
    if (!warm || !g.team_allowed(now) || now < g_look_after.load(std::memory_order_relaxed)) return {};
    g.enter(fork_generation());
    if (g.take_check()) {
        const std::size_t free = free_cpus_now(team);
        if (free == kLookLater) {
            g.look_later();
            g_look_after.store(now + kLookRetry, std::memory_order_relaxed);
            return {};
        }
        g_free_cpus.store(free, std::memory_order_relaxed);
        // Fewer than two: no team to start.
        if (free < 2) {
            g.cores_taken(team_clock());
            return {};
        }
    }
    return {std::min(team, g_free_cpus.load(std::memory_order_relaxed)), true};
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
    if (!m_timed) return;
    const std::int64_t now = team_clock();
    const int threads = m_threads;
    if (threads < 2) return;
    g_last_team_workers.store(static_cast<std::size_t>(threads - 1), std::memory_order_relaxed);
    if (governor().settling(fork_generation(), now)) return;
    std::int64_t shortest = std::numeric_limits<std::int64_t>::max();
    for (int t = 0; t < std::min(threads, kSlots); ++t) shortest = std::min(shortest, m_slots[t].ns);
    governor().record(now, now - m_start, threads * shortest);
}

}  // namespace Kelvara3
