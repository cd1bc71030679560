// Chooses, once, the widest instruction set the processor supports for the
// vectorised amplitude kernels (built per set in AmplitudeSimdGeneric.cpp,
// AmplitudeSimdAvx2.cpp and AmplitudeSimdAvx512.cpp).
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "AmplitudeSimdIsa.h"

namespace Kelvara3 {
namespace amplitude_simd {

namespace {

// The widest instruction set to use: 0 baseline, 1 AVX2, 2 AVX-512F (for the
// arithmetic-bound products only). KELVARA3_SIMD=generic or =avx2 caps it, so
// that every set can be checked on one machine.
int vector_level() {
#ifdef KELVARA3_SIMD_X86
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
#ifdef KELVARA3_SIMD_X86
    // The vector kernels form fused products with the FMA instructions.
    if (plan.op == Op::FusedDense && !fused_multiply_add()) return false;
    const int level = vector_level();
    if (level >= 2 && run_avx512_wide(plan, amps)) return true;
    if (level >= 1) return run_avx2(plan, amps);
#endif
#ifdef KELVARA3_SIMD_GENERIC
    return run_generic(plan, amps);
#else
    (void)plan;
    (void)amps;
    return false;
#endif
}

}  // namespace

bool fused_multiply_add() {
#if defined(__GNUC__) && defined(__x86_64__)
    static const bool fma = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("fma") != 0;
    }();
    return fma;
#elif defined(FP_FAST_FMA) && defined(FP_FAST_FMAF)
    return true;
#else
    return false;
#endif
}

bool run(const Plan<float>& plan, float* amps) { return dispatch(plan, amps); }
bool run(const Plan<double>& plan, double* amps) { return dispatch(plan, amps); }

}  // namespace amplitude_simd
}  // namespace Kelvara3
