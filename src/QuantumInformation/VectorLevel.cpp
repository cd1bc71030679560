/*
 * Gives the process's vector level when built by GCC for x86-64 and run on a processor with FMA,
 * and 0 in every other case.
 */
#include "VectorLevel.h"

#include "Core/QuantumMachine/CPUQVM/VectorLevel.h"
#include "Core/Utilities/MadeOnce.h"

namespace Kelvara3 {
namespace QuantumInformation {

int vector_level() {
#if defined(__GNUC__) && !defined(__clang__) && defined(__x86_64__)
    static ReadOnce<int> level;
    return level.get([] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("fma") ? Kelvara3::vector_level() : 0;
    });
#else
    return 0;
#endif
}

}  // namespace QuantumInformation
}  // namespace Kelvara3
