// Steps the default team back to one thread while it loses to one thread.
//
// A parallel region lasts until its slowest thread is done. When other
// processes hold the cores, the kernel deschedules team threads for whole
// time slices, and a circuit's hundreds of regions each wait for one: the
// team then takes many times what one thread takes. The governor compares
// each region's wall time with what one thread would have needed (the
// team's size times its shortest share) and keeps the difference as a debt;
// gains pay it back, up to a small credit. Past the debt limit the team
// pauses: loops run on their calling thread for a while, after which the
// team is tried again; a pause that ends in another loss lasts twice as long
// (up to a bound), and a team that wins again resets it. Before the first
// region and after each pause, a look at the tasks ready to run (cheap, next
// to a loss) can pause the team at once, as after a loss. A fresh process
// runs its first loops on one thread until they have taken a while: the
// team's first start costs several milliseconds (its threads wait for the
// scheduler before their first turn), more than a short job takes on one
// thread, and a job that runs that long pays at most about as much again
// as it would on one thread. Times are
// nanoseconds of a steady clock, passed in, so the rule can be checked
// without a clock.
#pragma once

#include <atomic>
#include <cstdint>
#include <limits>

namespace Kelvara3 {

class TeamGovernor {
public:
    // Loss that pauses the team, and the gain it may bank against a loss:
    // a fraction of one time slice of the scheduler, so that one
    // descheduled thread is enough, and small next to a healthy team's
    // waking costs (tens of microseconds).
    static constexpr std::int64_t kDebtLimit = 1'000'000;
    static constexpr std::int64_t kCredit = 1'000'000;
    // The first pause, and the most doublings after it (3.2 s).
    static constexpr std::int64_t kFirstPause = 50'000'000;
    static constexpr int kMostDoublings = 6;
    // Loop time on one thread before the team first starts: about what its
    // start costs. A gap between two loops counts up to kLongestGap, so
    // that time the caller spends elsewhere counts little.
    static constexpr std::int64_t kWarmUp = 10'000'000;
    static constexpr std::int64_t kLongestGap = 1'000'000;

    // Whether a loop starting at `now` may use the team.
    bool team_allowed(std::int64_t now) const {
        return now >= m_paused_until.load(std::memory_order_relaxed);
    }

    // Whether the loops asked for the team up to `now` have taken kWarmUp;
    // each call counts the time since the one before.
    bool warmed_up(std::int64_t now);

    // True once before the first region and once after each pause: the
    // moment to look whether other processes hold the cores before the
    // team is tried (its threads are asleep then and not counted).
    bool take_check() { return m_check.exchange(false, std::memory_order_relaxed); }

    // They did: the team pauses as after a loss, without paying for one,
    // and at least as long as after two, so that a short job never starts it.
    void cores_taken(std::int64_t now);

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

    static constexpr std::int64_t kNoAsk = std::numeric_limits<std::int64_t>::min();

    void pause(std::int64_t now, int losses);
};

}  // namespace Kelvara3
