// The registry table's lock and slot bookkeeping; see RegistryTable.h.
#include "RegistryTable.h"

#include <pthread.h>

#include <cerrno>
#include <cstdint>
#include <stdexcept>
#include <string>

namespace registry_table {
namespace {

constexpr std::uint8_t kBlank = 0;
constexpr std::uint8_t kFilled = 1;

bool before(const timespec& a, const timespec& b) {
    return a.tv_sec < b.tv_sec || (a.tv_sec == b.tv_sec && a.tv_nsec < b.tv_nsec);
}

// With the lock just taken. A flag that is neither blank nor filled says
// nothing about the slots, so nobody may go on with the table; the lock is let
// go, so every other process finds the same refusal rather than a held lock.
LockState checked(DeviceUsageTable& table) {
    if (table.initialised != kBlank && table.initialised != kFilled) {
        pthread_mutex_unlock(&table.mutex);
        return LockState::unusable;
    }
    return LockState::acquired;
}

}  // namespace

LockState try_lock(DeviceUsageTable& table) {
    switch (pthread_mutex_trylock(&table.mutex)) {
    case 0:
        return checked(table);
    case EOWNERDEAD:
        // The holder died, perhaps between two writes: the slots are written
        // one at a time, each on its own consistent, so the count follows them.
        pthread_mutex_consistent(&table.mutex);
        if (checked(table) == LockState::unusable) return LockState::unusable;
        refresh_free_count(table);
        return LockState::acquired;
    case EDEADLK:
        return LockState::held_by_caller;
    case EBUSY:
        return LockState::busy;
    default:
        return LockState::unusable;
    }
}

void lock(DeviceUsageTable& table, std::chrono::milliseconds patience) {
    timespec deadline{};
    clock_gettime(CLOCK_MONOTONIC, &deadline);
    const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(patience).count() + deadline.tv_nsec;
    deadline.tv_sec += static_cast<time_t>(ns / 1000000000);
    deadline.tv_nsec = static_cast<long>(ns % 1000000000);
    switch (lock_until(table, deadline)) {
    case LockState::acquired:
        return;
    case LockState::held_by_caller:
        throw std::runtime_error("device registry is already locked by this thread");
    case LockState::unusable:
        throw std::runtime_error("device registry lock is unusable");
    case LockState::busy:
        break;
    }
    throw std::runtime_error("device registry lock held elsewhere for over " +
                             std::to_string(patience.count()) + " ms; gave up waiting");
}

LockState lock_until(DeviceUsageTable& table, const timespec& deadline) {
    for (;;) {
        const LockState state = try_lock(table);
        if (state != LockState::busy) return state;
        timespec now{};
        clock_gettime(CLOCK_MONOTONIC, &now);
        if (!before(now, deadline)) return LockState::busy;
        const timespec pause{0, 1000};
        nanosleep(&pause, nullptr);
    }
}

void unlock(DeviceUsageTable& table) { pthread_mutex_unlock(&table.mutex); }

void refresh_free_count(DeviceUsageTable& table) {
    if (table.initialised != kFilled) {
        table.free_count = 0;
        return;
    }
    std::int32_t n = 0;
    for (std::int32_t slot : table.slots) n += slot >= 0 ? 1 : 0;
    table.free_count = n;
}

void clear_devices(DeviceUsageTable& table) {
    table.free_count = 0;
    table.initialised = kBlank;
    for (auto& b : table.padding) b = 0;
    for (auto& slot : table.slots) slot = 0;
}

void fill_slots(DeviceUsageTable& table, int devices) {
    if (table.initialised == kFilled) return;
    for (int i = 0; i < kRegistrySlots; ++i) table.slots[i] = i < devices ? i : -1;
    table.initialised = kFilled;
    refresh_free_count(table);
}

bool any_free(const DeviceUsageTable& table, int devices) {
    for (int i = 0; i < devices && i < kRegistrySlots; ++i) {
        if (table.slots[i] >= 0) return true;
    }
    return false;
}

}  // namespace registry_table
