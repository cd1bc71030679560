// Thread policy of the CPU state loops: a per-thread scope that keeps loops
// on their thread, and the team size for a state.
#include "Core/QuantumMachine/CPUQVM/AmplitudeThreads.h"

#include <omp.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <string>

#include <unistd.h>

#include "Core/QuantumMachine/CPUQVM/TeamFit.h"
#include "Core/QuantumMachine/CPUQVM/TeamGovernor.h"

namespace Kelvara3 {

namespace {

thread_local std::size_t t_one_thread_scopes = 0;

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
        const char* env = std::getenv("OMP_NUM_THREADS");
        SystemFit out;
        out.chosen = env != nullptr && *env != '\0';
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

// The CPUs other processes leave free, from the tasks ready to run now.
// They are counted over the whole machine, so only a process that may run
// on every CPU asks (one held to a few CPUs has them to itself as often as
// not); the others learn it from their regions.
std::size_t free_cpus_now(std::size_t team) {
    const long online = sysconf(_SC_NPROCESSORS_ONLN);
    if (online <= 0 || !system_fit().whole_machine) return team;
    std::ifstream in("/proc/loadavg");
    std::string line;
    if (!std::getline(in, line)) return team;
    return free_cpus(line, static_cast<std::size_t>(online));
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

std::size_t amplitude_team(std::size_t amplitudes, std::size_t limit) {
    if (amplitudes < kThreadedAmplitudes || limit == 1 || t_one_thread_scopes != 0 ||
        omp_in_parallel() != 0) {
        return 1;
    }
    if (limit != 0) return std::min(runtime_threads(), limit);
    bool chosen = false;
    const std::size_t team = default_team(chosen);
    if (chosen || team <= 1) return team;
    TeamGovernor& g = governor();
    const std::int64_t now = team_clock();
    if (!g.team_allowed(now) || !g.warmed_up(now)) return 1;
    if (g.take_check()) {
        const std::size_t free = free_cpus_now(team);
        g_free_cpus.store(free, std::memory_order_relaxed);
        // Fewer than two: no team to start.
        if (free < 2) {
            g.cores_taken(team_clock());
            return 1;
        }
    }
    return std::min(team, g_free_cpus.load(std::memory_order_relaxed));
}

std::int64_t team_clock() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

void TeamRegionTimer::finish() {
    const std::int64_t now = team_clock();
    const std::int64_t threads = m_threads.load(std::memory_order_relaxed);
    if (threads < 2) return;
    governor().record(now, now - m_start, threads * m_shortest.load(std::memory_order_relaxed));
}

}  // namespace Kelvara3
