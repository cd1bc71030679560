// Fatal-signal handlers of the device registry; see RegistrySignals.h.
#include "RegistrySignals.h"

#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <mutex>

#include "Core/Utilities/ForkSafeLock.h"

namespace registry_signals {
namespace {

constexpr int kFatalSignals[] = {SIGFPE, SIGILL, SIGINT, SIGABRT, SIGSEGV, SIGTERM};

void (*g_release)() = nullptr;
struct sigaction g_previous[NSIG];
pid_t g_installed_in = 0;
std::mutex g_install_mutex;
[[maybe_unused]] const bool g_install_fork_safe = Kelvara3::hold_across_fork<g_install_mutex>();

bool is_default(const struct sigaction& action) {
    return (action.sa_flags & SA_SIGINFO) == 0 && action.sa_handler == SIG_DFL;
}

void on_fatal_signal(int signal, siginfo_t* info, void*);

bool is_ours(const struct sigaction& action) {
    return (action.sa_flags & SA_SIGINFO) != 0 && action.sa_sigaction == on_fatal_signal;
}

// A fault the processor raised recurs by itself when the faulting instruction
// runs again, with its original details for whichever handler comes next.
bool raised_by_fault(int signal, const siginfo_t* info) {
    return info != nullptr && info->si_code > 0 &&
           (signal == SIGSEGV || signal == SIGFPE || signal == SIGILL || signal == SIGBUS);
}

void on_fatal_signal(int signal, siginfo_t* info, void*) {
    const int saved_errno = errno;
    if (g_release != nullptr) g_release();
    sigaction(signal, &g_previous[signal], nullptr);
    // Blocked while this handler runs, so it arrives, under the disposition
    // just put back, as soon as the handler returns.
    if (!raised_by_fault(signal, info)) raise(signal);
    errno = saved_errno;
}

void install() {
    struct sigaction ours{};
    ours.sa_sigaction = on_fatal_signal;
    // No SA_RESTART: ThreadSanitizer holds such signals back until a
    // blocking call returns, which may be never.
    ours.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigemptyset(&ours.sa_mask);
    for (int signal : kFatalSignals) sigaddset(&ours.sa_mask, signal);

    for (int signal : kFatalSignals) {
        struct sigaction previous{};
        if (sigaction(signal, nullptr, &previous) != 0) continue;
        // Inherited from the parent, with the parent's record of what was before.
        if (is_ours(previous)) continue;
        // A host handler may keep the process alive (an interpreter turning
        // Ctrl-C into an exception, a server that reloads on SIGTERM), still
        // using its devices; they return when it ends, however it ends.
        if (!is_default(previous)) continue;
        g_previous[signal] = previous;
        sigaction(signal, &ours, nullptr);
    }
}

}  // namespace

void install_once(void (*release)()) {
    std::lock_guard<std::mutex> guard(g_install_mutex);
    // A forked child installs again: it may have changed its handlers since.
    if (g_installed_in == getpid()) return;
    g_release = release;
    install();
    g_installed_in = getpid();
}

}  // namespace registry_signals
