// The multi-target products for AVX-512F (never FMA: the bits must match the
// baseline kernels). Only these are bound by arithmetic, so only these are
// built for the widest vectors.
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

#pragma GCC push_options
#pragma GCC target("avx512f")
namespace avx512 {
constexpr int kVectorBytes = 64;
#include "AmplitudeSimdBody.inc"
}  // namespace avx512

bool run_avx512_wide(const Plan<float>& plan, float* amps) { return avx512::run_plan_wide(plan, amps); }
bool run_avx512_wide(const Plan<double>& plan, double* amps) { return avx512::run_plan_wide(plan, amps); }
#pragma GCC pop_options

}  // namespace amplitude_simd
}  // namespace Kelvara3
#endif
