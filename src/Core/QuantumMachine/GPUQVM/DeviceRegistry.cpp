// The process side of the device registry: one attachment per process and key,
// the devices it holds, and their return on detach, at exit and from the
// fatal-signal handler.
//
// Each device this process holds is also locked in the registry's owner file
// (RegistryOwners.h). The kernel drops those locks when the process dies, so
// whoever takes the table's lock frees the slots whose owner is gone, whichever
// processes are still alive. Devices taken without an owner record (by a
// program that keeps none) are freed only by a process that waits for a device
// and finds itself the only one registered.
//
// The attach count in the table counts registered processes. It is only
// changed under the table's lock, and whenever it is read it is first capped
// at the number of mappings the system counts: a process that died without
// detaching leaves it too high, never too low, so the segment is never removed
// under a live process, and a process that finds no other registered one
// knows that every taken slot but its own is stale.
#include "Core/QuantumMachine/GPUQVM/DeviceRegistry.h"

#include <pthread.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <mutex>
#include <new>
#include <stdexcept>
#include <string>
#include <thread>

#include "Core/Utilities/ForkGeneration.h"
#include "Core/Utilities/ForkSafeLock.h"
#include "RegistryOwners.h"
#include "RegistrySegment.h"
#include "RegistrySignals.h"
#include "RegistryTable.h"

namespace {

using registry_table::LockState;

// How long the signal handler waits for a lock that another thread or process
// holds before it gives up returning the devices (they are reclaimed later).
constexpr long kHandlerLockSeconds = 2;

// How long taking a free device waits for the owner lock of a process that
// is dying (see RegistryOwners.h); moments in practice.
constexpr std::chrono::milliseconds kDyingOwnerPatience{2000};

// Between two looks at a table where every device is taken.
constexpr auto kWaitPause = std::chrono::microseconds(100);

// Locks this thread holds, of any registry: attaching, detaching or giving
// back while holding one would wait for itself. A forked child holds none,
// whatever its thread held in the parent (renew_use_in_child).
thread_local int t_locks_held = 0;

void refuse_if_locked_here() {
    if (t_locks_held > 0) {
        throw std::runtime_error("device registry is already locked by this thread");
    }
}

// Taken around every fork, so that a child finds the list of registries whole.
std::mutex g_registries_mutex;
[[maybe_unused]] const bool g_registries_fork_safe = Kelvara3::hold_across_fork<g_registries_mutex>();

std::mutex& registries_mutex() { return g_registries_mutex; }

// Registries of this process. Never destroyed, so the signal handler, the
// exit hook and the fork handler can walk them at any time.
std::atomic<DeviceRegistry*> g_first_registry{nullptr};

struct KeyOverride {
    bool active = false;
    std::uint32_t from = 0;
    std::uint32_t to = 0;
};

KeyOverride& key_override() {
    static KeyOverride o;
    return o;
}

int shared_devices(int device_count) { return std::min(device_count, kRegistrySlots); }

// Gives back one device of this process. The slot first, the flag next: a
// handler that interrupts in between finds the slot free already and leaves
// it. The owner lock last, so that no other process finds the device taken
// but ownerless while this one still holds it.
void return_device(DeviceUsageTable& table, int device, std::atomic<bool>& held, int owner_fd) {
    if (table.slots[device] < 0) table.slots[device] = device;
    held.store(false);
    if (owner_fd >= 0) registry_owners::unlock_device(owner_fd, device);
}

// Whether the child handler that renews the registries' use locks is
// registered: 0 not yet, 1 registered, -1 there was no memory for it.
// Constant-initialised, so that a registry made by another unit's
// initialiser, before this unit's, is not refused.
std::atomic<int> g_use_renewal{0};

bool register_use_renewal(void (*renew)()) {
    const bool ok = pthread_atfork(nullptr, nullptr, renew) == 0;
    g_use_renewal.store(ok ? 1 : -1);
    return ok;
}

[[noreturn]] void refuse_device(int device) {
    throw std::runtime_error("device " + std::to_string(device) + " is not free");
}

// Attach count capped at the system's count of mappings (-1: unknown).
std::int64_t capped(std::int64_t count, long mappings) {
    if (mappings >= 0 && count > mappings) count = mappings;
    return std::max<std::int64_t>(count, 0);
}

}  // namespace

DeviceRegistry& DeviceRegistry::instance(std::uint32_t key) {
    std::lock_guard<std::mutex> guard(registries_mutex());
    const KeyOverride& o = key_override();
    if (o.active && key == o.from) key = o.to;
    for (DeviceRegistry* r = g_first_registry.load(); r != nullptr; r = r->m_next) {
        if (r->m_key == key) return *r;
    }
    auto* r = new DeviceRegistry(key);  // kept for the life of the process
    r->m_next = g_first_registry.load();
    g_first_registry.store(r);
    return *r;
}

// Registered as the library loads, before any registry exists, so never
// under g_registries_mutex: a fork in another thread takes that mutex in its
// prepare handlers, and a glibc that keeps its own fork lock meanwhile
// (before 2.36) would leave both threads waiting for each other.
const bool DeviceRegistry::s_use_renewal_registered = register_use_renewal(&DeviceRegistry::renew_use_in_child);

// Registered as the library loads too (it does nothing in a process without
// registries): registering takes the C library's lock of exit functions,
// which no fork takes, so a first attach that registered it while another
// thread forked would leave the child's own first attach waiting for that
// lock for ever. Fails only without memory for the entry, at load time; the
// devices of a process that leaves without it are reclaimed as stale.
const bool DeviceRegistry::s_exit_hook_registered = std::atexit(&DeviceRegistry::detach_all_at_exit) == 0;

DeviceRegistry::DeviceRegistry(std::uint32_t key) : m_key(key) {
    if (g_use_renewal.load() < 0) throw std::runtime_error("cannot register the process's fork handler");
}

// In a forked child, whose only thread holds none of them: a registry's use
// lock may have been held by a thread of the parent (a Lock lasts a whole
// allocation), and the parent's mapping, which that lock guarded, is not the
// child's anyway (attached_here). The lock is taken for as long as work on a
// device lasts, so it is renewed here rather than held across the fork. The
// forking thread's own Locks, inherited, hold nothing in the child (see
// Lock::~Lock), so it holds none. Nor is any thread of the child inside the
// signal handler, whatever the parent's threads were doing: a count left from
// them would keep the child's first attach waiting in unmap() for ever.
void DeviceRegistry::renew_use_in_child() {
    for (DeviceRegistry* r = g_first_registry.load(); r != nullptr; r = r->m_next) {
        new (&r->m_use) std::shared_mutex;
        r->m_in_handler.store(0);
    }
    t_locks_held = 0;
}

bool DeviceRegistry::attached_here() const { return m_owner_pid.load() == getpid(); }

bool DeviceRegistry::attached() const { return attached_here() && m_registered.load(); }

void DeviceRegistry::attach() {
    refuse_if_locked_here();
    std::unique_lock<std::shared_mutex> use(m_use);
    attach_locked();
}

void DeviceRegistry::attach_locked() {
    if (attached()) return;
    // A forked child inherits its parent's mapping and bookkeeping, and a
    // process that survived a handled signal keeps an unregistered mapping.
    forget_inherited_mapping();

    registry_signals::install_once(&DeviceRegistry::release_all_from_signal);
    open_owner_file();

    for (;;) {
        DeviceUsageShare share = registry_segment::open(m_key);
        DeviceUsageTable& table = *share.address;
        try {
            registry_table::lock(table);
        } catch (...) {
            registry_segment::close(share);
            throw;
        }
        // The last process detached between our lookup and our lock.
        if (registry_segment::removed(share.segment_id)) {
            registry_table::unlock(table);
            registry_segment::close(share);
            continue;
        }
        // Mappings include ours; without another registered process whatever
        // the table says is held belongs to processes that are gone.
        const long mappings = registry_segment::mappings(share.segment_id);
        const std::int64_t others = capped(table.attach_count, mappings > 0 ? mappings - 1 : -1);
        if (others == 0) registry_table::clear_devices(table);
        for (auto& held : m_held) held.store(false);
        table.attach_count = others + 1;
        m_registered.store(true);
        registry_table::unlock(table);

        m_share = share;
        m_segment_id.store(share.segment_id);
        m_table.store(share.address);
        m_owner_pid.store(getpid());
        return;
    }
}

void DeviceRegistry::open_owner_file() {
    // Held devices would lose their locks with the old descriptor; a process
    // that is not attached holds none. A new descriptor also follows a file
    // that was replaced since.
    const int fd = registry_owners::open(m_key);
    const int old = m_owner_fd.exchange(fd);
    if (old >= 0) ::close(old);
}

void DeviceRegistry::forget_inherited_mapping() {
    if (m_share.address == nullptr) return;
    if (attached_here() && m_registered.load()) return;
    unmap();
    for (auto& held : m_held) held.store(false);
    m_registered.store(false);
}

void DeviceRegistry::unmap() {
    m_owner_pid.store(0);
    // A handler on another thread may still be reading the table.
    while (m_in_handler.load() != 0) std::this_thread::yield();
    m_table.store(nullptr);
    m_segment_id.store(-1);
    registry_segment::close(m_share);
}

void DeviceRegistry::detach() {
    refuse_if_locked_here();
    std::unique_lock<std::shared_mutex> use(m_use);
    if (!attached_here()) {
        forget_inherited_mapping();
        return;
    }
    DeviceUsageTable& table = *m_share.address;
    registry_table::lock(table);
    return_held_devices(table);
    unregister(table);
    registry_table::unlock(table);
    unmap();
}

void DeviceRegistry::return_held_devices(DeviceUsageTable& table) {
    for (int i = 0; i < kRegistrySlots; ++i) {
        if (m_held[i].load()) return_device(table, i, m_held[i], m_owner_fd.load());
    }
    registry_table::refresh_free_count(table);
}

void DeviceRegistry::unregister(DeviceUsageTable& table) {
    // The flag first, the count last: interrupted in between, the count stays
    // one too high, which is safe; one too low would not be.
    if (!m_registered.exchange(false)) return;
    const int id = m_segment_id.load();
    std::int64_t count = capped(table.attach_count, registry_segment::mappings(id)) - 1;
    if (count <= 0) {
        count = 0;
        registry_segment::remove(id);
    }
    table.attach_count = count;
}

DeviceRegistry::Lock DeviceRegistry::lock(int device_count) {
    if (device_count < 1) throw std::runtime_error("can't find gpu.");
    refuse_if_locked_here();
    const int devices = shared_devices(device_count);
    const std::uint64_t generation = Kelvara3::fork_generation();  // may throw: before the table's lock
    for (;;) {
        {
            std::unique_lock<std::shared_mutex> use(m_use);
            attach_locked();
        }
        std::shared_lock<std::shared_mutex> use(m_use);
        if (!attached()) continue;  // another thread detached in between
        DeviceUsageTable& table = *m_share.address;
        registry_table::lock(table);
        registry_table::fill_slots(table, devices);
        // Before anyone counts the free devices: a state that needs two must
        // not be refused because one of them went with a dead process.
        reclaim_stale(table, devices);
        return Lock(*this, std::move(use), devices, generation);
    }
}

DeviceRegistry::Lock DeviceRegistry::acquire(int device_count) {
    for (;;) {
        {
            Lock held = lock(device_count);
            DeviceUsageTable& table = *m_share.address;
            if (registry_table::any_free(table, held.m_devices)) return held;
            const long mappings = registry_segment::mappings(m_segment_id.load());
            table.attach_count = capped(table.attach_count, mappings);
            if (table.attach_count <= 1) {
                reclaim_all_but_ours(table, held.m_devices);
                if (registry_table::any_free(table, held.m_devices)) return held;
            }
        }
        std::this_thread::sleep_for(kWaitPause);
    }
}

void DeviceRegistry::reclaim_stale(DeviceUsageTable& table, int devices) {
    const int fd = m_owner_fd.load();
    bool any = false;
    // The kernel drops all locks of a dying process at once, but a pass looks
    // at the devices one by one: it may find some of that process's devices
    // gone and the ones it looked at first still held. A pass that freed
    // something is therefore followed by another, so that a state needing all
    // of them is not refused for a device that was free all along.
    for (bool freed = true; freed;) {
        freed = false;
        for (int i = 0; i < devices; ++i) {
            if (table.slots[i] >= 0 || m_held[i].load() || !registry_owners::owner_gone(fd, i)) continue;
            // The slot first: killed in between, this leaves a free device with a
            // stale mark, which the next taker overwrites; the other way round, a
            // taken device that nobody could tell from a device of another program.
            table.slots[i] = i;
            registry_owners::clear_device(fd, i);
            freed = any = true;
        }
    }
    if (any) registry_table::refresh_free_count(table);
}

void DeviceRegistry::reclaim_all_but_ours(DeviceUsageTable& table, int devices) {
    const int fd = m_owner_fd.load();
    // Passes as in reclaim_stale, for the same reason.
    for (bool freed = true; freed;) {
        freed = false;
        for (int i = 0; i < devices; ++i) {
            // A dying process unmaps the table before the kernel drops its file
            // locks: its devices are freed once the locks have gone too.
            if (table.slots[i] < 0 && !m_held[i].load() && !registry_owners::locked_elsewhere(fd, i)) {
                table.slots[i] = i;
                freed = true;
            }
        }
    }
    registry_table::refresh_free_count(table);
}

bool DeviceRegistry::give_back(int device) {
    if (device < 0 || device >= kRegistrySlots) return false;
    refuse_if_locked_here();
    std::shared_lock<std::shared_mutex> use(m_use);
    if (!attached_here() || !m_held[device].load()) return false;
    DeviceUsageTable& table = *m_share.address;
    registry_table::lock(table);
    return_device(table, device, m_held[device], m_owner_fd.load());
    registry_table::refresh_free_count(table);
    registry_table::unlock(table);
    return true;
}

void DeviceRegistry::give_back_all() {
    refuse_if_locked_here();
    std::shared_lock<std::shared_mutex> use(m_use);
    if (!attached_here()) return;
    DeviceUsageTable& table = *m_share.address;
    registry_table::lock(table);
    return_held_devices(table);
    registry_table::unlock(table);
}

std::vector<int> DeviceRegistry::held() const {
    std::vector<int> ids;
    if (!attached_here()) return ids;
    for (int i = 0; i < kRegistrySlots; ++i) {
        if (m_held[i].load()) ids.push_back(i);
    }
    return ids;
}

// Signal context: atomics, the table and system calls only.
void DeviceRegistry::release_from_signal() {
    m_in_handler.fetch_add(1);
    DeviceUsageTable* table = m_table.load();
    if (attached_here() && table != nullptr) {
        timespec deadline{};
        clock_gettime(CLOCK_MONOTONIC, &deadline);
        deadline.tv_sec += kHandlerLockSeconds;
        const LockState state = registry_table::lock_until(*table, deadline);
        if (state == LockState::acquired || state == LockState::held_by_caller) {
            return_held_devices(*table);
            unregister(*table);
            // Held by the interrupted code: it unlocks if the process lives on,
            // and the lock is robust if it does not.
            if (state == LockState::acquired) registry_table::unlock(*table);
        }
    }
    m_in_handler.fetch_sub(1);
}

void DeviceRegistry::release_all_from_signal() {
    for (DeviceRegistry* r = g_first_registry.load(); r != nullptr; r = r->m_next) {
        r->release_from_signal();
    }
}

void DeviceRegistry::detach_all_at_exit() {
    for (DeviceRegistry* r = g_first_registry.load(); r != nullptr; r = r->m_next) {
        try {
            r->detach();
        } catch (...) {
            // Leaving at exit: the devices are reclaimed as stale later.
        }
    }
}

DeviceRegistry::Lock::Lock(DeviceRegistry& registry, std::shared_lock<std::shared_mutex> use, int devices,
                           std::uint64_t generation)
    : m_registry(&registry), m_use(std::move(use)), m_devices(devices), m_generation(generation) {
    ++t_locks_held;
}

DeviceRegistry::Lock::Lock(Lock&& other) noexcept
    : m_registry(other.m_registry), m_use(std::move(other.m_use)), m_devices(other.m_devices),
      m_generation(other.m_generation) {
    other.m_registry = nullptr;
}

bool DeviceRegistry::Lock::inherited() const { return m_generation != Kelvara3::fork_generation(); }

DeviceRegistry::Lock::~Lock() {
    if (m_registry == nullptr) return;
    if (inherited()) {
        // Taken by the parent: the table's lock is the parent's thread's,
        // and the use lock is the child's renewed one, which nobody holds.
        (void)m_use.release();
        return;
    }
    registry_table::unlock(*m_registry->m_share.address);
    --t_locks_held;
}

std::vector<int> DeviceRegistry::Lock::free_devices() const {
    std::vector<int> ids;
    if (inherited()) return ids;
    const DeviceUsageTable& table = *m_registry->m_share.address;
    for (int i = 0; i < m_devices; ++i) {
        if (table.slots[i] >= 0) ids.push_back(i);
    }
    return ids;
}

void DeviceRegistry::Lock::take(int device) {
    // An inherited Lock's registry may have unmapped the table since (a child
    // that detached): nothing of the table is touched before that is ruled out.
    if (inherited() || device < 0 || device >= m_devices) refuse_device(device);
    DeviceUsageTable& table = *m_registry->m_share.address;
    if (table.slots[device] < 0 ||
        !registry_owners::lock_device(m_registry->m_owner_fd.load(), device, kDyingOwnerPatience)) {
        refuse_device(device);
    }
    // The owner lock first, then the flag, the slot last: a handler that
    // interrupts in between finds the slot still free and leaves it.
    m_registry->m_held[device].store(true);
    table.slots[device] = -1;
    registry_table::refresh_free_count(table);
}

DeviceRegistryKeyOverride::DeviceRegistryKeyOverride(std::uint32_t from, std::uint32_t to) {
    std::lock_guard<std::mutex> guard(registries_mutex());
    KeyOverride& o = key_override();
    if (o.active) throw std::runtime_error("a registry key override is already active");
    o = KeyOverride{true, from, to};
}

DeviceRegistryKeyOverride::~DeviceRegistryKeyOverride() {
    std::lock_guard<std::mutex> guard(registries_mutex());
    const std::uint32_t key = key_override().to;
    key_override() = KeyOverride{};
    // A test's key is not used again: its owner file goes once no process is
    // attached (a live one keeps the segment).
    if (!registry_segment::exists(key)) ::unlink(registry_owners::path(key).c_str());
}
