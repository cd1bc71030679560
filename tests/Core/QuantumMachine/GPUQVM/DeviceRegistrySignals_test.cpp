// Fatal signals and the device registry: a process ended by a signal shows it
// in its exit status and its devices return; handlers the host had are kept,
// a host that lives on after its own handler keeps its devices, and a child
// forked while another thread is inside the handler uses the registry as any
// process does.
//
// Each case runs in a forked child that first sets the dispositions it needs
// (the default ones, so that a sanitizer's own handlers do not decide the
// outcome), then attaches. The test maps the segment itself to read the table
// after the child is gone.
#include "Core/QuantumMachine/GPUQVM/DeviceRegistry.h"

#include <gtest/gtest.h>
#include <pthread.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/syscall.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "support/ChildProcess.h"
#include "support/SharedMapping.h"
#include "RegistryTestKey.h"

namespace {

enum class Trigger { fault, abort_call, raise_call, parent_kill };

struct FatalCase {
    int signal;
    Trigger trigger;
    const char* name;
};

// Without SA_RESTART, which signal() would add: ThreadSanitizer holds such a
// signal back until the blocking read it interrupts returns.
void set_handler(int signal, void (*handler)(int)) {
    struct sigaction action{};
    action.sa_handler = handler;
    sigaction(signal, &action, nullptr);
}

void set_default(int signal) { set_handler(signal, SIG_DFL); }

[[noreturn]] void trigger(const FatalCase& c, const ChildProcess::Side& side) {
    switch (c.trigger) {
    case Trigger::fault: {
        // A page the process may read but not write: a real fault, which no
        // sanitizer turns into a report of its own first.
        void* page = mmap(nullptr, 4096, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (page != MAP_FAILED) *static_cast<volatile int*>(page) = 1;
        break;
    }
    case Trigger::abort_call:
        std::abort();
    case Trigger::raise_call:
        raise(c.signal);
        break;
    case Trigger::parent_kill:
        side.wait_parent();
        break;
    }
    _exit(3);  // the signal did not end the process
}

TEST(DeviceRegistrySignals, FatalSignalShowsInTheExitStatusAndTheDeviceReturns) {
    const FatalCase cases[] = {
        {SIGSEGV, Trigger::fault, "SIGSEGV from a write to a read-only page"},
        {SIGTERM, Trigger::parent_kill, "SIGTERM from another process"},
        {SIGINT, Trigger::parent_kill, "SIGINT without a host handler"},
        {SIGABRT, Trigger::abort_call, "SIGABRT from abort()"},
        {SIGFPE, Trigger::raise_call, "SIGFPE raised"},
        {SIGILL, Trigger::raise_call, "SIGILL raised"},
    };
    for (const FatalCase& c : cases) {
        SCOPED_TRACE(c.name);
        TestRegistryKey key;
        std::optional<SegmentView> view;
        ChildProcess child([&](const ChildProcess::Side& side) -> std::string {
            for (int s : {SIGSEGV, SIGTERM, SIGINT, SIGABRT, SIGFPE, SIGILL}) set_default(s);
            {
                DeviceRegistry::Lock lock = key.registry().acquire(2);
                lock.take(1);
            }
            side.signal_parent();
            side.wait_parent();  // until the test has mapped the segment
            trigger(c, side);
        });
        ASSERT_TRUE(child.wait_signal());
        view.emplace(key.value());
        EXPECT_EQ(view->table().slots[1], -1);
        child.release();
        if (c.trigger == Trigger::parent_kill) child.kill(c.signal);
        const ChildProcess::Outcome out = child.wait();
        EXPECT_FALSE(out.timed_out);
        EXPECT_EQ(out.signal, c.signal) << "exit code " << out.exit_code << " " << out.report;
        // Its device is free again, and as the last process it removed the segment.
        EXPECT_EQ(view->table().slots[1], 1);
        EXPECT_EQ(view->table().free_count, 2);
        EXPECT_EQ(view->table().attach_count, 0);
        EXPECT_TRUE(view->marked_for_removal());
    }
}

volatile sig_atomic_t g_host_saw_signal = 0;
void host_handler(int) { g_host_saw_signal = 1; }

// A host that handles SIGTERM itself and lives on (a server reloading, say)
// still uses its device: nobody else may get it until the process ends.
TEST(DeviceRegistrySignals, HostHandlerThatKeepsTheProcessAliveKeepsItsDevices) {
    TestRegistryKey key;
    ChildProcess host([&](const ChildProcess::Side& side) -> std::string {
        set_handler(SIGTERM, host_handler);
        {
            DeviceRegistry::Lock lock = key.registry().acquire(1);
            lock.take(0);
        }
        side.signal_parent();
        for (int i = 0; i < 10000 && g_host_saw_signal == 0; ++i) usleep(1000);
        if (g_host_saw_signal == 0) return "SIGTERM never reached the host's handler";
        if (key.registry().held() != std::vector<int>{0}) return "the device was taken away";
        side.signal_parent();
        side.wait_parent();
        return "";  // ends through _exit, giving nothing back
    });
    ASSERT_TRUE(host.wait_signal());
    SegmentView view(key.value());
    // Sent while the child sleeps: ThreadSanitizer may otherwise hold it back.
    ASSERT_TRUE(host.wait_asleep());
    host.kill(SIGTERM);
    ASSERT_TRUE(host.wait_signal()) << host.wait().report;
    EXPECT_EQ(view.table().slots[0], -1);
    EXPECT_EQ(view.table().free_count, 0);
    EXPECT_EQ(view.table().attach_count, 1);

    // Another process waits for the device, and gets it only once the host is gone.
    ChildProcess waiter([&](const ChildProcess::Side& side) {
        DeviceRegistry::Lock lock = key.registry().acquire(1);
        lock.take(0);
        side.signal_parent();
        return std::string();
    });
    EXPECT_FALSE(waiter.wait_signal(std::chrono::milliseconds(300)));
    EXPECT_EQ(view.table().slots[0], -1);
    host.release();
    const ChildProcess::Outcome out = host.wait();
    EXPECT_TRUE(out.exited && out.exit_code == 0) << out.report << " signal " << out.signal;
    EXPECT_TRUE(waiter.wait_signal(std::chrono::seconds(10)));
    EXPECT_EQ(waiter.wait(std::chrono::seconds(10)).exit_code, 0);
}

// A host handler that ends the process itself, without giving anything back:
// the device returns to the next process that waits for it.
void exiting_handler(int) { _exit(42); }

TEST(DeviceRegistrySignals, HostHandlerThatEndsTheProcessLeavesNoDeviceBehind) {
    TestRegistryKey key;
    key.registry().attach();  // another live process throughout
    ChildProcess host([&](const ChildProcess::Side& side) -> std::string {
        set_handler(SIGTERM, exiting_handler);
        {
            DeviceRegistry::Lock lock = key.registry().acquire(1);
            lock.take(0);
        }
        side.signal_parent();
        side.wait_parent();
        return "not signalled";
    });
    ASSERT_TRUE(host.wait_signal());
    ASSERT_TRUE(host.wait_asleep());
    host.kill(SIGTERM);
    const ChildProcess::Outcome out = host.wait();
    EXPECT_TRUE(out.exited);
    EXPECT_EQ(out.exit_code, 42) << out.report;
    SegmentView view(key.value());
    EXPECT_EQ(view.table().slots[0], -1);  // nothing ran to give it back
    DeviceRegistry::Lock lock = key.registry().acquire(1);
    EXPECT_EQ(lock.free_devices(), std::vector<int>{0});
}

void interrupt_handler(int) {}

TEST(DeviceRegistrySignals, AttachingKeepsTheHostsHandlersAndIgnoredSignals) {
    TestRegistryKey key;
    ChildProcess child([&](const ChildProcess::Side&) {
        set_handler(SIGINT, interrupt_handler);
        set_handler(SIGABRT, interrupt_handler);
        set_handler(SIGTERM, SIG_IGN);
        set_default(SIGSEGV);
        key.registry().attach();
        struct sigaction now{};
        std::string report;
        sigaction(SIGINT, nullptr, &now);
        if (now.sa_handler != interrupt_handler) report += "SIGINT handler replaced; ";
        sigaction(SIGABRT, nullptr, &now);
        if (now.sa_handler != interrupt_handler) report += "SIGABRT handler replaced; ";
        sigaction(SIGTERM, nullptr, &now);
        if (now.sa_handler != SIG_IGN) report += "ignored SIGTERM taken over; ";
        sigaction(SIGSEGV, nullptr, &now);
        if ((now.sa_flags & SA_SIGINFO) == 0) report += "no SIGSEGV handler; ";
        // Still the host's: SIGINT reaches its handler and the process lives on.
        raise(SIGINT);
        key.registry().detach();
        return report;
    });
    const ChildProcess::Outcome out = child.wait();
    EXPECT_TRUE(out.exited && out.exit_code == 0) << out.report << " signal " << out.signal;
}

// Whether thread `tid` of this process sleeps in nanosleep, as the registry's
// handler does while it waits for a table lock that another thread holds.
bool sleeps_in_nanosleep(pid_t tid) {
    std::ifstream in("/proc/self/task/" + std::to_string(tid) + "/syscall");
    long number = -1;
    if (!(in >> number)) return false;  // "running"
#ifdef SYS_nanosleep
    if (number == SYS_nanosleep) return true;
#endif
    return number == SYS_clock_nanosleep;
}

// A process whose thread is inside the handler (waiting for the table's lock,
// which its main thread holds) forks. The grandchild is not inside any handler:
// its first attach must not wait for the parent's thread to leave it.
TEST(DeviceRegistrySignals, ChildForkedWhileAnotherThreadIsInTheHandlerAttaches) {
#if defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "ThreadSanitizer cannot follow a lock renewed in a forked child";
#endif
    struct Shared {
        std::atomic<bool> forked{false};
        std::atomic<pid_t> grandchild{0};
        std::atomic<bool> grandchild_done{false};
    };
    const auto shared = make_shared_mapping<Shared>();
    TestRegistryKey key;
    ChildProcess parent([&](const ChildProcess::Side&) -> std::string {
        set_default(SIGTERM);
        std::optional<DeviceRegistry::Lock> held(key.registry().acquire(1));
        std::atomic<pid_t> handler_tid{0};
        std::thread receiver([&] {
            handler_tid.store(static_cast<pid_t>(syscall(SYS_gettid)));
            raise(SIGTERM);  // runs the handler on this thread, which waits for the table
            for (;;) pause();
        });
        while (handler_tid.load() == 0) std::this_thread::yield();
        // Inside within moments, and there for up to seconds: seen waiting in
        // nanosleep, or given a fifth of a second to get there.
        for (int i = 0; i < 2000 && !sleeps_in_nanosleep(handler_tid.load()); ++i) usleep(100);
        shared->forked.store(true);
        ChildProcess grandchild([&](const ChildProcess::Side&) {
            shared->grandchild.store(getpid());
            DeviceRegistry& mine = key.registry();
            {
                DeviceRegistry::Lock lock = mine.acquire(1);
                lock.take(0);
            }
            mine.detach();
            shared->grandchild_done.store(true);
            return std::string();
        });
        // Letting go of the table lets the handler end this process.
        held.reset();
        receiver.join();
        return "the handler did not end the process";
    });
    // The grandchild may outlive its parent, holding the parent's end of the
    // report pipe: its word first, far beyond its moments of work, and a
    // grandchild that never gives it is killed before the parent is read.
    for (int i = 0; i < 30000 && !shared->grandchild_done.load(); ++i) usleep(1000);
    const bool done = shared->grandchild_done.load();
    if (const pid_t stuck = shared->grandchild.load(); !done && stuck > 0) kill(stuck, SIGKILL);
    const ChildProcess::Outcome out = parent.wait(std::chrono::seconds(60));
    EXPECT_EQ(out.signal, SIGTERM) << out.report;
    ASSERT_TRUE(shared->forked.load()) << out.report;
    EXPECT_TRUE(done) << "the child forked beside the handler never got a device";
}

}  // namespace
