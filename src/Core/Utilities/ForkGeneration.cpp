// The fork counter of ForkGeneration.h.
#include "Core/Utilities/ForkGeneration.h"

#include <pthread.h>

#include <atomic>
#include <stdexcept>

namespace Kelvara3 {
namespace {

std::atomic<std::uint64_t> g_generation{0};

void count_fork_in_child() { g_generation.fetch_add(1); }  // async-signal-safe

}  // namespace

std::uint64_t fork_generation() {
    static const int watching = pthread_atfork(nullptr, nullptr, &count_fork_in_child);
    if (watching != 0) throw std::runtime_error("cannot register the process's fork handler");
    return g_generation.load(std::memory_order_relaxed);
}

}  // namespace Kelvara3
