// How many threads a parallel region of the library runs on, and the timing
// that the default team's governor (TeamGovernor.h) learns from.
//
// Each region states its work as the time one thread would need, estimated
// from what it reads, writes and computes. Work too small to pay for a team
// stays on the calling thread. A thread count the user chose is then taken as
// it is, untimed; the default team (TeamFit.h) is sized, warmed up and paused
// by the governor, and only its regions are timed.
#pragma once

#include <omp.h>

#include <cstddef>
#include <cstdint>
#include <functional>

namespace Kelvara3 {

// Estimated one-thread nanoseconds of the usual region shapes, measured on
// an 8-core Xeon (AVX-512): a gate's pass over a state, about 0.5 ns an
// amplitude (RX on 2^14 amplitudes 8.3 us, on 2^20 0.74 ms); a matrix times
// a vector, about a sixth of a nanosecond an entry (256 x 256 in 11 us); a
// gathering copy, half a nanosecond an entry (a 4-qubit channel's reshuffle,
// 65536 entries, about 40 us from the shared cache).
constexpr std::int64_t pass_work(std::uint64_t amplitudes) { return static_cast<std::int64_t>(amplitudes / 2); }
constexpr std::int64_t product_work(std::uint64_t entries) { return static_cast<std::int64_t>(entries / 6); }
constexpr std::int64_t copy_work(std::uint64_t entries) { return static_cast<std::int64_t>(entries / 2); }

// A dense product on `targets` qubits over a state of `amplitudes`: each
// amplitude sums 2^targets products (a 3-qubit block over 2^26 amplitudes
// took 95 ms in double on that Xeon, three passes' time), or a plain pass
// where that is more. Fused blocks of three to five qubits cost the most
// per amplitude: counted as passes, a 14-qubit circuit's blocks never
// reached the default team's least work.
constexpr std::int64_t block_work(std::uint64_t amplitudes, std::size_t targets) {
    return pass_work(amplitudes) > product_work(amplitudes << targets) ? pass_work(amplitudes)
                                                                       : product_work(amplitudes << targets);
}

// A circuit of `operations` on `qubits` run `times` times: a pass over the
// state for each operation (a fused block of a few gates costs about as
// much as its gates' passes), at most a year.
inline std::int64_t circuit_work(std::size_t qubits, std::size_t operations, std::size_t times) {
    const double work = static_cast<double>(pass_work(std::uint64_t{1} << (qubits < 62 ? qubits : 62))) *
                        static_cast<double>(operations) * static_cast<double>(times);
    return work < 3.2e16 ? static_cast<std::int64_t>(work) : static_cast<std::int64_t>(3.2e16);
}

// Smallest state, in amplitudes, whose loops use a team the user chose: below
// it a spinning team's start and join cost more than the loop.
constexpr std::size_t kThreadedAmplitudes = std::size_t{1} << 14;
// Least work for any team: a pass over kThreadedAmplitudes.
constexpr std::int64_t kLeastTeamWork = pass_work(kThreadedAmplitudes);
// Least work for the default team. Its threads may have gone to sleep (waking
// them costs tens of microseconds) and a region that loses to other
// processes costs a time slice, milliseconds; twice the least work gives
// the team a pass over a 15-qubit state, or a 3-qubit block over 14 qubits.
constexpr std::int64_t kLeastDefaultWork = 2 * kLeastTeamWork;

// Least work for a pass over a matrix that one call hands in: a channel's
// conversion or evolution, a copy to or from numpy. Such calls come one at a
// time, with the caller's own work between them, rather than back to back
// as a circuit's gates: the team's threads have often gone to sleep, and on
// a machine whose cores are busy one of them loses a time slice
// (milliseconds). A 4-qubit channel's passes, 11-160 us on one thread, took
// 9-60 ms on a team of 8 under load and at best 0.4 of their time idle, so
// a pass takes a team, even one the user sized, only when one thread would
// need a quarter of a millisecond.
constexpr std::int64_t kLeastMatrixWork = 250'000;

// The threads of one region, and whether the governor decided them (then
// the region is timed for it).
struct TeamChoice {
    std::size_t threads = 1;
    bool timed = false;
    // The work the region counts toward the default team's warm-up once it
    // has run (TeamRegionTimer::finish); 0 when the default team was not
    // asked. A choice that is dropped (its caller runs smaller regions of
    // its own instead) counts nothing, so no work is counted twice.
    std::int64_t counted = 0;
};

// The team for a region of `work` (estimated one-thread nanoseconds), by
// the rule of TeamDecision.h: 1 inside a OneThreadScope or an OpenMP
// parallel region, when `limit` is 1, or for work below kLeastTeamWork;
// otherwise the runtime's count capped at `limit`, or with no limit (0) the
// count the user chose, or else the default team, timed: 1 below
// kLeastDefaultWork; 1 before the process's regions have done enough work
// to pay for the start (the governor's warm-up), unless the region alone
// outweighs it, or while the team is paused; else as many of the CPUs the
// process may use as other processes of the same priority left free at
// the last look. Changes nothing but the look's
// record: the region tells the governor its work through a
// TeamRegionTimer once it has run.
TeamChoice choose_team(std::int64_t work, std::size_t limit);

// A pass over a matrix of `work` (as for choose_team); 1 below
// kLeastMatrixWork. Callers split their work in fixed slices and write every
// entry from one worker with the one-thread arithmetic, so the team changes
// no bit of the result.
inline TeamChoice matrix_team(std::int64_t work) {
    return work < kLeastMatrixWork ? TeamChoice{} : choose_team(work, 0);
}

// A pass over a state of `amplitudes` amplitudes.
inline TeamChoice state_team(std::size_t amplitudes, std::size_t limit) {
    return choose_team(pass_work(amplitudes), limit);
}

// Its thread count alone.
inline std::size_t amplitude_team(std::size_t amplitudes, std::size_t limit) {
    return state_team(amplitudes, limit).threads;
}

// The team for large work of the caller's own (one worker per CPU): the
// runtime's count when the user chose it, else the CPUs the process may use
// (no pause, no scope).
std::size_t usable_team();

// The regions the calling thread runs while it lives make one run of
// `work` estimated nanoseconds (a circuit: its gates' passes). With the
// default team, a fresh process's run worth the team's start starts it at
// its first region instead of after the warm-up, and a shorter one stays on
// one thread instead of paying the start for its last few regions (unless
// it outlasts the warm-up by far, estimates being estimates). Runs inside a
// run are part of it.
class TeamRun {
public:
    explicit TeamRun(std::int64_t work);
    ~TeamRun();
    TeamRun(const TeamRun&) = delete;
    TeamRun& operator=(const TeamRun&) = delete;

private:
    bool m_outer;
};

// Nanoseconds of the steady clock the team's regions are timed with.
std::int64_t team_clock();

// Reports one region to the governor once it has run: its work, toward the
// warm-up, and its time when the choice was the governor's own team. Every
// region made from a choice finishes one, on one thread too; every thread
// of a team region makes a Share at the top of the region's block; the
// thread that opened the region calls finish after it. Each thread writes
// its own cache line.
class TeamRegionTimer {
public:
    // One thread's share, from its making to the end of its scope.
    class Share {
    public:
        explicit Share(TeamRegionTimer& timer)
            : m_timer(timer.m_timed ? &timer : nullptr), m_start(m_timer != nullptr ? team_clock() : 0) {}
        ~Share() {
            if (m_timer != nullptr) m_timer->share_done(team_clock() - m_start);
        }
        Share(const Share&) = delete;
        Share& operator=(const Share&) = delete;

    private:
        TeamRegionTimer* m_timer;
        std::int64_t m_start;
    };

    explicit TeamRegionTimer(const TeamChoice& team)
        : m_timed(team.timed && team.threads > 1), m_counted(team.counted), m_start(m_timed ? team_clock() : 0) {}
    TeamRegionTimer(const TeamRegionTimer&) = delete;
    TeamRegionTimer& operator=(const TeamRegionTimer&) = delete;

    void finish();

private:
    // Threads past the last slot go untimed: the shortest of the others
    // still bounds one thread's time.
    static constexpr int kSlots = 64;
    struct alignas(64) Slot {
        std::int64_t ns;
    };

    void share_done(std::int64_t share) {
        const int t = omp_get_thread_num();
        if (t == 0) m_threads = omp_get_num_threads();
        if (t < kSlots) m_slots[t].ns = share;
    }

    bool m_timed;
    std::int64_t m_counted;
    std::int64_t m_start;
    int m_threads = 0;
    Slot m_slots[kSlots];
};

// Runs body(i) for every i in [0, count) on the team, timed when the
// governor chose it: split by OpenMP's static schedule, or handed out in
// chunks of `dynamic_chunk` when that is above 0 (for uneven work). The body
// must not throw.
template <class Index, class Body>
void team_loop(const TeamChoice& team, Index count, Body&& body, int dynamic_chunk = 0) {
    TeamRegionTimer timer(team);
#pragma omp parallel if (team.threads > 1) num_threads(static_cast<int>(team.threads))
    {
        const TeamRegionTimer::Share timed(timer);
        if (dynamic_chunk > 0) {
#pragma omp for schedule(dynamic, dynamic_chunk) nowait
            for (Index i = 0; i < count; ++i) body(i);
        } else {
#pragma omp for schedule(static) nowait
            for (Index i = 0; i < count; ++i) body(i);
        }
    }
    timer.finish();
}

// Runs body(begin, end) over [0, count) in slices of `slice` entries on
// `team`, split as team_loop splits its indices (TeamSlices.cpp). The
// public each_slice_on_team of Core/Utilities/TeamSlices.h is this loop on
// the team of a copy.
void each_slice_on_team(const TeamChoice& team, std::size_t count, std::size_t slice,
                        const std::function<void(std::size_t, std::size_t)>& body, int dynamic = 0);

}  // namespace Kelvara3
