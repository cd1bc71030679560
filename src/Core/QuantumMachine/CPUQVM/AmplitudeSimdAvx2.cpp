// The vectorised kernels for AVX2 (never a contracted FMA: the bits must
// match the baseline kernels; the fused blocks ask for theirs by name).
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

// The wrappers stay inside the target region: the kernels are forced inline
// and may only be inlined into functions built for the same target.
#pragma GCC push_options
#pragma GCC target("avx2,fma")
namespace avx2 {
constexpr int kVectorBytes = 32;
// Used only where the processor has FMA (amplitude_simd::fused_multiply_add).
constexpr bool kFusedMultiplyAdd = true;
typedef float FloatVector __attribute__((vector_size(kVectorBytes)));
typedef double DoubleVector __attribute__((vector_size(kVectorBytes)));
// Forced inline, as every helper of the kernels (AmplitudeSimdBody.inc).
inline __attribute__((always_inline)) FloatVector fused_madd(const FloatVector& a,
                                                             const FloatVector& b,
                                                             const FloatVector& c) {
    return (FloatVector)_mm256_fmadd_ps((__m256)a, (__m256)b, (__m256)c);
}
inline __attribute__((always_inline)) DoubleVector fused_madd(const DoubleVector& a,
                                                              const DoubleVector& b,
                                                              const DoubleVector& c) {
    return (DoubleVector)_mm256_fmadd_pd((__m256d)a, (__m256d)b, (__m256d)c);
}
#include "AmplitudeSimdBody.inc"
}  // namespace avx2

bool run_avx2(const Plan<float>& plan, float* amps) { return avx2::run_plan(plan, amps); }
bool run_avx2(const Plan<double>& plan, double* amps) { return avx2::run_plan(plan, amps); }
#pragma GCC pop_options

}  // namespace amplitude_simd
}  // namespace Kelvara3
#endif
