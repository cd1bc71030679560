// Registry keys of the tests and a raw view of a registry segment.
//
// Every test takes a key of its own, made from its process id, so tests that
// run at the same time (ctest -j, other build trees on the same machine) never
// share a segment, and none of them comes near the real registry (41596).
#pragma once

#include <sys/ipc.h>
#include <sys/shm.h>
#include <unistd.h>

#include <cstdint>
#include <stdexcept>

#include "Core/QuantumMachine/GPUQVM/DeviceRegistry.h"
#include "RegistryOwners.h"

// Removes the segment and the owner file under `key`, if there are any.
inline void remove_test_segment(std::uint32_t key) {
    const int id = shmget(static_cast<key_t>(key), 0, 0);
    if (id >= 0) shmctl(id, IPC_RMID, nullptr);
    unlink(registry_owners::path(key).c_str());
}

// True while a segment can be found under `key` (one marked for removal can not).
inline bool segment_exists(std::uint32_t key) {
    return shmget(static_cast<key_t>(key), 0, 0) >= 0;
}

// A key for this test, cleaned up before and after: 0x6 in the top bits, then
// 22 bits of process id, then a counter for several keys in one process.
class TestRegistryKey {
public:
    TestRegistryKey() : m_key(next()) { remove_test_segment(m_key); }
    ~TestRegistryKey() {
        try {
            DeviceRegistry::instance(m_key).detach();
        } catch (...) {
        }
        remove_test_segment(m_key);
    }
    TestRegistryKey(const TestRegistryKey&) = delete;
    TestRegistryKey& operator=(const TestRegistryKey&) = delete;

    std::uint32_t value() const { return m_key; }
    DeviceRegistry& registry() const { return DeviceRegistry::instance(m_key); }

private:
    static std::uint32_t next() {
        static std::uint32_t counter = 0;
        const auto pid = static_cast<std::uint32_t>(getpid()) & 0x3FFFFFu;
        return 0x60000000u | (pid << 6) | (counter++ & 0x3Fu);
    }

    std::uint32_t m_key;
};

// The table of an existing segment, mapped by the test itself (this mapping
// counts in the system's count of mappings, but never as a registered process).
class SegmentView {
public:
    explicit SegmentView(std::uint32_t key) {
        m_id = shmget(static_cast<key_t>(key), 0, 0);
        if (m_id < 0) throw std::runtime_error("no segment under the key");
        void* p = shmat(m_id, nullptr, 0);
        if (p == reinterpret_cast<void*>(-1)) throw std::runtime_error("cannot map the segment");
        m_table = static_cast<DeviceUsageTable*>(p);
    }
    ~SegmentView() { shmdt(m_table); }
    SegmentView(const SegmentView&) = delete;
    SegmentView& operator=(const SegmentView&) = delete;

    const DeviceUsageTable& table() const { return *m_table; }
    DeviceUsageTable& table() { return *m_table; }

    shmid_ds stat() const {
        shmid_ds ds{};
        shmctl(m_id, IPC_STAT, &ds);
        return ds;
    }
    bool marked_for_removal() const { return (stat().shm_perm.mode & SHM_DEST) != 0; }

private:
    int m_id = -1;
    DeviceUsageTable* m_table = nullptr;
};
