// The multi-target products, the one-target dense products and the fused
// blocks for AVX-512F (never a contracted FMA: the bits must match the
// baseline kernels; the fused blocks ask for theirs by name). Only these are
// bound by arithmetic, so only these are built for the widest vectors.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

#include "AmplitudeSimdIsa.h"
#include "Core/QuantumMachine/CPUQVM/AmplitudeIndex.h"

#ifdef KELVARA3_SIMD_X86
#include <immintrin.h>

namespace Kelvara3 {
namespace amplitude_simd {

#pragma GCC push_options
#pragma GCC target("avx512f")
namespace avx512 {
constexpr int kVectorBytes = 64;
constexpr bool kFusedMultiplyAdd = true;
typedef float FloatVector __attribute__((vector_size(kVectorBytes)));
typedef double DoubleVector __attribute__((vector_size(kVectorBytes)));
// Forced inline, as every helper of the kernels (AmplitudeSimdBody.inc).
inline __attribute__((always_inline)) FloatVector fused_madd(const FloatVector& a,
                                                             const FloatVector& b,
                                                             const FloatVector& c) {
    return (FloatVector)_mm512_fmadd_ps((__m512)a, (__m512)b, (__m512)c);
}
inline __attribute__((always_inline)) DoubleVector fused_madd(const DoubleVector& a,
                                                              const DoubleVector& b,
                                                              const DoubleVector& c) {
    return (DoubleVector)_mm512_fmadd_pd((__m512d)a, (__m512d)b, (__m512d)c);
}
#include "AmplitudeSimdBody.inc"
}  // namespace avx512

bool run_avx512_wide(const Plan<float>& plan, float* amps) { return avx512::run_plan_wide(plan, amps); }
bool run_avx512_wide(const Plan<double>& plan, double* amps) { return avx512::run_plan_wide(plan, amps); }
#pragma GCC pop_options

}  // namespace amplitude_simd
}  // namespace Kelvara3
#endif
