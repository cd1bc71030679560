// The device registry within one process: the segment's bytes, taking and
// giving back devices, attaching once, the last detach removing the segment,
// threads sharing the registry, misuse, and damaged tables.
#include "Core/QuantumMachine/GPUQVM/DeviceRegistry.h"

#include <gtest/gtest.h>
#include <sys/shm.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "support/ChildProcess.h"
#include "support/ExpectError.h"
#include "RegistryTable.h"
#include "RegistryTestKey.h"

namespace {

// Copies the first n slots into a vector, so that one comparison covers them and a mismatch prints
// them side by side. n must not exceed kRegistrySlots.
std::vector<int> slots_of(const DeviceUsageTable& t, int n) {
    return std::vector<int>(t.slots, t.slots + n);
}

// The hash starts at 0, so the empty name gives 0 and "A" gives 65. The wrap at 65536 first
// matters at the third letter of "zzzzzz": 122, then 4148, then 4148 * 33 + 122 = 137006, which is
// kept as 5934; three more letters end at 1948.
TEST(DeviceRegistryKey, IsTheHashOfTheRegistryName) {
    struct Case {
        const char* name;
        std::uint32_t key;
    };
    // (h * 33 + c) mod 65536 worked out by hand and, for the longer names, in Python.
    const Case cases[] = {{"", 0}, {"A", 65}, {"AB", 65 * 33 + 66}, {"zzzzzz", 1948},
                          {"GPU_USED", 41596}};
    for (const auto& c : cases) EXPECT_EQ(device_registry_key(c.name), c.key) << c.name;
    EXPECT_EQ(kGpuRegistryKey, 0xA27Cu);
    EXPECT_EQ(DeviceRegistry::instance().key(), 41596u);
}

TEST(DeviceRegistryKey, TestOverrideRedirectsTheDefaultRegistry) {
    TestRegistryKey key;
    {
        // The redirection lasts as long as this object, so the block's end is what brings the real
        // key back for the check after it.
        DeviceRegistryKeyOverride redirect(kGpuRegistryKey, key.value());
        EXPECT_EQ(&DeviceRegistry::instance(), &key.registry());
        // Overrides do not nest. The constructor throws, so there is no second object whose
        // destructor could end the first redirection early.
        expect_runtime_error([&] { DeviceRegistryKeyOverride again(kGpuRegistryKey, 1); },
                             "a registry key override is already active");
    }
    EXPECT_EQ(DeviceRegistry::instance().key(), kGpuRegistryKey);
}

// Attaching alone creates and counts but does not fill the table: with no device count given yet,
// the flag is unset and the slots are 0, not the -1 that marks a device as not free.
TEST(DeviceRegistrySegment, NewSegmentIsZeroWithOneAttachment) {
    TestRegistryKey key;
    key.registry().attach();
    SegmentView view(key.value());
    const shmid_ds ds = view.stat();
    EXPECT_EQ(ds.shm_segsz, 184u);
    // The mask drops the status bits that the kernel keeps in the same field. The umask does not
    // apply to System V segments, so the full 0666 is expected whatever the environment.
    EXPECT_EQ(ds.shm_perm.mode & 0777, 0666u);
    const DeviceUsageTable& t = view.table();
    EXPECT_EQ(t.free_count, 0);
    EXPECT_FALSE(t.initialised);
    EXPECT_EQ(t.padding[0] | t.padding[1] | t.padding[2], 0);
    EXPECT_EQ(t.attach_count, 1);
    EXPECT_EQ(slots_of(t, kRegistrySlots), std::vector<int>(kRegistrySlots, 0));
    // The mutex is unlocked, and taking it from here works across the mapping.
    auto& m = const_cast<pthread_mutex_t&>(t.mutex);
    // Asserted rather than expected, because the unlock that follows is only valid if this call
    // took the mutex.
    ASSERT_EQ(pthread_mutex_trylock(&m), 0);
    EXPECT_EQ(pthread_mutex_unlock(&m), 0);
}

TEST(DeviceRegistrySlots, TakingAndGivingBackKeepsTheTable) {
    TestRegistryKey key;
    DeviceRegistry& r = key.registry();
    std::optional<SegmentView> view;
    // A free device's slot holds its own number; -1 stands both for a device in use and for a slot
    // beyond the device count.
    std::vector<int> expected(kRegistrySlots, -1);
    {
        DeviceRegistry::Lock lock = r.acquire(2);
        // The view can only be made now, since acquire() is what creates the segment. It stays
        // open to follow the same table through the later steps.
        view.emplace(key.value());
        expected[0] = 0;
        expected[1] = 1;
        EXPECT_EQ(view->table().free_count, 2);
        EXPECT_TRUE(view->table().initialised);
        EXPECT_EQ(slots_of(view->table(), kRegistrySlots), expected);
        EXPECT_EQ(lock.free_devices(), (std::vector<int>{0, 1}));
        // Taking shows in the free list at once, while the lock is still held.
        lock.take(0);
        EXPECT_EQ(lock.free_devices(), (std::vector<int>{1}));
    }
    expected[0] = -1;
    EXPECT_EQ(view->table().free_count, 1);
    EXPECT_EQ(slots_of(view->table(), kRegistrySlots), expected);
    EXPECT_EQ(r.held(), (std::vector<int>{0}));

    {
        // A second acquire with the same count must not fill the table anew: device 0 stays taken,
        // so taking device 1 brings the free count from 1 to 0.
        DeviceRegistry::Lock lock = r.acquire(2);
        lock.take(1);
    }
    EXPECT_EQ(view->table().free_count, 0);
    EXPECT_EQ(r.held(), (std::vector<int>{0, 1}));

    // Only a device this process holds can be given back. The repeat and the two numbers just
    // outside the slot range return false, and the free count of 1 below shows that they added
    // nothing.
    EXPECT_TRUE(r.give_back(0));
    EXPECT_FALSE(r.give_back(0));
    EXPECT_FALSE(r.give_back(-1));
    EXPECT_FALSE(r.give_back(kRegistrySlots));
    EXPECT_EQ(view->table().free_count, 1);
    EXPECT_EQ(view->table().slots[0], 0);
    // Device 1 is the only one still held, so the count goes from 1 to 2. The process stays
    // attached.
    r.give_back_all();
    EXPECT_EQ(view->table().free_count, 2);
    EXPECT_TRUE(r.held().empty());
    EXPECT_EQ(view->table().attach_count, 1);
}

TEST(DeviceRegistrySlots, AtMostThirtyTwoDevicesAreShared) {
    TestRegistryKey key;
    std::vector<int> all(kRegistrySlots);
    for (int i = 0; i < kRegistrySlots; ++i) all[i] = i;
    {
        // Forty devices are cut down to the 32 slots, numbered 0 to 31, so 32 is the first number
        // that cannot be taken. The segment does not grow for the rest.
        DeviceRegistry::Lock lock = key.registry().lock(40);
        EXPECT_EQ(lock.free_devices(), all);
        expect_runtime_error([&] { lock.take(32); }, "device 32 is not free");
    }
    SegmentView view(key.value());
    EXPECT_EQ(view.table().free_count, kRegistrySlots);
    EXPECT_EQ(slots_of(view.table(), kRegistrySlots), all);
    EXPECT_EQ(view.stat().shm_segsz, 184u);
}

TEST(DeviceRegistryAttach, OncePerProcessAndTheLastDetachRemovesTheSegment) {
    TestRegistryKey key;
    DeviceRegistry& r = key.registry();
    EXPECT_FALSE(r.attached());
    r.attach();
    r.attach();
    { DeviceRegistry::Lock lock = r.acquire(1); }
    { DeviceRegistry::Lock lock = r.acquire(1); }
    EXPECT_TRUE(r.attached());
    {
        SegmentView view(key.value());
        // Two attaches and two acquires count once, and the test's own view of the segment is not
        // counted.
        EXPECT_EQ(view.table().attach_count, 1);
    }
    {
        DeviceRegistry::Lock lock = r.acquire(1);
        lock.take(0);
    }
    // Detaching while device 0 is held also empties the list of held devices.
    r.detach();
    EXPECT_FALSE(r.attached());
    EXPECT_TRUE(r.held().empty());
    EXPECT_FALSE(segment_exists(key.value()));
    r.detach();  // not attached: nothing to do

    // A later attach starts from a new segment.
    { DeviceRegistry::Lock lock = r.acquire(1); }
    SegmentView view(key.value());
    EXPECT_EQ(view.table().attach_count, 1);
    // Device 0 was held at the detach, yet it is free here: nothing carries over from the old
    // table.
    EXPECT_EQ(view.table().free_count, 1);
}

TEST(DeviceRegistryErrors, RejectsMisuseAndLeavesNothingHalfDone) {
    TestRegistryKey key;
    DeviceRegistry& r = key.registry();
    // A bad count is refused before anything is attached, so no segment is left behind by the
    // failed calls.
    for (int count : {0, -3}) {
        expect_runtime_error([&] { r.lock(count); }, "can't find gpu.");
        expect_runtime_error([&] { r.acquire(count); }, "can't find gpu.");
    }
    EXPECT_FALSE(r.attached());
    EXPECT_FALSE(segment_exists(key.value()));

    {
        DeviceRegistry::Lock lock = r.acquire(2);
        lock.take(1);
        expect_runtime_error([&] { lock.take(1); }, "device 1 is not free");
        // With two devices the numbers are 0 and 1, so 2 is just past the end, though it is a
        // valid slot index.
        expect_runtime_error([&] { lock.take(2); }, "device 2 is not free");
        expect_runtime_error([&] { lock.take(-1); }, "device -1 is not free");
        // Waiting for itself would never end.
        const std::string self = "device registry is already locked by this thread";
        expect_runtime_error([&] { r.lock(2); }, self);
        expect_runtime_error([&] { r.give_back(1); }, self);
        expect_runtime_error([&] { r.detach(); }, self);
    }
    // The refused give_back() and detach() changed nothing: device 1 is still held and device 0 is
    // the one left free.
    EXPECT_EQ(r.held(), (std::vector<int>{1}));
    SegmentView view(key.value());
    EXPECT_EQ(view.table().free_count, 1);
}

// A holder that never lets go (hung, or dead holding a mutex that is not
// robust) must not keep the others waiting for ever.
TEST(DeviceRegistryErrors, GivesUpOnALockHeldTooLongAndSaysWhy) {
    TestRegistryKey key;
    key.registry().attach();
    SegmentView view(key.value());
    // The main thread starts its timed wait only after this flag is set; otherwise it could take
    // the mutex first and see no timeout.
    std::atomic<bool> locked{false};
    std::atomic<bool> done{false};
    std::thread holder([&] {
        pthread_mutex_lock(&view.table().mutex);
        locked.store(true);
        while (!done.load()) std::this_thread::yield();
        pthread_mutex_unlock(&view.table().mutex);
    });
    while (!locked.load()) std::this_thread::yield();
    const auto start = std::chrono::steady_clock::now();
    expect_runtime_error([&] { registry_table::lock(view.table(), std::chrono::milliseconds(50)); },
                         "device registry lock held elsewhere for over 50 ms; gave up waiting");
    // Only the lower bound is checked, as a loaded machine may wake the waiter late.
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(50));
    // Must come before the join, since the holder spins until it sees this. The holder also
    // unlocks the mutex itself, as the thread that locked it.
    done.store(true);
    holder.join();
    // Released, it is taken at once.
    registry_table::lock(view.table(), std::chrono::milliseconds(50));
    registry_table::unlock(view.table());
}

TEST(DeviceRegistryErrors, SegmentOfAnotherSizeIsRefused) {
    TestRegistryKey key;
    // IPC_EXCL makes the call fail if the key is already in use, so the segment is surely this
    // test's own. It has 100 bytes where the registry's has 184, and shmget refuses a request
    // larger than the existing segment.
    const int id = shmget(static_cast<key_t>(key.value()), 100, IPC_CREAT | IPC_EXCL | 0600);
    ASSERT_GE(id, 0);
    expect_runtime_error([&] { key.registry().attach(); }, "shared memory error:shmget");
    EXPECT_FALSE(key.registry().attached());
    shmid_ds ds{};
    ASSERT_EQ(shmctl(id, IPC_STAT, &ds), 0);
    // The refused attach left no mapping of the foreign segment.
    EXPECT_EQ(ds.shm_nattch, 0u);
}

// A table left by another program, or damaged, that says nothing trustworthy
// about its devices: every process that meets it is refused with one clear
// error (none of them reads it and goes on, none of them dies), and the table
// stays as it was. Put right, it serves again, its devices where they were.
TEST(DeviceRegistryErrors, DamagedTableIsRefusedAsUnusable) {
    struct Case {
        const char* name;
        std::function<void(DeviceUsageTable&)> damage;
    };
    const Case cases[] = {
        {"initialised flag 2", [](DeviceUsageTable& t) { t.initialised = 2; }},
        {"initialised flag 0xFF", [](DeviceUsageTable& t) { t.initialised = 0xFF; }},
        // A kind no mutex has (glibc's own field): the mutex refuses every try.
        {"mutex of no known kind", [](DeviceUsageTable& t) { t.mutex.__data.__kind = 0x7C; }},
    };
    const std::string unusable = "device registry lock is unusable";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestRegistryKey key;
        DeviceRegistry& r = key.registry();
        {
            // One device is held before the damage, so that the checks can tell an untouched table
            // from one that was reset.
            DeviceRegistry::Lock lock = r.acquire(2);
            lock.take(0);
        }
        SegmentView view(key.value());
        DeviceUsageTable& t = view.table();
        unsigned char sound[sizeof(DeviceUsageTable)];
        // Copied after the lock above is released, so the saved bytes include an unlocked mutex,
        // and copying them back repairs the mutex as well.
        std::memcpy(sound, &t, sizeof sound);
        c.damage(t);
        // Read after the damage, since the table must stay exactly as damaged. In the mutex case
        // this is still the sound value.
        const std::uint8_t flag = t.initialised;
        const std::vector<int> slots = slots_of(t, kRegistrySlots);

        expect_runtime_error([&] { r.lock(2); }, unusable);
        expect_runtime_error([&] { r.acquire(2); }, unusable);
        expect_runtime_error([&] { r.give_back(0); }, unusable);
        expect_runtime_error([&] { r.give_back_all(); }, unusable);
        // A process of its own checks the first attach, which this one has already done. It must
        // end up unattached, and the attach count of 1 below shows that it was not added.
        ChildProcess newcomer([&](const ChildProcess::Side&) {
            DeviceRegistry& mine = key.registry();
            const std::string text = thrown_text([&] { mine.attach(); });
            if (text != unusable) return "attach: " + text;
            return mine.attached() ? std::string("attached to a damaged table") : std::string();
        });
        const ChildProcess::Outcome out = newcomer.wait();
        EXPECT_EQ(out.exit_code, 0) << out.report;

        EXPECT_EQ(t.initialised, flag);
        EXPECT_EQ(t.free_count, 1);
        EXPECT_EQ(t.attach_count, 1);
        EXPECT_EQ(slots_of(t, kRegistrySlots), slots);
        EXPECT_EQ(r.held(), (std::vector<int>{0}));

        std::memcpy(&t, sound, sizeof sound);
        // The temporary lock is gone by the end of this statement; held any longer, it would make
        // the give_back() below fail as already locked by this thread.
        EXPECT_EQ(r.lock(2).free_devices(), (std::vector<int>{1}));
        EXPECT_TRUE(r.give_back(0));
        EXPECT_EQ(t.free_count, 2);
    }
}

// Four threads compete for two devices, so some have to wait for others. Each marks its device in
// an array kept apart from the registry, which exposes a double grant even if the table looks
// consistent.
TEST(DeviceRegistryThreads, ThreadsOfOneProcessNeverShareADevice) {
    TestRegistryKey key;
    DeviceRegistry& r = key.registry();
    constexpr int kDevices = 2;
    constexpr int kThreads = 4;
    constexpr int kRounds = 300;
    std::atomic<int> owner[kDevices] = {};
    std::atomic<int> clashes{0};
    std::vector<std::thread> threads;
    // Threads are numbered from 1 because 0 in owner means that nobody uses the device.
    for (int t = 1; t <= kThreads; ++t) {
        threads.emplace_back([&, t] {
            for (int round = 0; round < kRounds; ++round) {
                int device;
                {
                    DeviceRegistry::Lock lock = r.acquire(kDevices);
                    device = lock.free_devices().front();
                    // Choosing and taking happen under one lock; between two separate locks
                    // another thread could take the same device.
                    lock.take(device);
                }
                int none = 0;
                // The swap succeeds only from 0. If thread 3 is given a device that still carries
                // thread 1's mark, it fails and counts a clash.
                if (!owner[device].compare_exchange_strong(none, t)) ++clashes;
                std::this_thread::yield();
                // The mark is cleared before the device goes back. In the other order the next
                // thread could be granted the device, still find the old mark and report a false
                // clash.
                owner[device].store(0);
                if (!r.give_back(device)) ++clashes;
            }
        });
    }
    for (auto& th : threads) th.join();
    EXPECT_EQ(clashes.load(), 0);
    EXPECT_TRUE(r.held().empty());
    SegmentView view(key.value());
    EXPECT_EQ(view.table().free_count, kDevices);
    // The threads share their process's single attachment.
    EXPECT_EQ(view.table().attach_count, 1);
}

}  // namespace
