// Chooses, once, the widest instruction set the processor supports for the
// vectorised amplitude kernels (built per set in AmplitudeSimdGeneric.inc,
// AmplitudeSimdAvx2.inc and AmplitudeSimdAvx512.cpp).
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "AmplitudeSimdIsa.h"
#include "TeamMemory.h"
#include "Core/QuantumMachine/CPUQVM/VectorLevel.h"
#include "Core/Utilities/MadeOnce.h"

namespace Kelvara3 {

namespace amplitude_simd {

namespace {

template <class T>
bool dispatch(const Plan<T>& plan, T* amps) {
#ifdef KELVARA3_SIMD_X86
    // The vector kernels form fused products with the FMA instructions.
    if (plan.op == Op::FusedDense && !fused_multiply_add()) return false;
#if KELVARA3_BUILT_VECTOR_LEVEL >= 1
    const int level = vector_level();
#if KELVARA3_BUILT_VECTOR_LEVEL >= 2
    if (level >= 2 && run_avx512_wide(plan, amps)) return true;
#endif
    if (level >= 1) return run_avx2(plan, amps);
#endif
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
    static ReadOnce<bool> fma;
    return fma.get([] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("fma") != 0;
    });
#elif defined(FP_FAST_FMA) && defined(FP_FAST_FMAF)
    return true;
#else
    return false;
#endif
}

// ---- the walk, measured on the processor ------------------------------------
//
// On the Xeon (Sapphire Rapids) the kernels were first tuned on, four
// streams beat one upward stream by about 25% on 4 KiB pages (one stream
// could not keep enough lines in flight) and by less than the noise on huge
// pages; on an AMD EPYC the four-stream kernels ran at a fifth of the speed
// of a copy while a plain one-stream loop beat the copy. So the first calls
// large enough to run from main memory walk alternating segments each way,
// and once each walk has enough segments the faster one is kept for the rest
// of the process. The order of the groups changes no result, so neither does
// the choice.

namespace {

// Calls that visit less than twice the last-level cache (and at least
// 64 MiB) may run from the cache, where the walk hardly matters and a probe
// would measure the wrong thing.
std::uint64_t probe_bytes() { return memory_bound_bytes(); }
// Segments of each walk before the choice is made (two probed calls on one
// thread, one on a team).
constexpr std::int64_t kProbeSegments = 8;

enum class Forced { None, Single, Spread, Probe, Tiled };

Forced forced_walk() {
    static ReadOnce<Forced> forced;
    return forced.get([] {
        const char* walk = std::getenv("KELVARA3_WALK");
        if (walk == nullptr) return Forced::None;
        if (std::strcmp(walk, "single") == 0) return Forced::Single;
        if (std::strcmp(walk, "spread") == 0) return Forced::Spread;
        if (std::strcmp(walk, "probe") == 0) return Forced::Probe;
        if (std::strcmp(walk, "tiled") == 0) return Forced::Tiled;
        return Forced::None;
    });
}

// Per one thread [0] and team [1]: 0 while open, else 1 + the chosen Walk;
// the probes' total time and segments per walk.
std::atomic<int> g_walk[2] = {};
std::atomic<std::int64_t> g_probe_time[2][2] = {};
std::atomic<std::int64_t> g_probe_segments[2][2] = {};

}  // namespace

WalkChoice walk_choice(std::uint64_t bytes, bool team) {
    switch (forced_walk()) {
        case Forced::Single: return {Walk::Single, false};
        case Forced::Spread: return {Walk::Spread, false};
        case Forced::Probe: return {Walk::Spread, true};
        case Forced::Tiled:
        case Forced::None: break;
    }
    const int chosen = g_walk[team ? 1 : 0].load(std::memory_order_relaxed);
    if (chosen != 0) return {static_cast<Walk>(chosen - 1), false};
    return {Walk::Spread, bytes >= probe_bytes()};
}

std::int64_t probe_clock() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

namespace {

// Adds one probed segment of `way` (0 or 1) to its tally; once both ways have
// kProbeSegments segments, keeps 1 + the faster way in `choice` (unless every
// call probes).
void tally(std::atomic<std::int64_t> (&time)[2], std::atomic<std::int64_t> (&segments)[2],
           std::atomic<int>& choice, std::size_t way, std::int64_t nanoseconds) {
    time[way].fetch_add(nanoseconds, std::memory_order_relaxed);
    segments[way].fetch_add(1, std::memory_order_relaxed);
    if (forced_walk() == Forced::Probe) return;
    const std::int64_t first = segments[0].load(std::memory_order_relaxed);
    const std::int64_t second = segments[1].load(std::memory_order_relaxed);
    if (first < kProbeSegments || second != first) return;
    const bool second_faster = time[1].load(std::memory_order_relaxed) < time[0].load(std::memory_order_relaxed);
    int open = 0;
    choice.compare_exchange_strong(open, second_faster ? 2 : 1);
}

}  // namespace

void walk_probed(Walk walk, bool team, std::int64_t nanoseconds) {
    const std::size_t t = team ? 1 : 0;
    tally(g_probe_time[t], g_probe_segments[t], g_walk[t], static_cast<std::size_t>(walk), nanoseconds);
}

// ---- tiles for far-apart groups ---------------------------------------------
//
// The same measurement for groups whose vectors lie far apart, one choice
// per distance (a power of two of bytes): on an AMD EPYC guest the walk lost
// half its speed at 256 MiB apart and more, not at 128 MiB, where the tiles
// lost a fifth.

namespace {

constexpr int kFarFrom = 24;  // 16 MiB
constexpr int kFarSlots = 24;
std::atomic<int> g_far[2][kFarSlots] = {};
std::atomic<std::int64_t> g_far_time[2][kFarSlots][2] = {};
std::atomic<std::int64_t> g_far_segments[2][kFarSlots][2] = {};

int far_slot(int distance) {
    const int slot = distance - kFarFrom;
    return slot < 0 ? 0 : slot >= kFarSlots ? kFarSlots - 1 : slot;
}

}  // namespace

bool far_apart(int distance) {
    const Forced forced = forced_walk();
    return forced == Forced::Tiled || forced == Forced::Probe || distance >= kFarFrom;
}

FarChoice far_choice(std::uint64_t bytes, bool team, int distance) {
    switch (forced_walk()) {
        case Forced::Single:
        case Forced::Spread: return {false, false};
        case Forced::Probe: return {false, true};
        case Forced::Tiled: return {true, false};
        case Forced::None: break;
    }
    const int chosen = g_far[team ? 1 : 0][far_slot(distance)].load(std::memory_order_relaxed);
    if (chosen != 0) return {chosen == 2, false};
    return {false, bytes >= probe_bytes()};
}

void far_probed(bool tiled, bool team, int distance, std::int64_t nanoseconds) {
    const std::size_t t = team ? 1 : 0;
    const auto d = static_cast<std::size_t>(far_slot(distance));
    tally(g_far_time[t][d], g_far_segments[t][d], g_far[t][d], tiled ? 1 : 0, nanoseconds);
}

bool run(const Plan<float>& plan, float* amps) { return dispatch(plan, amps); }
bool run(const Plan<double>& plan, double* amps) { return dispatch(plan, amps); }

}  // namespace amplitude_simd

namespace {

constexpr const char* kLevelNames[] = {"generic", "avx2", "avx512"};
constexpr int kLevels = 3;

// The widest level the processor has, and the widest this build has kernels for.
int processor_level() {
#ifdef KELVARA3_SIMD_X86
    __builtin_cpu_init();
    int best = __builtin_cpu_supports("avx2") ? 1 : 0;
    if (best == 1 && __builtin_cpu_supports("avx512f")) best = 2;
    return best;
#else
    return 0;
#endif
}

constexpr int built_level() {
#ifdef KELVARA3_SIMD_X86
    return KELVARA3_BUILT_VECTOR_LEVEL;
#else
    return 0;
#endif
}

// Whether the one line about KELVARA3_SIMD has been written.
std::atomic<bool> g_setting_named{false};

// One line on stderr, once per process, as the OpenMP runtime names a bad
// OMP_NUM_THREADS. The value is shown as one short line whatever it holds.
void name_setting(const char* value, const char* why, int running) {
    if (g_setting_named.exchange(true)) return;
    char shown[65];
    std::size_t n = 0;
    for (; value[n] != '\0' && n + 1 < sizeof shown; ++n) {
        const auto c = static_cast<unsigned char>(value[n]);
        shown[n] = c >= 0x20 && c < 0x7f ? static_cast<char>(c) : '?';
    }
    shown[n] = '\0';
    std::fprintf(stderr, "kelvara: KELVARA3_SIMD=\"%s\" %s; running at %s\n", shown, why, kLevelNames[running]);
}

// KELVARA3_SIMD caps the level at a narrower one. A value that names no
// level, or a level the processor or the build does not have, is named and
// the widest level there is runs.
int chosen_level(const char* setting) {
    const int processor = processor_level();
    const int available = std::min(processor, built_level());
    if (setting == nullptr || *setting == '\0') return available;
    for (int level = 0; level < kLevels; ++level) {
        if (std::strcmp(setting, kLevelNames[level]) != 0) continue;
        if (level <= available) return level;
        name_setting(setting,
                     level > processor ? (level == 2 ? "cannot be honoured: this processor has no AVX-512F"
                                                     : "cannot be honoured: this processor has no AVX2")
                                       : "cannot be honoured: this build has no kernels for it (KELVARA3_VECTOR_LEVELS)",
                     available);
        return available;
    }
    name_setting(setting, "is not a vector level (generic, avx2 or avx512)", available);
    return available;
}

}  // namespace

int vector_level() {
    static ReadOnce<int> level;
    return level.get([] { return chosen_level(std::getenv("KELVARA3_SIMD")); });
}

}  // namespace Kelvara3
