// Fatal signals and the device registry: a process ended by a signal shows it
// in its exit status and its devices return; handlers the host had are kept.
//
// Each case runs in a forked child that first sets the dispositions it needs
// (the default ones, so that a sanitizer's own handlers do not decide the
// outcome), then attaches. The test maps the segment itself to read the table
// after the child is gone.
#include "Core/QuantumMachine/GPUQVM/DeviceRegistry.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mman.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "support/ChildProcess.h"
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

void host_handler(int) { _exit(42); }

TEST(DeviceRegistrySignals, HostHandlerRunsAfterTheDevicesReturn) {
    TestRegistryKey key;
    ChildProcess child([&](const ChildProcess::Side& side) -> std::string {
        set_handler(SIGTERM, host_handler);
        {
            DeviceRegistry::Lock lock = key.registry().acquire(1);
            lock.take(0);
        }
        side.signal_parent();
        side.wait_parent();
        return "not signalled";
    });
    ASSERT_TRUE(child.wait_signal());
    SegmentView view(key.value());
    // Sent while the child sleeps in a read: ThreadSanitizer may otherwise hold
    // back the signal raised again for the host's handler.
    ASSERT_TRUE(child.wait_asleep());
    child.kill(SIGTERM);
    const ChildProcess::Outcome out = child.wait();
    EXPECT_TRUE(out.exited);
    EXPECT_EQ(out.exit_code, 42) << out.report;
    EXPECT_EQ(view.table().slots[0], 0);
    EXPECT_EQ(view.table().attach_count, 0);
}

void interrupt_handler(int) {}

TEST(DeviceRegistrySignals, AttachingKeepsTheHostsHandlersAndIgnoredSignals) {
    TestRegistryKey key;
    ChildProcess child([&](const ChildProcess::Side&) {
        set_handler(SIGINT, interrupt_handler);
        set_handler(SIGTERM, SIG_IGN);
        set_default(SIGSEGV);
        key.registry().attach();
        struct sigaction now{};
        std::string report;
        sigaction(SIGINT, nullptr, &now);
        if (now.sa_handler != interrupt_handler) report += "SIGINT handler replaced; ";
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

}  // namespace
