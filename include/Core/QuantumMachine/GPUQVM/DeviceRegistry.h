// Processes on one machine share its GPUs through a registry in System V shared
// memory (DeviceUsageTable): each process attaches once, takes free devices
// under the table's process-shared lock and gives them back when it is done,
// when it exits, or when a fatal signal ends it. One registry object per key and
// process, kept for the life of the process; the real GPUs use kGpuRegistryKey.
//
// Ownership dies with its process: the lock is a robust mutex, so a process
// killed while holding it does not block the others, and every device a
// process holds is also locked in an owner file whose locks the kernel drops
// when the process dies. A process taking the table's lock frees the devices
// of processes that are gone, however they died and whoever else is alive.
// Devices taken by a program that keeps no owner records stay taken until a
// process waiting for a device finds itself the only one registered.
//
// Fatal signals: on the first attach the process gets a handler for each of
// SIGSEGV, SIGFPE, SIGILL, SIGABRT, SIGTERM and SIGINT whose disposition is the
// default one (the process would die of it). A signal the host handles or
// ignores stays the host's: the process may live on, and keeps its devices.
// The handler returns this process's devices, puts back the default
// disposition and raises the signal again, so the exit status shows it.
#pragma once

#include <sys/types.h>

#include <atomic>
#include <cstdint>
#include <shared_mutex>
#include <vector>

#include "Core/QuantumMachine/GPUQVM/DeviceUsageTable.h"

class DeviceRegistry {
public:
    class Lock;

    // This process's registry under `key`, created on first use and kept for
    // the life of the process.
    static DeviceRegistry& instance(std::uint32_t key = kGpuRegistryKey);

    DeviceRegistry(const DeviceRegistry&) = delete;
    DeviceRegistry& operator=(const DeviceRegistry&) = delete;

    std::uint32_t key() const { return m_key; }

    // Attaches this process to the segment, creating it if needed, and installs
    // the signal handlers (once per process). Attaching again does nothing.
    // Throws "shared memory error:shmget", "shared memory error:shmat" or
    // "shared memory error:shmat error".
    void attach();

    // True when this process is attached; a forked child is not attached
    // through its parent.
    bool attached() const;

    // Gives back this process's devices and detaches; the last process to
    // detach removes the segment. Not attached: does nothing. Processes still
    // attached at exit detach then; never call this while holding a Lock.
    void detach();

    // Attaches if needed and takes the table's lock, filling the slots from
    // `device_count` if no process has yet and freeing the devices of
    // processes that are gone. At most kRegistrySlots devices are shared.
    // Throws "can't find gpu." for a count below 1, before attaching, and
    // gives up with an exception when another process keeps the lock for
    // longer than any allocation takes.
    Lock lock(int device_count);

    // As lock(), but waits (the lock released between looks) until one of the
    // first `device_count` devices is free. Devices held by processes that
    // are gone are freed at every look; devices that live processes hold are
    // waited for without limit.
    Lock acquire(int device_count);

    // Gives back one device this process holds; false when it does not hold it.
    // Not while this thread holds a Lock (that throws, as attach and detach do).
    bool give_back(int device);

    // Gives back every device this process holds; it stays attached.
    void give_back_all();

    // The devices this process holds, ascending.
    std::vector<int> held() const;

    // The table's lock, held from lock() or acquire() until destruction. Use it
    // on the thread that took it. A forked child's copy of a Lock that its
    // parent held holds nothing: it releases nothing, finds no free device
    // and takes none, and the child locks the registry as any process does.
    class Lock {
    public:
        Lock(Lock&& other) noexcept;
        Lock& operator=(Lock&&) = delete;
        ~Lock();

        // Free devices among the first device_count, ascending.
        std::vector<int> free_devices() const;

        // Marks a free device as held by this process; throws "device <d> is
        // not free" if it is not.
        void take(int device);

    private:
        friend class DeviceRegistry;
        Lock(DeviceRegistry& registry, std::shared_lock<std::shared_mutex> use, int devices,
             std::uint64_t generation);
        // Taken by a process this one was forked from.
        bool inherited() const;

        DeviceRegistry* m_registry;
        std::shared_lock<std::shared_mutex> m_use;
        int m_devices;
        std::uint64_t m_generation;  // the fork generation it was taken in (ForkGeneration.h)
    };

private:
    explicit DeviceRegistry(std::uint32_t key);

    bool attached_here() const;
    void attach_locked();
    void open_owner_file();
    // Frees the taken slots below `devices` whose owner is gone.
    void reclaim_stale(DeviceUsageTable& table, int devices);
    // Registered alone: every taken slot but this process's is stale.
    void reclaim_all_but_ours(DeviceUsageTable& table, int devices);
    void forget_inherited_mapping();
    void unmap();
    void return_held_devices(DeviceUsageTable& table);
    void unregister(DeviceUsageTable& table);
    void release_from_signal();
    static void release_all_from_signal();
    static void detach_all_at_exit();
    static void renew_use_in_child();
    // Their registrations, as the library loads.
    static const bool s_use_renewal_registered;
    static const bool s_exit_hook_registered;

    const std::uint32_t m_key;
    // Exclusive while attaching and detaching; shared by everything that uses
    // the mapped table, so the mapping never goes while a thread reads it.
    mutable std::shared_mutex m_use;
    DeviceUsageShare m_share;

    // What the signal handler reads: lock-free atomics only.
    std::atomic<DeviceUsageTable*> m_table{nullptr};
    std::atomic<int> m_segment_id{-1};
    std::atomic<pid_t> m_owner_pid{0};       // the process that mapped the table; 0 when unmapped
    std::atomic<bool> m_registered{false};   // counted in the table's attach count
    std::atomic<bool> m_held[kRegistrySlots] = {};
    std::atomic<int> m_owner_fd{-1};         // the owner file (RegistryOwners.h)
    std::atomic<int> m_in_handler{0};
    DeviceRegistry* m_next = nullptr;        // this process's registries, for the handler
};

// Test-only: while it lives, DeviceRegistry::instance(from) gives the registry
// under `to`, so tests of code that asks for a production registry (41596) run
// on a key of their own. When it goes, so does the owner file under `to`,
// unless a process is still attached there.
class DeviceRegistryKeyOverride {
public:
    DeviceRegistryKeyOverride(std::uint32_t from, std::uint32_t to);
    ~DeviceRegistryKeyOverride();
    DeviceRegistryKeyOverride(const DeviceRegistryKeyOverride&) = delete;
    DeviceRegistryKeyOverride& operator=(const DeviceRegistryKeyOverride&) = delete;
};
