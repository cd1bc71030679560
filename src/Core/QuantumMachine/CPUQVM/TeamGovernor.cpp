// The default team's pauses while it loses to one thread.
#include "Core/QuantumMachine/CPUQVM/TeamGovernor.h"

#include <algorithm>

namespace Kelvara3 {

void TeamGovernor::pause_until(std::int64_t until) {
    m_paused_until.store(until, std::memory_order_relaxed);
    m_check.store(true, std::memory_order_relaxed);
}

bool TeamGovernor::warmed_up(std::int64_t work, std::int64_t now) {
    if (m_warm.load(std::memory_order_relaxed) >= kWarmUp) return true;
    const std::int64_t last = m_last_ask.exchange(now, std::memory_order_relaxed);
    const std::int64_t gap = last == kNoAsk || now <= last ? 0 : std::min(now - last, kLongestGap);
    const std::int64_t counted = std::max(work, gap);
    return m_warm.fetch_add(counted, std::memory_order_relaxed) + counted >= kWarmUp;
}

bool TeamGovernor::settling(std::uint64_t generation, std::int64_t now) {
    if (m_team_generation.load(std::memory_order_relaxed) != generation &&
        m_team_generation.exchange(generation, std::memory_order_relaxed) != generation) {
        m_team_start.store(now, std::memory_order_relaxed);
        return true;
    }
    return now - m_team_start.load(std::memory_order_relaxed) < kSettle;
}

void TeamGovernor::cores_taken(std::int64_t now) { pause_until(now + kLookPause); }

void TeamGovernor::record(std::int64_t now, std::int64_t wall, std::int64_t one_thread) {
    // Regions that were already running when the team paused say nothing new.
    if (!team_allowed(now)) return;
    std::int64_t debt = m_debt.load(std::memory_order_relaxed);
    std::int64_t next = 0;
    do {
        next = std::max(-kCredit, debt + std::min(wall - one_thread, kDebtLimit));
    } while (!m_debt.compare_exchange_weak(debt, next, std::memory_order_relaxed));
    if (next > kDebtLimit) {
        const int losses = m_losses.fetch_add(1, std::memory_order_relaxed);
        pause_until(now + (kFirstPause << std::min(losses, kMostDoublings)));
        m_debt.store(0, std::memory_order_relaxed);
    } else if (next == -kCredit) {
        m_losses.store(0, std::memory_order_relaxed);
    }
}

}  // namespace Kelvara3
