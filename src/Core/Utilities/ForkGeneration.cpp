// The fork counter of ForkGeneration.h.
#include "Core/Utilities/ForkGeneration.h"

#include <pthread.h>

#include <atomic>
#include <stdexcept>

namespace Kelvara3 {
namespace {

std::atomic<std::uint64_t> g_generation{0};

void count_fork_in_child() { g_generation.fetch_add(1); }  // async-signal-safe

// Registered as the library loads, never on a first call: a call that
// registers it holds a one-time guard meanwhile, and a fork in another thread
// at that moment would leave the child's own first call waiting for that
// guard for ever. Another unit's initialiser may call fork_generation()
// before this one registers it, which is harmless: nothing forks before the
// process has loaded. 0 until then, 1 once registered, -1 when the process
// had no memory for it; constant-initialised, so readable at any time.
std::atomic<int> g_watching{0};
[[maybe_unused]] const bool g_watch_registered = [] {
    const bool ok = pthread_atfork(nullptr, nullptr, &count_fork_in_child) == 0;
    g_watching.store(ok ? 1 : -1);
    return ok;
}();

}  // namespace

std::uint64_t fork_generation() {
    if (g_watching.load(std::memory_order_relaxed) < 0) {
        throw std::runtime_error("cannot register the process's fork handler");
    }
    return g_generation.load(std::memory_order_relaxed);
}

}  // namespace Kelvara3
