// Who holds each device of a registry, kept where the kernel cleans up: a
// process holds device d while it holds a write lock on byte d of the
// registry's owner file, and it sets that byte to 1 for as long. Such locks
// belong to the process (not to a thread, not inherited by a forked child) and
// the kernel drops them when the process dies, however it dies; the byte
// stays. So a device whose byte is 1 but unlocked belongs to a process that is
// gone. A device taken by a program that keeps no owner records (byte 0) is
// left to its holder. The fixed table has no room for owners, and a pid kept
// there could name another process after reuse.
//
// The bytes are written under the table's lock only.
//
// Locks of one process never conflict with each other: within a process the
// registry's own bookkeeping says which devices it holds.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

namespace registry_owners {

// The owner file of the registry under `key`: in /dev/shm, or /tmp where
// there is no /dev/shm. It is never removed: a process might hold locks on it.
std::string path(std::uint32_t key);

// Opens (creating it, readable and writable by all) the owner file under
// `key`; the descriptor is closed on exec. Throws std::runtime_error
// "device registry error: cannot open the owner file <path>".
int open(std::uint32_t key);

// Locks and marks the device's byte for this process; false when another
// process still holds it after `patience`. Throws when the file cannot be
// locked or written.
//
// A free slot whose byte is locked belongs to a process that is dying: the
// kernel hands on the table's robust mutex before it drops the file locks of
// the dying process, so the lock goes a moment later.
bool lock_device(int fd, int device, std::chrono::milliseconds patience);

// Clears and unlocks the byte. Async-signal-safe.
void unlock_device(int fd, int device);

// True when another process holds the device's owner lock, or when that
// cannot be told.
bool locked_elsewhere(int fd, int device);

// True when the device was taken by a process that kept its owner record and
// that process holds it no more. False whenever that cannot be told for sure,
// so a device is never taken from a holder that may be alive.
bool owner_gone(int fd, int device);

// Clears the byte of a device freed for a process that is gone.
void clear_device(int fd, int device);

}  // namespace registry_owners
