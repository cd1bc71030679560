// Starts the default team once the process's work pays for it, and steps it
// back to one thread while it loses to one thread.
//
// A fresh process's first team region costs several milliseconds (its
// threads are made and wait for the scheduler before their first turn), more
// than a short job takes on one thread. So the regions run on one thread
// until their one-thread work reaches kWarmUp; a region that alone does that
// much (a gate on a 26-qubit state) starts the team at once, as it dwarfs the
// start. A region's work counts as its estimate or, where more, the time
// since the region before asked, up to kLongestGap: estimates stand for one
// gate's pass, and a fused block of several gates (or a slower processor)
// takes several times that, which only the clock shows; the bound keeps
// time the caller spends between regions from counting much.
//
// A parallel region lasts until its slowest thread is done. When other
// processes of the same priority hold the cores, the kernel deschedules team
// threads for whole time slices, and a circuit's hundreds of regions each
// wait for one: the team then takes many times what one thread takes. The
// governor compares each timed region's wall time with what one thread would
// have needed (the team's size times its shortest share) and keeps the
// difference as a debt; gains pay it back, up to a small credit. A region
// adds at most the debt limit: one region that lost a time slice can be
// chance (a busy guest's scheduler hands a millisecond to something else
// now and then, and a pause costs a healthy team tens of milliseconds),
// while other processes that hold the cores make every region lose. Past
// the debt limit the team pauses: regions run on their calling thread for a
// while, after which the team is tried again; a pause that ends in another
// loss lasts twice as long (up to a bound short enough that a team whose
// cores came free is back within a second), and a team that wins again
// resets it.
//
// Before the first team region and after each pause, a look at what other
// processes run (cheap, next to a loss) can pause the team at once, for a
// fixed while, after which it looks again. Times are nanoseconds of a steady
// clock, passed in, so the rule can be checked without a clock.
#pragma once

#include <atomic>
#include <cstdint>
#include <limits>

namespace Kelvara3 {

class TeamGovernor {
public:
    // Loss that pauses the team, the most one region adds, and the gain it
    // may bank against a loss: a fraction of one time slice of the
    // scheduler, so that two descheduled regions in a row are enough (three
    // after a run of gains), and large next to a healthy team's waking costs
    // (tens of microseconds).
    static constexpr std::int64_t kDebtLimit = 1'000'000;
    static constexpr std::int64_t kCredit = 1'000'000;
    // The first pause after a loss, and the most doublings after it (0.8 s).
    static constexpr std::int64_t kFirstPause = 50'000'000;
    static constexpr int kMostDoublings = 4;
    // The pause after a look found the cores taken: a look costs tens of
    // microseconds, so it is repeated often and never doubled.
    static constexpr std::int64_t kLookPause = 200'000'000;
    // One-thread work before the team first starts: about what its start
    // costs. A gap between two regions counts up to kLongestGap.
    static constexpr std::int64_t kWarmUp = 10'000'000;
    static constexpr std::int64_t kLongestGap = 5'000'000;

    // A run of regions whose whole work the caller knows (a circuit's
    // gates) may start the team at once when it is worth it: from
    // kRunWarmUp, twice the start, the team wins even where starting costs
    // twice what it was taken for, and below it one thread loses little
    // beside a team that must start first.
    static constexpr std::int64_t kRunWarmUp = 2 * kWarmUp;

    // Whether a region starting at `now` may use the team.
    bool team_allowed(std::int64_t now) const {
        return now >= m_paused_until.load(std::memory_order_relaxed);
    }

    // Counts a region of estimated `work` asking for the team at `now`:
    // whether the work so far, this region's included, has reached kWarmUp.
    bool warmed_up(std::int64_t work, std::int64_t now);

    // A run of estimated `work` begins: whether its regions may start the
    // team at once (the process is warm, or the run alone is worth the
    // start). Otherwise they warm up region by region as any others.
    bool run_warm(std::int64_t work) const {
        return work >= kRunWarmUp || m_warm.load(std::memory_order_relaxed) >= kWarmUp;
    }

    // True once before the first team region and once after each pause: the
    // moment to look whether other processes hold the cores before the
    // team is tried (its threads are asleep then and not counted).
    bool take_check() {
        return m_check.load(std::memory_order_relaxed) && m_check.exchange(false, std::memory_order_relaxed);
    }

    // Called with the process's fork generation (ForkGeneration.h) as a
    // region asks for the team: a forked child looks again before its first
    // team, as its parent's look saw neither the child's siblings (a pool
    // of workers forked at once, each about to start a team of its own)
    // nor what came since.
    void enter(std::uint64_t generation) {
        if (m_generation.load(std::memory_order_relaxed) != generation &&
            m_generation.exchange(generation, std::memory_order_relaxed) != generation) {
            m_check.store(true, std::memory_order_relaxed);
        }
    }

    // Other processes were ready but the look could not yet tell their
    // priority: the next region asking for the team looks again.
    void look_later() { m_check.store(true, std::memory_order_relaxed); }

    // They did: the team pauses for kLookPause, then looks again.
    void cores_taken(std::int64_t now);

    // The regions of a new team say nothing of the machine: the first makes
    // the team's threads (milliseconds that no later region pays again), and
    // until the scheduler has spread them over the cores the next few wait
    // for one another (two regions of 0.7-0.9 ms of work took 8 ms each
    // right after the start, beside one busy process, and none after).
    // Counted as losses, they would pause the team just paid for.
    static constexpr std::int64_t kSettle = 20'000'000;

    // Whether a team region that ended at `now`, in the process's fork
    // generation `generation`, is one of those: the first of this process
    // (a forked child makes a team of its own), or one within kSettle of it.
    bool settling(std::uint64_t generation, std::int64_t now);

    // A region that ended at `now` took `wall` on the team, where one
    // thread would have taken `one_thread`.
    void record(std::int64_t now, std::int64_t wall, std::int64_t one_thread);

private:
    std::atomic<std::int64_t> m_paused_until{0};
    std::atomic<std::int64_t> m_debt{0};
    std::atomic<int> m_losses{0};
    std::atomic<bool> m_check{true};
    std::atomic<std::int64_t> m_warm{0};
    std::atomic<std::int64_t> m_last_ask{kNoAsk};
    std::atomic<std::uint64_t> m_generation{0};
    std::atomic<std::uint64_t> m_team_generation{~std::uint64_t{0}};
    std::atomic<std::int64_t> m_team_start{0};

    static constexpr std::int64_t kNoAsk = std::numeric_limits<std::int64_t>::min();

    void pause_until(std::int64_t until);
};

}  // namespace Kelvara3
