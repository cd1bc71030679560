// The vectorised kernels built once per instruction set (and the longer
// builds once per precision), each in its own translation unit so that they
// compile side by side (private to the backend).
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

// How a kernel walks its share of the state. Groups are independent, so the
// order changes no bit, only how the memory system sees the traffic: one
// upward stream (per vector of a group), or about four far-apart parts of
// the share side by side. Which is faster depends on the processor (its
// prefetchers, store forwarding and memory controller), so it is measured on
// the processor itself: see walk_choice.
enum class Walk { Single, Spread };

struct WalkChoice {
    Walk walk;
    bool probe;  // time both walks on alternating segments of this call
};

// The walk for a loop that visits `bytes` of amplitudes, on one thread or on
// a team (each chosen on its own: a team shares the memory bus).
// KELVARA3_WALK=single or =spread forces one; =probe probes every call
// whatever its size (tests).
WalkChoice walk_choice(std::uint64_t bytes, bool team);
// The steady clock in nanoseconds, and the time one probe segment took with
// the given walk.
std::int64_t probe_clock();
void walk_probed(Walk walk, bool team, std::int64_t nanoseconds);

// Groups whose nearest two vectors lie 2^distance bytes apart, from 16 MiB
// on (KELVARA3_WALK=tiled: any distance), may be walked a tile at a time:
// whether a processor's memory serves that better is measured as the walk
// is, per distance and per one thread or team.
struct FarChoice {
    bool tiled;
    bool probe;  // time tiles and the walk on alternating segments of this call
};
bool far_apart(int distance);
FarChoice far_choice(std::uint64_t bytes, bool team, int distance);
void far_probed(bool tiled, bool team, int distance, std::int64_t nanoseconds);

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
