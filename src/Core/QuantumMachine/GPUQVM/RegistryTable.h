// Operations on a mapped DeviceUsageTable: its robust process-shared lock and
// the bookkeeping of the slots. Callers hold the lock for everything but the
// lock functions themselves. Nothing here allocates, so the signal handler can
// use it too.
#pragma once

#include <chrono>
#include <ctime>

#include "Core/QuantumMachine/GPUQVM/DeviceUsageTable.h"

namespace registry_table {

enum class LockState {
    acquired,        // this call took the lock
    held_by_caller,  // the calling thread already holds it
    busy,            // another thread or process holds it
    unusable,        // the mutex is unrecoverable or not a mutex, or the table is damaged
};

// One try. A previous holder that died is recovered from here: the mutex is
// made consistent and the free count recomputed from the slots. A table whose
// initialised flag is neither 0 nor 1 is unusable: the lock is let go again.
LockState try_lock(DeviceUsageTable& table);

// How long lock() waits for a lock that another thread or process holds. An
// allocation holds it for a moment; a holder that hangs, or one that died
// holding the mutex of a segment made without a robust mutex, holds it forever.
constexpr std::chrono::milliseconds kLockPatience{30000};

// Tries with a pause of one microsecond until it gets the lock; throws
// std::runtime_error when the calling thread holds it already, when the lock
// or the table is unusable ("device registry lock is unusable"), or when it
// is still held by another after `patience`.
void lock(DeviceUsageTable& table, std::chrono::milliseconds patience = kLockPatience);

// Tries until `deadline` (CLOCK_MONOTONIC), sleeping with nanosleep only.
LockState lock_until(DeviceUsageTable& table, const timespec& deadline);

void unlock(DeviceUsageTable& table);

// The free count as the slots give it (free slots hold their own index).
void refresh_free_count(DeviceUsageTable& table);

// Back to the state of a new segment, apart from the lock and the attach count.
void clear_devices(DeviceUsageTable& table);

// Fills the slots for `devices` devices, if no process has yet.
void fill_slots(DeviceUsageTable& table, int devices);

// True when one of the first `devices` devices is free.
bool any_free(const DeviceUsageTable& table, int devices);

}  // namespace registry_table
