// The default team's pauses while it loses to one thread.
#include "Core/QuantumMachine/CPUQVM/TeamGovernor.h"

#include <algorithm>

namespace Kelvara3 {

void TeamGovernor::pause(std::int64_t now, int losses) {
    m_paused_until.store(now + (kFirstPause << std::min(losses, kMostDoublings)), std::memory_order_relaxed);
    m_check.store(true, std::memory_order_relaxed);
}

bool TeamGovernor::warmed_up(std::int64_t now) {
    if (m_warm.load(std::memory_order_relaxed) >= kWarmUp) return true;
    const std::int64_t last = m_last_ask.exchange(now, std::memory_order_relaxed);
    if (last == kNoAsk || now <= last) return false;
    return m_warm.fetch_add(std::min(now - last, kLongestGap), std::memory_order_relaxed) +
               std::min(now - last, kLongestGap) >=
           kWarmUp;
}

void TeamGovernor::cores_taken(std::int64_t now) {
    constexpr int kLeastLosses = 2;
    int losses = m_losses.load(std::memory_order_relaxed);
    while (!m_losses.compare_exchange_weak(losses, std::max(losses, kLeastLosses) + 1,
                                           std::memory_order_relaxed)) {
    }
    pause(now, std::max(losses, kLeastLosses));
}

void TeamGovernor::record(std::int64_t now, std::int64_t wall, std::int64_t one_thread) {
    // Regions that were already running when the team paused say nothing new.
    if (!team_allowed(now)) return;
    std::int64_t debt = m_debt.load(std::memory_order_relaxed);
    std::int64_t next = 0;
    do {
        next = std::max(-kCredit, debt + (wall - one_thread));
    } while (!m_debt.compare_exchange_weak(debt, next, std::memory_order_relaxed));
    if (next > kDebtLimit) {
        pause(now, m_losses.fetch_add(1, std::memory_order_relaxed));
        m_debt.store(0, std::memory_order_relaxed);
    } else if (next == -kCredit) {
        m_losses.store(0, std::memory_order_relaxed);
    }
}

}  // namespace Kelvara3
