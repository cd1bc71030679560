// The vectorised kernels built once per instruction set, each in its own
// translation unit so that the three builds compile side by side (private to
// the backend).
#pragma once

#include "AmplitudeSimd.h"

// The kernels use GCC's vector extensions; other compilers keep the scalar
// loops.
#if defined(__GNUC__) && !defined(__clang__)
#define KELVARA3_SIMD_GENERIC 1
#if defined(__x86_64__)
#define KELVARA3_SIMD_X86 1
#endif
#endif

namespace Kelvara3 {
namespace amplitude_simd {

#ifdef KELVARA3_SIMD_GENERIC
// Baseline vectors (SSE2 on x86-64): every kernel.
bool run_generic(const Plan<float>& plan, float* amps);
bool run_generic(const Plan<double>& plan, double* amps);
#endif

#ifdef KELVARA3_SIMD_X86
// AVX2 without FMA: every kernel.
bool run_avx2(const Plan<float>& plan, float* amps);
bool run_avx2(const Plan<double>& plan, double* amps);
// AVX-512F without FMA: only the arithmetic-bound multi-target products.
bool run_avx512_wide(const Plan<float>& plan, float* amps);
bool run_avx512_wide(const Plan<double>& plan, double* amps);
#endif

}  // namespace amplitude_simd
}  // namespace Kelvara3
