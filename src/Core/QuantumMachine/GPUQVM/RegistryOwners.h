// Who holds each device of a registry, kept where the kernel cleans up: a
// process holds device d while it holds a write lock on byte d of the
// registry's owner file. Such locks belong to the process (not to a thread,
// not inherited by a forked child) and the kernel drops them when the process
// dies, however it dies, so a device taken in the table whose byte nobody
// locks belongs to a process that is gone. The fixed table has no room for
// owners, and a pid kept there could name another process after reuse.
//
// Locks of one process never conflict with each other: within a process the
// registry's own bookkeeping says which devices it holds.
#pragma once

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

// Locks device's byte for this process; false when another process holds it.
bool lock_device(int fd, int device);

// Async-signal-safe; a byte this process does not hold is left as it is.
void unlock_device(int fd, int device);

// True when another process holds the device's byte (or the check fails, so
// that a device is never taken from a holder that may be alive).
bool held_elsewhere(int fd, int device);

}  // namespace registry_owners
