// Eigen's cache sizes, read as the library loads.
//
// Eigen's blocked products read the processor's cache sizes on their first
// call into a function-local static (internal::manage_caching_sizes). A fork
// in another thread during that first product would leave the child's own
// first product waiting for ever on the static's one-time guard. So every copy
// of Eigen that this library carries (the baseline one and the eigen-solver's
// AVX2 and AVX-512 ones, HermitianEigenLevel.inc) reads them here, while the
// library loads. A copy built for instructions the processor lacks is never
// run, so it reads nothing.
//
// The object is linked into every program that links the library (the
// library asks the linker for kelvara3_eigen_cache_sizes), though nothing
// calls it.
#include <Eigen/Core>

namespace Kelvara3 {
namespace QuantumInformation {

#ifdef KELVARA3_EIGEN_LEVELS
namespace avx2 {
void read_cache_sizes();
}
#if KELVARA3_EIGEN_LEVELS >= 2
namespace avx512 {
void read_cache_sizes();
}
#endif
#endif

namespace {

bool read_cache_sizes() {
    (void)Eigen::l1CacheSize();
#ifdef KELVARA3_EIGEN_LEVELS
    __builtin_cpu_init();
    const bool avx2 = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
    if (avx2) avx2::read_cache_sizes();
#if KELVARA3_EIGEN_LEVELS >= 2
    if (avx2 && __builtin_cpu_supports("avx512f")) avx512::read_cache_sizes();
#endif
#endif
    return true;
}

const bool g_cache_sizes_read = read_cache_sizes();

}  // namespace

}  // namespace QuantumInformation
}  // namespace Kelvara3

// The symbol the library's users ask the linker for, so that this object, and
// with it the reading above, is part of every program.
extern "C" bool kelvara3_eigen_cache_sizes() { return Kelvara3::QuantumInformation::g_cache_sizes_read; }
