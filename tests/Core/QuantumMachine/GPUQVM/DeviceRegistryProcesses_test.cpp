// The device registry between real processes: many processes taking and
// giving back devices, a lock and device holder killed outright, a table left
// behind by dead processes, forked children, and processes that exit without
// detaching.
#include "Core/QuantumMachine/GPUQVM/DeviceRegistry.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "support/ChildProcess.h"
#include "support/SharedMapping.h"
#include "RegistryTestKey.h"

namespace {

using std::chrono::steady_clock;

std::string check(bool ok, const std::string& what) { return ok ? "" : what + "; "; }

// Who holds each device, seen by all processes: written outside the registry,
// so a device given to two processes at once shows as a failed exchange.
struct Ledger {
    std::atomic<int> owner[kRegistrySlots];
    std::atomic<int> clashes;
};

std::shared_ptr<Ledger> shared_ledger() {
    auto ledger = make_shared_mapping<Ledger>();
    for (auto& o : ledger->owner) o.store(0);
    ledger->clashes.store(0);
    return ledger;
}

// A child's body: takes `devices` of `count`, tells the parent, and waits to be killed.
std::function<std::string(const ChildProcess::Side&)> holder(const TestRegistryKey& key,
                                                              int count, std::vector<int> devices) {
    return [&key, count, devices](const ChildProcess::Side& side) {
        {
            DeviceRegistry::Lock lock = key.registry().acquire(count);
            for (int d : devices) lock.take(d);
        }
        side.signal_parent();
        side.wait_parent();
        return std::string("not killed");
    };
}

TEST(DeviceRegistryProcesses, EightProcessesNeverHoldOneDeviceTwice) {
    TestRegistryKey key;
    constexpr int kProcesses = 8;
    constexpr int kDevices = 3;
    constexpr int kRounds = 150;
    auto ledger = shared_ledger();

    std::vector<std::unique_ptr<ChildProcess>> children;
    for (int c = 0; c < kProcesses; ++c) {
        children.push_back(std::make_unique<ChildProcess>([&, c](const ChildProcess::Side& side) {
            DeviceRegistry& r = key.registry();
            r.attach();
            side.signal_parent();
            if (!side.wait_parent()) return std::string("parent gone");
            const int me = getpid();
            for (int round = 0; round < kRounds; ++round) {
                std::vector<int> mine;
                {
                    DeviceRegistry::Lock lock = r.acquire(kDevices);
                    // Every other round, take all free devices up to two.
                    for (int d : lock.free_devices()) {
                        lock.take(d);
                        mine.push_back(d);
                        if ((round + c) % 2 == 0 || mine.size() == 2) break;
                    }
                }
                for (int d : mine) {
                    int none = 0;
                    if (!ledger->owner[d].compare_exchange_strong(none, me)) ++ledger->clashes;
                }
                std::this_thread::sleep_for(std::chrono::microseconds(20));
                for (int d : mine) ledger->owner[d].store(0);
                if (round % 3 == 0) {
                    r.give_back_all();
                } else {
                    for (int d : mine) {
                        if (!r.give_back(d)) ++ledger->clashes;
                    }
                }
            }
            const std::string held = r.held().empty() ? "" : "devices still held; ";
            r.detach();
            return held;
        }));
    }
    for (auto& child : children) ASSERT_TRUE(child->wait_signal());
    // Mapped by the test, not registered: the table stays readable after the
    // last process detaches, which marks the segment for removal.
    SegmentView view(key.value());
    EXPECT_EQ(view.table().attach_count, kProcesses);
    for (auto& child : children) child->release();
    for (auto& child : children) {
        const ChildProcess::Outcome out = child->wait();
        EXPECT_FALSE(out.timed_out);
        EXPECT_TRUE(out.exited && out.exit_code == 0) << out.report << " signal " << out.signal;
    }
    EXPECT_EQ(ledger->clashes.load(), 0);
    const DeviceUsageTable& t = view.table();
    EXPECT_EQ(t.free_count, kDevices);
    EXPECT_EQ(t.attach_count, 0);
    for (int i = 0; i < kRegistrySlots; ++i) EXPECT_EQ(t.slots[i], i < kDevices ? i : -1) << i;
    EXPECT_TRUE(view.marked_for_removal());
    EXPECT_FALSE(segment_exists(key.value()));
}

TEST(DeviceRegistryProcesses, HolderKilledOutrightBlocksNobodyAndLeavesNoDevice) {
    TestRegistryKey key;
    DeviceRegistry& r = key.registry();
    r.attach();

    ChildProcess holder([&](const ChildProcess::Side& side) {
        DeviceRegistry::Lock lock = key.registry().acquire(2);
        lock.take(0);
        side.signal_parent();
        side.wait_parent();  // killed here, the lock still held
        return std::string("not killed");
    });
    ASSERT_TRUE(holder.wait_signal());
    holder.kill(SIGKILL);
    EXPECT_EQ(holder.wait().signal, SIGKILL);

    // Another live process is registered (this one), yet the dead holder's
    // device is known to be free: nobody holds its owner lock.
    const auto next_process = [&] {
        return std::make_unique<ChildProcess>([&](const ChildProcess::Side&) {
            const auto start = steady_clock::now();
            DeviceRegistry::Lock lock = key.registry().acquire(2);
            const auto waited = steady_clock::now() - start;
            std::string report = check(waited < std::chrono::seconds(5), "waited too long");
            report += check(lock.free_devices() == std::vector<int>{0, 1}, "devices not reclaimed");
            lock.take(1);
            return report;  // leaves through _exit, giving nothing back
        });
    };
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        const ChildProcess::Outcome out = next_process()->wait(std::chrono::seconds(60));
        EXPECT_FALSE(out.timed_out);
        EXPECT_EQ(out.exit_code, 0) << out.report;
    }
    SegmentView view(key.value());
    EXPECT_EQ(view.table().slots[1], -1);
    EXPECT_EQ(view.table().free_count, 1);
}

// Other programs may share the table without keeping owner records: devices
// one of them holds are not taken away while other processes are registered,
// only by a process that waits for one and finds itself alone.
TEST(DeviceRegistryProcesses, DevicesTakenWithoutOwnerRecordsStayWithTheirHolder) {
    TestRegistryKey key;
    DeviceRegistry& r = key.registry();
    { DeviceRegistry::Lock lock = r.lock(2); }
    // Forked before the test maps the table itself: a mapping inherited
    // would count as another process.
    ChildProcess last([&](const ChildProcess::Side& side) {
        DeviceRegistry& mine = key.registry();
        mine.attach();  // while this test is registered: no fresh table
        side.signal_parent();
        side.wait_parent();
        DeviceRegistry::Lock lock = mine.acquire(2);
        return check(lock.free_devices() == std::vector<int>{0, 1}, "devices not reclaimed");
    });
    ASSERT_TRUE(last.wait_signal());
    std::optional<SegmentView> view(key.value());
    ASSERT_EQ(pthread_mutex_lock(&view->table().mutex), 0);
    view->table().slots[0] = -1;
    view->table().slots[1] = -1;
    view->table().free_count = 0;
    pthread_mutex_unlock(&view->table().mutex);

    ChildProcess other([&](const ChildProcess::Side&) {
        DeviceRegistry::Lock lock = key.registry().lock(2);
        return check(lock.free_devices().empty(), "devices taken from their holder");
    });
    const ChildProcess::Outcome out = other.wait();
    EXPECT_EQ(out.exit_code, 0) << out.report;
    EXPECT_EQ(view->table().slots[0], -1);

    view.reset();
    r.detach();
    last.release();
    const ChildProcess::Outcome end = last.wait(std::chrono::seconds(60));
    EXPECT_FALSE(end.timed_out);
    EXPECT_EQ(end.exit_code, 0) << end.report;
}

TEST(DeviceRegistryProcesses, TableLeftByDeadProcessesIsResetOnAttach) {
    TestRegistryKey key;
    ChildProcess dead(holder(key, 2, {0, 1}));
    ASSERT_TRUE(dead.wait_signal());
    dead.kill(SIGKILL);
    dead.wait();
    {
        SegmentView view(key.value());
        EXPECT_EQ(view.table().attach_count, 1);
        EXPECT_EQ(view.table().free_count, 0);
    }
    DeviceRegistry& r = key.registry();
    r.attach();
    SegmentView view(key.value());
    EXPECT_EQ(view.table().attach_count, 1);
    EXPECT_FALSE(view.table().initialised);
    DeviceRegistry::Lock lock = r.lock(2);
    EXPECT_EQ(lock.free_devices(), (std::vector<int>{0, 1}));
}

TEST(DeviceRegistryProcesses, ForkedChildNeverGivesBackItsParentsDevices) {
    TestRegistryKey key;
    DeviceRegistry& r = key.registry();
    {
        DeviceRegistry::Lock lock = r.acquire(2);
        lock.take(0);
    }
    // The child inherits the mapping and the bookkeeping, but holds nothing.
    ChildProcess quiet([&](const ChildProcess::Side&) {
        DeviceRegistry& mine = key.registry();
        std::string report = check(!mine.attached(), "attached through the parent");
        report += check(mine.held().empty(), "holds the parent's devices");
        report += check(!mine.give_back(0), "gave back the parent's device");
        mine.give_back_all();
        mine.detach();
        return report;
    });
    ChildProcess::Outcome out = quiet.wait();
    EXPECT_EQ(out.exit_code, 0) << out.report;

    // A child that attaches itself and dies by a signal returns only its own.
    ChildProcess killed(holder(key, 2, {1}));
    ASSERT_TRUE(killed.wait_signal());
    killed.kill(SIGTERM);
    EXPECT_EQ(killed.wait().signal, SIGTERM);

    SegmentView view(key.value());
    EXPECT_EQ(view.table().slots[0], -1);
    EXPECT_EQ(view.table().slots[1], 1);
    EXPECT_EQ(view.table().free_count, 1);
    EXPECT_EQ(view.table().attach_count, 1);
    EXPECT_EQ(r.held(), (std::vector<int>{0}));
}

// A thread forks while it holds a Lock. The child's copy of that Lock holds
// nothing: it offers and takes no device, also once the child has detached
// and the inherited mapping is gone, and when the child lets go of it,
// nothing is released, so the child's own Lock, once the parent has let go of
// the table, works as any process's.
TEST(DeviceRegistryProcesses, ChildOfALockHolderLocksTheRegistryAsAnyProcess) {
#if defined(__SANITIZE_THREAD__)
    // ThreadSanitizer keeps the forking thread's record of holding the use
    // lock, which the child renews in place: its deadlock detector then takes
    // the child's first lock for a second one by the same thread.
    GTEST_SKIP() << "ThreadSanitizer cannot follow a lock renewed in a forked child";
#endif
    TestRegistryKey key;
    DeviceRegistry& r = key.registry();
    std::optional<DeviceRegistry::Lock> held(r.acquire(2));
    held->take(0);
    ChildProcess child([&](const ChildProcess::Side&) {
        DeviceRegistry& mine = key.registry();
        std::string report;
        for (const char* when : {"", " after detaching"}) {
            report += check(held->free_devices().empty(), std::string("the inherited lock offers devices") + when);
            try {
                held->take(1);
                report += std::string("the inherited lock took a device") + when + "; ";
            } catch (const std::runtime_error& e) {
                report += check(std::string(e.what()) == "device 1 is not free", std::string("refused with ") + e.what());
            }
            mine.detach();
        }
        held.reset();
        {
            DeviceRegistry::Lock lock = mine.acquire(2);
            report += check(lock.free_devices() == std::vector<int>{1}, "the parent's device is offered");
            lock.take(1);
        }
        report += check(mine.held() == std::vector<int>{1}, "holds another device than its own");
        mine.detach();
        return report;
    });
    held.reset();
    const ChildProcess::Outcome out = child.wait(std::chrono::seconds(30));
    EXPECT_FALSE(out.timed_out) << "the child never got its own lock";
    EXPECT_TRUE(out.exited && out.exit_code == 0) << out.report;
    EXPECT_EQ(r.held(), (std::vector<int>{0}));
    DeviceRegistry::Lock lock = r.acquire(2);
    EXPECT_EQ(lock.free_devices(), (std::vector<int>{1})) << "the child's device did not come back";
}

TEST(DeviceRegistryProcesses, ExitWithoutDetachGivesTheDevicesBack) {
    TestRegistryKey key;
    key.registry().attach();
    ChildProcess leaver([&](const ChildProcess::Side&) -> std::string {
        {
            DeviceRegistry::Lock lock = key.registry().acquire(1);
            lock.take(0);
        }
        std::exit(0);
    });
    const ChildProcess::Outcome out = leaver.wait();
    EXPECT_TRUE(out.exited && out.exit_code == 0) << out.report;
    SegmentView view(key.value());
    EXPECT_EQ(view.table().slots[0], 0);
    EXPECT_EQ(view.table().free_count, 1);
    EXPECT_EQ(view.table().attach_count, 1);
}

}  // namespace
