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
#include <cstddef>
#include <cstdint>
#include <limits>

namespace Kelvara3 {

// What the governor has seen at one moment, as the default team's choice
// (TeamDecision.h) reads it.
struct GovernorView {
    static constexpr std::int64_t kNoRegion = std::numeric_limits<std::int64_t>::min();
    // Work counted toward the warm-up, and when the last counted region
    // ended.
    std::int64_t warm = 0;
    std::int64_t last_region = kNoRegion;
    // No team before these: a pause (after losses or a look that found
    // the cores taken), a look that found the cores taken, a look that had
    // to wait.
    std::int64_t paused_until = 0;
    std::int64_t cores_taken_until = 0;
    std::int64_t look_after = 0;
    bool look_due = true;
    // Another thread of this process is taking the look: until it is done,
    // what the machine leaves free is not known.
    bool look_taken = false;
    // The CPUs the last look found free.
    std::size_t free_cpus = std::numeric_limits<std::size_t>::max();
    // The workers (beyond the opening thread) of the last team region.
    std::size_t team_workers = 0;
};

// What a region tells the governor once it has run.
struct RegionReport {
    // The work it counts toward the warm-up (0: the default team was not
    // asked for it), and when it ended.
    std::int64_t counted = 0;
    std::int64_t end = 0;
    // Its team, when the governor chose and timed it: the threads that
    // ran, its wall time and what one thread would have needed.
    bool timed = false;
    std::size_t threads = 1;
    std::int64_t wall = 0;
    std::int64_t one_thread = 0;
    std::uint64_t generation = 0;
};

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

    // A run of estimated `work` begins: whether its regions may start the
    // team at once (the process is warm, or the run alone is worth the
    // start). Otherwise they warm up region by region as any others.
    bool run_warm(std::int64_t work) const {
        return work >= kRunWarmUp || m_warm.load(std::memory_order_relaxed) >= kWarmUp;
    }

    // What the governor has seen, for a region asking for the team in the
    // process's fork generation `generation` (ForkGeneration.h). A look is
    // due before the first team region, after each pause and in a forked
    // child before its first team: its parent's look saw neither the
    // child's siblings (a pool of workers forked at once, each about to
    // start a team of its own) nor what came since.
    GovernorView view(std::uint64_t generation) const;

    // The calling thread takes the due look, or false when none is due or
    // another thread of this process is taking it. Needs no lock: a child
    // forked while a thread of its parent looked takes its own.
    bool claim_look(std::uint64_t generation);

    // What the claimed look found, at `now`: the CPUs other processes of
    // the same priority left free; fewer than two pause the team for
    // kLookPause, after which it looks again. kLookLater: other processes
    // were ready but the look could not yet tell their priority, and the
    // next region from kLookRetry on looks again.
    static constexpr std::size_t kLookLater = std::numeric_limits<std::size_t>::max();
    static constexpr std::int64_t kLookRetry = 5'000'000;
    void looked(std::size_t free_cpus, std::int64_t now);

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

    // Every change a region makes, once it has run: its work counts toward
    // the warm-up, and a region the governor timed on a team of
    // `report.threads` is recorded unless the team is settling.
    void after_region(const RegionReport& report);

    // The share of the warm-up that a region of estimated `work` ending at
    // `end` makes: its estimate or, where more, the time since the last
    // counted region ended (`last`, or kNoRegion), up to kLongestGap.
    static std::int64_t warm_up_share(std::int64_t work, std::int64_t end, std::int64_t last);

private:
    std::atomic<std::int64_t> m_paused_until{0};
    std::atomic<std::int64_t> m_cores_taken_until{0};
    std::atomic<std::int64_t> m_debt{0};
    std::atomic<int> m_losses{0};
    std::atomic<bool> m_check{true};
    std::atomic<std::int64_t> m_warm{0};
    std::atomic<std::int64_t> m_last_region{GovernorView::kNoRegion};
    // The generation whose first look was claimed, and the generation (plus
    // one) of the thread looking now, 0 when none is.
    std::atomic<std::uint64_t> m_generation{0};
    std::atomic<std::uint64_t> m_looking{0};
    std::atomic<std::int64_t> m_look_after{0};
    std::atomic<std::size_t> m_free_cpus{std::numeric_limits<std::size_t>::max()};
    std::atomic<std::size_t> m_team_workers{0};
    std::atomic<std::uint64_t> m_team_generation{~std::uint64_t{0}};
    std::atomic<std::int64_t> m_team_start{0};

    void pause_until(std::int64_t until);
};

}  // namespace Kelvara3
