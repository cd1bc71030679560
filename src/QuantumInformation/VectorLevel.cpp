#include "VectorLevel.h"

#include <cstdlib>
#include <cstring>

namespace Kelvara3 {
namespace QuantumInformation {

int vector_level() {
#if defined(__GNUC__) && !defined(__clang__) && defined(__x86_64__)
    static const int level = [] {
        __builtin_cpu_init();
        int best = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma") ? 1 : 0;
        if (best == 1 && __builtin_cpu_supports("avx512f")) best = 2;
        const char* cap = std::getenv("KELVARA3_SIMD");
        if (cap != nullptr && std::strcmp(cap, "generic") == 0) best = 0;
        if (cap != nullptr && std::strcmp(cap, "avx2") == 0 && best > 1) best = 1;
        return best;
    }();
    return level;
#else
    return 0;
#endif
}

}  // namespace QuantumInformation
}  // namespace Kelvara3
