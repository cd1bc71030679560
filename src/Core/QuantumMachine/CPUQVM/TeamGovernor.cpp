// The default team's pauses while it loses to one thread.
#include "Core/QuantumMachine/CPUQVM/TeamGovernor.h"

#include <algorithm>

namespace Kelvara3 {

// Raising m_check along with the pause makes a look due again, whether losses or a look caused the
// pause.
void TeamGovernor::pause_until(std::int64_t until) {
    m_paused_until.store(until, std::memory_order_relaxed);
    m_check.store(true, std::memory_order_relaxed);
}

std::int64_t TeamGovernor::warm_up_share(std::int64_t work, std::int64_t end, std::int64_t last) {
    // kNoRegion is the smallest 64-bit value, so it is tested before a subtraction that could
    // overflow. Regions that end out of order on several threads give a gap of 0. Work of
    // 1'000'000 after a gap of 8'000'000 counts as 5'000'000, half of kWarmUp.
    const std::int64_t gap = last == GovernorView::kNoRegion || end <= last ? 0 : std::min(end - last, kLongestGap);
    return std::max(work, gap);
}

GovernorView TeamGovernor::view(std::uint64_t generation) const {
    GovernorView v;
    v.warm = m_warm.load(std::memory_order_relaxed);
    v.last_region = m_last_region.load(std::memory_order_relaxed);
    v.paused_until = m_paused_until.load(std::memory_order_relaxed);
    v.cores_taken_until = m_cores_taken_until.load(std::memory_order_relaxed);
    v.look_after = m_look_after.load(std::memory_order_relaxed);
    v.look_due = m_check.load(std::memory_order_relaxed) || m_generation.load(std::memory_order_relaxed) != generation;
    // The claim clears the look's flag before the look is taken; a child's
    // inherited claim is of its parent's generation and holds nothing here.
    v.look_taken = m_looking.load(std::memory_order_acquire) == generation + 1;
    // Loaded after the acquire on m_looking, so a view that sees a look finished also sees the
    // count it stored.
    v.free_cpus = m_free_cpus.load(std::memory_order_relaxed);
    v.team_workers = m_team_workers.load(std::memory_order_relaxed);
    return v;
}

bool TeamGovernor::claim_look(std::uint64_t generation) {
    std::uint64_t looking = m_looking.load(std::memory_order_acquire);
    if (looking == generation + 1) return false;
    if (!m_looking.compare_exchange_strong(looking, generation + 1, std::memory_order_acquire)) return false;
    // Exchanged before m_check is tested: the || would skip it while the flag is set, and the same
    // generation would then be granted a second look.
    const bool new_generation = m_generation.exchange(generation, std::memory_order_relaxed) != generation;
    if (m_check.exchange(false, std::memory_order_relaxed) || new_generation) return true;
    // Nothing was due, so the claim is given back; on true it stays held until looked() clears it.
    m_looking.store(0, std::memory_order_release);
    return false;
}

void TeamGovernor::looked(std::size_t free_cpus, std::int64_t now) {
    if (free_cpus == kLookLater) {
        m_look_after.store(now + kLookRetry, std::memory_order_relaxed);
        // The claim cleared this flag, so it is raised again for the retry.
        m_check.store(true, std::memory_order_relaxed);
    } else {
        m_free_cpus.store(free_cpus, std::memory_order_relaxed);
        // Fewer than two: no team to start.
        if (free_cpus < 2) {
            m_cores_taken_until.store(now + kLookPause, std::memory_order_relaxed);
            pause_until(now + kLookPause);
        }
    }
    m_looking.store(0, std::memory_order_release);
}

void TeamGovernor::after_region(const RegionReport& report) {
    if (report.counted != 0 && m_warm.load(std::memory_order_relaxed) < kWarmUp) {
        // The exchange hands each end time to one later region, so two threads never count the
        // same gap.
        const std::int64_t last = m_last_region.exchange(report.end, std::memory_order_relaxed);
        m_warm.fetch_add(warm_up_share(report.counted, report.end, last), std::memory_order_relaxed);
    }
    if (!report.timed || report.threads < 2) return;
    m_team_workers.store(report.threads - 1, std::memory_order_relaxed);
    if (settling(report.generation, report.end)) return;
    record(report.end, report.wall, report.one_thread);
}

bool TeamGovernor::settling(std::uint64_t generation, std::int64_t now) {
    // The load spares later regions a write; when several first regions end together, the exchange
    // lets one of them set the start.
    if (m_team_generation.load(std::memory_order_relaxed) != generation &&
        m_team_generation.exchange(generation, std::memory_order_relaxed) != generation) {
        m_team_start.store(now, std::memory_order_relaxed);
        return true;
    }
    return now - m_team_start.load(std::memory_order_relaxed) < kSettle;
}

void TeamGovernor::record(std::int64_t now, std::int64_t wall, std::int64_t one_thread) {
    // Regions that were already running when the team paused say nothing new.
    if (!team_allowed(now)) return;
    std::int64_t debt = m_debt.load(std::memory_order_relaxed);
    std::int64_t next = 0;
    do {
        // From a debt of 0, a region 8 ms slower than one thread adds 1'000'000, which does not
        // exceed the limit; a second one does. From full credit it takes three. A failed exchange
        // reloads debt, and next is computed afresh.
        next = std::max(-kCredit, debt + std::min(wall - one_thread, kDebtLimit));
    } while (!m_debt.compare_exchange_weak(debt, next, std::memory_order_relaxed));
    if (next > kDebtLimit) {
        const int losses = m_losses.fetch_add(1, std::memory_order_relaxed);
        // fetch_add returns the count before this loss, so pauses run 50, 100, 200, 400 and then
        // 800 ms.
        pause_until(now + (kFirstPause << std::min(losses, kMostDoublings)));
        m_debt.store(0, std::memory_order_relaxed);
    } else if (next == -kCredit) {
        // Only a full credit resets the doubling; a single small gain does not.
        m_losses.store(0, std::memory_order_relaxed);
    }
}

}  // namespace Kelvara3
