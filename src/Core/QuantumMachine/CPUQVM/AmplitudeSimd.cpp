// Instantiates the vectorised amplitude kernels for the baseline instruction
// set and, on x86-64, for AVX2 (without FMA, so that no multiply and add are
// ever fused); the widest one the processor supports is chosen once.
#include "AmplitudeSimd.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

#include "Core/QuantumMachine/CPUQVM/AmplitudeIndex.h"

namespace Kelvara3 {
namespace amplitude_simd {

namespace generic {
constexpr int kVectorBytes = 16;
#include "AmplitudeSimdBody.inc"
}  // namespace generic

#if defined(__x86_64__) && defined(__GNUC__)
#define KELVARA3_SIMD_AVX2 1
#pragma GCC push_options
#pragma GCC target("avx2")
namespace avx2 {
constexpr int kVectorBytes = 32;
#include "AmplitudeSimdBody.inc"
}  // namespace avx2
#pragma GCC pop_options
#endif

namespace {

// KELVARA3_SIMD=generic keeps the baseline kernels on any processor, so
// that both sets can be checked on one machine.
bool use_avx2() {
#ifdef KELVARA3_SIMD_AVX2
    static const bool on = [] {
        const char* forced = std::getenv("KELVARA3_SIMD");
        if (forced != nullptr && std::strcmp(forced, "generic") == 0) return false;
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx2") != 0;
    }();
    return on;
#else
    return false;
#endif
}

template <class T>
bool dispatch(const Plan<T>& plan, T* amps) {
#ifdef KELVARA3_SIMD_AVX2
    if (use_avx2()) return avx2::run_plan(plan, amps);
#endif
    return generic::run_plan(plan, amps);
}

}  // namespace

bool run(const Plan<float>& plan, float* amps) { return dispatch(plan, amps); }
bool run(const Plan<double>& plan, double* amps) { return dispatch(plan, amps); }

}  // namespace amplitude_simd
}  // namespace Kelvara3
