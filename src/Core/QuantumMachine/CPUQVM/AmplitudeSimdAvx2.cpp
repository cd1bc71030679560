// The vectorised kernels for AVX2 (never FMA: the bits must match the
// baseline kernels).
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

#include "AmplitudeSimdIsa.h"
#include "Core/QuantumMachine/CPUQVM/AmplitudeIndex.h"

#ifdef KELVARA3_SIMD_X86
namespace Kelvara3 {
namespace amplitude_simd {

// The wrappers stay inside the target region: the kernels are forced inline
// and may only be inlined into functions built for the same target.
#pragma GCC push_options
#pragma GCC target("avx2")
namespace avx2 {
constexpr int kVectorBytes = 32;
#include "AmplitudeSimdBody.inc"
}  // namespace avx2

bool run_avx2(const Plan<float>& plan, float* amps) { return avx2::run_plan(plan, amps); }
bool run_avx2(const Plan<double>& plan, double* amps) { return avx2::run_plan(plan, amps); }
#pragma GCC pop_options

}  // namespace amplitude_simd
}  // namespace Kelvara3
#endif
