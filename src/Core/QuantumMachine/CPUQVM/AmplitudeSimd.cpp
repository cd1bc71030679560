// Instantiates the vectorised amplitude kernels for the baseline instruction
// set and, on x86-64, for AVX2 and AVX-512F (never FMA, and the file is built
// with -ffp-contract=off, so that no multiply and add are ever fused); the
// widest set the processor supports is chosen once.
#include "AmplitudeSimd.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

#include "Core/QuantumMachine/CPUQVM/AmplitudeIndex.h"

namespace Kelvara3 {
namespace amplitude_simd {

// The kernels use GCC's vector extensions; other compilers keep the scalar
// loops.
#if defined(__GNUC__) && !defined(__clang__)
#define KELVARA3_SIMD_GENERIC 1
namespace generic {
constexpr int kVectorBytes = 16;
#include "AmplitudeSimdBody.inc"
}  // namespace generic
#endif

#if defined(__x86_64__) && defined(KELVARA3_SIMD_GENERIC)
#define KELVARA3_SIMD_AVX2 1
#pragma GCC push_options
#pragma GCC target("avx2")
namespace avx2 {
constexpr int kVectorBytes = 32;
#include "AmplitudeSimdBody.inc"
}  // namespace avx2
#pragma GCC pop_options
#pragma GCC push_options
#pragma GCC target("avx512f")
namespace avx512 {
constexpr int kVectorBytes = 64;
#include "AmplitudeSimdBody.inc"
}  // namespace avx512
#pragma GCC pop_options
#endif

namespace {

// The widest instruction set to use: 0 baseline, 1 AVX2, 2 AVX-512F (for the
// arithmetic-bound products only). KELVARA3_SIMD=generic or =avx2 caps it, so
// that every set can be checked on one machine.
int vector_level() {
#ifdef KELVARA3_SIMD_AVX2
    static const int level = [] {
        __builtin_cpu_init();
        int best = __builtin_cpu_supports("avx2") ? 1 : 0;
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

template <class T>
bool dispatch(const Plan<T>& plan, T* amps) {
#ifdef KELVARA3_SIMD_AVX2
    const int level = vector_level();
    if (level >= 2 && avx512::run_plan_wide(plan, amps)) return true;
    if (level >= 1) return avx2::run_plan(plan, amps);
#endif
#ifdef KELVARA3_SIMD_GENERIC
    return generic::run_plan(plan, amps);
#else
    (void)plan;
    (void)amps;
    return false;
#endif
}

}  // namespace

bool run(const Plan<float>& plan, float* amps) { return dispatch(plan, amps); }
bool run(const Plan<double>& plan, double* amps) { return dispatch(plan, amps); }

}  // namespace amplitude_simd
}  // namespace Kelvara3
