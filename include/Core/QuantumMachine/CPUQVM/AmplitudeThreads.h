// When the CPU state backend runs an amplitude loop on several threads.
//
// Gate loops over a large state run on the OpenMP team; every amplitude is
// still written by exactly one thread with the same arithmetic, so a state
// comes out bit for bit the same on any number of threads. Small states stay
// on the calling thread, where starting a team costs more than it saves.
//
// Callers that already run many states side by side (one column of a circuit
// unitary or one circuit of a variational batch per worker) keep each state on
// its worker: OpenMP cannot see std::thread or std::async workers, so such a
// worker opens a OneThreadScope around its work, or sets the backend's
// `set_max_threads(1)`. Loops started inside an OpenMP parallel region also
// stay on their thread.
//
// The default team is as large as the CPUs the process may use (TeamFit.h)
// and steps back to one thread while its regions lose to one thread, as they
// do when other processes hold the cores (TeamGovernor.h). A thread count the
// user chose (OMP_NUM_THREADS, omp_set_num_threads, `set_max_threads`) is
// used as it is.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <limits>

namespace Kelvara3 {

// Smallest state, in amplitudes, whose loops use the team. Measured: below
// it the loops of one gate take less than the team's start-up and join.
constexpr std::size_t kThreadedAmplitudes = std::size_t{1} << 14;

// While at least one of these lives on a thread, every CPU state loop started
// from that thread runs on that thread alone. Scopes nest.
class OneThreadScope {
public:
    OneThreadScope();
    ~OneThreadScope();
    OneThreadScope(const OneThreadScope&) = delete;
    OneThreadScope& operator=(const OneThreadScope&) = delete;
};

// True while a OneThreadScope lives on the calling thread.
bool one_thread_scope_active();

// Threads for a loop over `amplitudes` amplitudes: 1 below the threshold,
// inside a OneThreadScope or an OpenMP parallel region, or when `limit` is 1;
// otherwise the OpenMP team capped at `limit`, or with no limit (0) the
// default team: the runtime's count when the user chose it, else the CPUs
// the process may use that other processes left free at the last look, or
// 1 while that team is paused for losing or before the process's loops
// have run long enough to pay for its start.
std::size_t amplitude_team(std::size_t amplitudes, std::size_t limit);

// The default team for large work: the runtime's count when the user chose
// it, else the CPUs the process may use (no pause, no scope).
std::size_t usable_team();

// Nanoseconds of the steady clock the team's regions are timed with.
std::int64_t team_clock();

// Times one region of the team for its governor. Every thread of the region
// times its own share with a Share at the top of the region's block; the
// thread that opened the region calls finish after it.
class TeamRegionTimer {
public:
    // One thread's share, from its making to the end of its scope.
    class Share {
    public:
        explicit Share(TeamRegionTimer& timer) : m_timer(timer), m_start(team_clock()) {}
        ~Share() { m_timer.share_done(team_clock() - m_start); }
        Share(const Share&) = delete;
        Share& operator=(const Share&) = delete;

    private:
        TeamRegionTimer& m_timer;
        std::int64_t m_start;
    };

    TeamRegionTimer() : m_start(team_clock()) {}
    TeamRegionTimer(const TeamRegionTimer&) = delete;
    TeamRegionTimer& operator=(const TeamRegionTimer&) = delete;

    void share_done(std::int64_t share) {
        m_threads.fetch_add(1, std::memory_order_relaxed);
        std::int64_t shortest = m_shortest.load(std::memory_order_relaxed);
        while (share < shortest &&
               !m_shortest.compare_exchange_weak(shortest, share, std::memory_order_relaxed)) {
        }
    }

    void finish();

private:
    std::int64_t m_start;
    std::atomic<std::int64_t> m_shortest{std::numeric_limits<std::int64_t>::max()};
    std::atomic<std::int64_t> m_threads{0};
};

}  // namespace Kelvara3
