#include "VectorLevel.h"

#include "Core/QuantumMachine/CPUQVM/VectorLevel.h"

#include <atomic>

namespace Kelvara3 {
namespace QuantumInformation {

int vector_level() {
#if defined(__GNUC__) && !defined(__clang__) && defined(__x86_64__)
    // Not a function-local static: its one-time guard, caught half-way by a
    // fork in another thread, would leave the child's first call waiting for
    // ever. Threads that race read the same level.
    static std::atomic<int> level{-1};
    int read = level.load(std::memory_order_relaxed);
    if (read < 0) {
        __builtin_cpu_init();
        read = __builtin_cpu_supports("fma") ? Kelvara3::vector_level() : 0;
        level.store(read, std::memory_order_relaxed);
    }
    return read;
#else
    return 0;
#endif
}

}  // namespace QuantumInformation
}  // namespace Kelvara3
