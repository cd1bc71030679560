// Processes sharing emulated GPUs through the device manager: the registry
// records exactly the emulated devices, a forked child takes devices of its
// own, and devices of processes that die, however they die, go to the
// processes waiting for them.
//
// Children are forked with the emulation and the test's registry key of the
// parent; every child is killed when its test ends, whatever the outcome.
#include "Core/QuantumMachine/GPUQVM/DeviceQPU.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "EmulatedDevices.h"
#include "support/ChildProcess.h"
#include "support/SharedMapping.h"

namespace {

using std::chrono::milliseconds;
using std::chrono::steady_clock;

// Monotonic nanoseconds, comparable between processes.
std::int64_t now_ns() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(steady_clock::now().time_since_epoch()).count();
}

double seconds_between(std::int64_t from_ns, std::int64_t to_ns) { return static_cast<double>(to_ns - from_ns) * 1e-9; }

// The default dispositions, so that a sanitizer's own handlers do not decide
// how a child dies.
void default_fatal_signals() {
    for (int s : {SIGSEGV, SIGTERM, SIGINT, SIGABRT, SIGFPE, SIGILL}) {
        struct sigaction action{};
        action.sa_handler = SIG_DFL;
        sigaction(s, &action, nullptr);
    }
}

std::vector<int> table_slots(const DeviceUsageTable& t) { return std::vector<int>(t.slots, t.slots + kRegistrySlots); }

// Slots with `prefix` first and -1 for every other slot.
std::vector<int> slots_starting(const std::vector<int>& prefix) {
    std::vector<int> slots(kRegistrySlots, -1);
    for (std::size_t i = 0; i < prefix.size(); ++i) slots[i] = prefix[i];
    return slots;
}

using DeviceRegistryOnEmulatedDevices = EmulatedGpuTest;

TEST_F(DeviceRegistryOnEmulatedDevices, RegistryRecordsExactlyTheEmulatedDevices) {
    struct Case {
        int devices;
        std::size_t qubits;  // every device offers 4 amplitudes
        std::vector<int> taken;
        int free_count;
    };
    // One process, emulations of different sizes one after another.
    const Case cases[] = {
        {2, 2, {-1, 1}, 1},       {3, 3, {-1, -1, 2}, 1}, {1, 2, {-1}, 0},
        {4, 1, {-1, 1, 2, 3}, 3}, {2, 3, {-1, -1}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("devices " + std::to_string(c.devices) + ", qubits " + std::to_string(c.qubits));
        emulate(std::vector<std::size_t>(static_cast<std::size_t>(c.devices), 4));
        std::optional<SegmentView> view;
        {
            DeviceQPU qpu;
            qpu.init_state(c.qubits, {});
            view.emplace(registry().key());
            EXPECT_TRUE(view->table().initialised);
            EXPECT_EQ(view->table().free_count, c.free_count);
            EXPECT_EQ(table_slots(view->table()), slots_starting(c.taken));
        }
        std::vector<int> all;
        for (int i = 0; i < c.devices; ++i) all.push_back(i);
        EXPECT_EQ(view->table().free_count, c.devices);
        EXPECT_EQ(table_slots(view->table()), slots_starting(all));
    }
}

// What the processes of the fork test say about the devices they were given.
struct ForkDevices {
    std::atomic<int> child{-1};
    std::atomic<int> third{-1};
};

// A process forked while it holds a device holds nothing in the registry: the
// child's state goes on a device the registry gives it, whether through a new
// manager or by reloading the manager it inherited; when the child lets go of
// its copy of the parent's manager, nothing of the parent's goes back; once the
// parent lets go, a third process gets the parent's device, never the child's;
// and however the child ends, it returns its own device only.
TEST_F(DeviceRegistryOnEmulatedDevices, ForkedChildTakesItsOwnDeviceThroughTheRegistry) {
    struct Case {
        const char* name;
        bool reload_inherited;  // else a new manager
        int end_signal;         // 0: the child leaves by exit()
    };
    const Case cases[] = {
        {"new manager, exit", false, 0},
        {"inherited manager reloaded, SIGTERM", true, SIGTERM},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        emulate({4096, 4096});  // either device holds any state here
        const std::uint32_t key = registry().key();
        auto devices = make_shared_mapping<ForkDevices>();
        auto parent = std::make_unique<DeviceQPU>();
        parent->init_state(1, {});
        ASSERT_EQ(parent->slices().front().device_id, 0);

        ChildProcess child([&](const ChildProcess::Side& side) -> std::string {
            default_fatal_signals();
            std::unique_ptr<DeviceQPU> own;
            if (c.reload_inherited) {
                parent->init_state(1, {});
                own = std::move(parent);
            } else {
                own = std::make_unique<DeviceQPU>();
                own->init_state(1, {});
                parent.reset();
            }
            devices->child.store(own->slices().front().device_id);
            side.signal_parent();
            side.wait_parent();
            if (c.end_signal == 0) std::exit(0);
            return "not killed";
        });
        ASSERT_TRUE(child.wait_signal());
        EXPECT_EQ(devices->child.load(), 1) << "the child is on its parent's device";
        {
            SegmentView view(key);
            EXPECT_EQ(table_slots(view.table()), slots_starting({-1, -1}));
            EXPECT_EQ(view.table().free_count, 0);
        }

        parent.reset();
        {
            SegmentView view(key);
            EXPECT_EQ(table_slots(view.table()), slots_starting({0, -1}));
        }
        ChildProcess third([&](const ChildProcess::Side& side) {
            DeviceQPU qpu;
            qpu.init_state(1, {});
            devices->third.store(qpu.slices().front().device_id);
            side.signal_parent();
            side.wait_parent();
            return std::string();
        });
        ASSERT_TRUE(third.wait_signal(std::chrono::seconds(10))) << "the third process got no device";
        EXPECT_NE(devices->third.load(), devices->child.load()) << "two processes on one device";
        EXPECT_EQ(devices->third.load(), 0);

        if (c.end_signal == 0) {
            child.release();
        } else {
            child.kill(c.end_signal);
        }
        const ChildProcess::Outcome out = child.wait(std::chrono::seconds(10));
        EXPECT_EQ(out.signal, c.end_signal) << out.report;
        EXPECT_EQ(out.exit_code, c.end_signal == 0 ? 0 : -1) << out.report;
        {
            SegmentView view(key);
            EXPECT_EQ(table_slots(view.table()), slots_starting({-1, 1})) << "the child gave back another's device";
        }
        third.release();
        EXPECT_EQ(third.wait().exit_code, 0);
    }
}

// A thread forks while it holds the registry's Lock (between an
// allocation's look at the free devices and its choice, say): the child's
// states take devices of their own once the parent lets go of the table.
TEST_F(DeviceRegistryOnEmulatedDevices, ChildOfALockHolderRunsStatesOfItsOwn) {
#if defined(__SANITIZE_THREAD__)
    // ThreadSanitizer keeps the forking thread's record of holding the use
    // lock, which the child renews in place: its deadlock detector then takes
    // the child's first lock for a second one by the same thread.
    GTEST_SKIP() << "ThreadSanitizer cannot follow a lock renewed in a forked child";
#endif
    emulate({4, 4});
    std::optional<DeviceRegistry::Lock> held(registry().acquire(2));
    ChildProcess child([&](const ChildProcess::Side&) {
        held.reset();
        DeviceQPU qpu;
        qpu.init_state(2, {});
        return qpu.slices().size() == 1 ? std::string() : std::string("the state is not on one device");
    });
    held.reset();
    const ChildProcess::Outcome out = child.wait(std::chrono::seconds(30));
    EXPECT_FALSE(out.timed_out) << "the child's state never got a device";
    EXPECT_TRUE(out.exited && out.exit_code == 0) << out.report;
}

struct Timestamps {
    std::atomic<std::int64_t> killed{0};
    std::atomic<std::int64_t> granted{0};
};

TEST_F(DeviceRegistryOnEmulatedDevices, LoneWaiterGetsTheDevicesOfAPeerKilledOutright) {
    emulate({4, 4});
    auto times = make_shared_mapping<Timestamps>();
    ChildProcess peer([&](const ChildProcess::Side& side) {
        DeviceQPU qpu;
        qpu.init_state(3, {});  // both devices
        side.signal_parent();
        side.wait_parent();
        return std::string("not killed");
    });
    ASSERT_TRUE(peer.wait_signal());

    ChildProcess waiter([&](const ChildProcess::Side& side) {
        side.signal_parent();
        DeviceQPU qpu;
        qpu.init_state(3, {});
        times->granted.store(now_ns());
        return qpu.slices().size() == 2 ? std::string() : std::string("not on both devices");
    });
    ASSERT_TRUE(waiter.wait_signal());
    std::this_thread::sleep_for(milliseconds(200));
    EXPECT_EQ(times->granted.load(), 0) << "granted devices that a live process holds";

    times->killed.store(now_ns());
    peer.kill(SIGKILL);
    EXPECT_EQ(peer.wait().signal, SIGKILL);
    const ChildProcess::Outcome out = waiter.wait(std::chrono::seconds(10));
    ASSERT_FALSE(out.timed_out) << "the waiter still waited 10 s after its peer died";
    EXPECT_EQ(out.exit_code, 0) << out.report;
    // Within about a second; generous for a loaded machine under a sanitizer.
    EXPECT_LT(seconds_between(times->killed.load(), times->granted.load()), 2.0);
}

// What the members of a crowd write and the test reads.
constexpr int kMaxMembers = 256;
constexpr int kCrowdDevices = 2;

struct Crowd {
    std::atomic<int> owner[kCrowdDevices];                // member using each device, 0 for none
    std::atomic<bool> dying[kMaxMembers + 1];             // set before the member is signalled
    std::atomic<std::int64_t> waiting_since[kMaxMembers + 1];  // 0 while not waiting
    std::atomic<int> grants{0};
    std::atomic<int> clashes{0};
};

// Records that member `id` uses `device`. Its previous user must be gone or
// being killed: a device the registry gives back from a dying process's
// handler may be granted again before that process has quite ended.
void claim(Crowd& crowd, int device, int id) {
    int seen = 0;
    while (!crowd.owner[device].compare_exchange_strong(seen, id)) {
        if (seen == 0 || crowd.dying[seen].load()) continue;
        ++crowd.clashes;
        return;
    }
}

// A member: takes a device, uses it a few milliseconds, gives it back, and
// again, until it is killed.
std::string crowd_member(Crowd& crowd, int id) {
    default_fatal_signals();
    std::mt19937 rng(static_cast<unsigned>(id));
    std::uniform_int_distribution<int> hold_ms(1, 10);
    for (;;) {
        crowd.waiting_since[id].store(now_ns());
        DeviceQPU qpu;
        qpu.init_state(1, {});  // fits on either device
        crowd.waiting_since[id].store(0);
        const int device = qpu.slices().front().device_id;
        claim(crowd, device, id);
        ++crowd.grants;
        std::this_thread::sleep_for(milliseconds(hold_ms(rng)));
        int mine = id;
        crowd.owner[device].compare_exchange_strong(mine, 0);
    }
}

TEST_F(DeviceRegistryOnEmulatedDevices, HoldersKilledAtRandomNeverStrandADeviceOrShareOne) {
    emulate({4, 4});
    constexpr int kMembers = 6;
    constexpr auto kRun = std::chrono::seconds(3);
    // Processes waiting this long without a break while a device has had no
    // live user as long fail the run: a free device is granted in moments.
    constexpr double kStuckSeconds = 1.5;
    const int kSignals[] = {SIGKILL, SIGSEGV, SIGTERM};

    auto crowd = make_shared_mapping<Crowd>();
    // A live process registered throughout, so that nobody ever attaches
    // alone (which resets the table) and only the owners can tell the dead.
    registry().attach();
    struct Member {
        int id;
        std::unique_ptr<ChildProcess> process;
    };
    std::vector<Member> members;
    int next_id = 1;
    const auto spawn = [&] {
        const int id = next_id++;
        members.push_back({id, std::make_unique<ChildProcess>([&crowd, id](const ChildProcess::Side&) {
                               return crowd_member(*crowd, id);
                           })});
    };
    for (int i = 0; i < kMembers; ++i) spawn();

    std::mt19937 rng(20261213);
    std::uniform_int_distribution<int> pause_ms(20, 120);
    std::vector<std::string> failures;
    std::int64_t free_since[kCrowdDevices] = {};
    std::int64_t waited_since = 0;  // some member has been waiting since
    int kills = 0;
    const auto end = steady_clock::now() + kRun;
    auto next_kill = steady_clock::now() + milliseconds(pause_ms(rng));
    while (steady_clock::now() < end && failures.empty() && next_id <= kMaxMembers) {
        // Nobody may wait long while a device has long had no live user.
        const std::int64_t now = now_ns();
        bool long_free = false;
        for (int d = 0; d < kCrowdDevices; ++d) {
            const int o = crowd->owner[d].load();
            if (o == 0 || crowd->dying[o].load()) {
                if (free_since[d] == 0) free_since[d] = now;
                long_free = long_free || seconds_between(free_since[d], now) > kStuckSeconds;
            } else {
                free_since[d] = 0;
            }
        }
        bool waiting = false;
        for (const Member& m : members) waiting = waiting || crowd->waiting_since[m.id].load() != 0;
        if (!waiting) {
            waited_since = 0;
        } else if (waited_since == 0) {
            waited_since = now;
        }
        if (long_free && waiting && seconds_between(waited_since, now) > kStuckSeconds) {
            failures.push_back("processes waited 1.5 s with a device free");
        }
        if (steady_clock::now() >= next_kill) {
            const std::size_t victim = std::uniform_int_distribution<std::size_t>(0, members.size() - 1)(rng);
            const int signal = kSignals[std::uniform_int_distribution<int>(0, 2)(rng)];
            Member m = std::move(members[victim]);
            members.erase(members.begin() + static_cast<std::ptrdiff_t>(victim));
            crowd->dying[m.id].store(true);
            m.process->kill(signal);
            const ChildProcess::Outcome out = m.process->wait(std::chrono::seconds(10));
            if (out.timed_out || out.signal != signal) {
                failures.push_back("member " + std::to_string(m.id) + " did not die of signal " +
                                   std::to_string(signal) + ": exit " + std::to_string(out.exit_code) + ", signal " +
                                   std::to_string(out.signal) + ", " + out.report);
            }
            ++kills;
            spawn();
            next_kill = steady_clock::now() + milliseconds(pause_ms(rng));
        }
        std::this_thread::sleep_for(milliseconds(2));
    }
    for (Member& m : members) {
        crowd->dying[m.id].store(true);
        m.process->kill(SIGKILL);
        const ChildProcess::Outcome out = m.process->wait(std::chrono::seconds(10));
        if (out.signal != SIGKILL) failures.push_back("member " + std::to_string(m.id) + " ended early: " + out.report);
    }
    members.clear();
    for (const std::string& f : failures) ADD_FAILURE() << f;
    EXPECT_EQ(crowd->clashes.load(), 0) << "a device was used by two live processes";
    EXPECT_GE(kills, 10);
    EXPECT_GE(crowd->grants.load(), 20);

    // Nothing stranded: a newcomer gets both devices at once.
    ChildProcess newcomer([&](const ChildProcess::Side&) {
        DeviceQPU qpu;
        qpu.init_state(3, {});
        return qpu.slices().size() == 2 ? std::string() : std::string("not on both devices");
    });
    const ChildProcess::Outcome out = newcomer.wait(std::chrono::seconds(10));
    EXPECT_FALSE(out.timed_out) << "devices left stranded";
    EXPECT_EQ(out.exit_code, 0) << out.report;
}

}  // namespace
