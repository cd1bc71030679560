// The vectorised kernels for the baseline instruction set.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

#include "AmplitudeSimdIsa.h"
#include "Core/QuantumMachine/CPUQVM/AmplitudeIndex.h"

#ifdef KELVARA3_SIMD_GENERIC
namespace Kelvara3 {
namespace amplitude_simd {

namespace generic {
constexpr int kVectorBytes = 16;
// The baseline set has no FMA: fused blocks take the scalar loop (std::fma),
// and no fused_madd is needed.
constexpr bool kFusedMultiplyAdd = false;
#include "AmplitudeSimdBody.inc"
}  // namespace generic

bool run_generic(const Plan<float>& plan, float* amps) { return generic::run_plan(plan, amps); }
bool run_generic(const Plan<double>& plan, double* amps) { return generic::run_plan(plan, amps); }

}  // namespace amplitude_simd
}  // namespace Kelvara3
#endif
