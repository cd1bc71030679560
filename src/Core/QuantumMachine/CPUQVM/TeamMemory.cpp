// The knee of TeamMemory.h, measured once per process.
#include "Core/QuantumMachine/CPUQVM/TeamMemory.h"
#include "Core/Utilities/MadeOnce.h"

#include <omp.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <limits>

#if defined(__linux__)
#include <unistd.h>
#endif

namespace Kelvara3 {

namespace {

// 0 until measured, kMeasuring while one thread measures, else the knee; and
// the team it was measured for. Atomics only: a fork finds no half-made
// guard.
constexpr std::int64_t kMeasuring = -1;
std::atomic<std::int64_t> g_knee{0};
std::atomic<std::uint64_t> g_knee_team{0};

// Rounds of the measured sizes: the best of them counts, so that a pass
// another process slowed down does not decide.
constexpr int kRounds = 2;

std::int64_t now_ns() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Adds a zero the compiler cannot see to every word: each cache line is read
// and written back as a gate's pass does, and no bit changes.
std::int64_t timed_pass(std::uint64_t* words, std::int64_t count, std::size_t threads, std::uint64_t zero) {
    const std::int64_t start = now_ns();
#pragma omp parallel for schedule(static) num_threads(static_cast<int>(threads))
    for (std::int64_t i = 0; i < count; ++i) words[i] += zero;
    return now_ns() - start;
}

std::size_t measure_knee(std::size_t team, void* data, std::uint64_t bytes) {
    std::size_t sizes[kKneeSizes];
    const int count = knee_sizes(team, sizes);
    // The state's first bytes, twice what the cache holds: enough to run from
    // memory, a fraction of a large state's pass.
    const std::uint64_t window = std::min(bytes, memory_bound_bytes());
    auto* words = static_cast<std::uint64_t*>(data);
    const auto n = static_cast<std::int64_t>(window / sizeof(std::uint64_t));
    static volatile std::uint64_t zero = 0;
    const std::uint64_t z = zero;
    // The team's threads made before anything is timed.
#pragma omp parallel num_threads(static_cast<int>(team))
    { (void)omp_get_thread_num(); }
    std::int64_t best[kKneeSizes];
    std::fill(best, best + kKneeSizes, std::numeric_limits<std::int64_t>::max());
    for (int round = 0; round < kRounds; ++round) {
        for (int j = 0; j < count; ++j) {
            // Each round the other way round: a drift in the machine's load
            // favours no size.
            const int i = round % 2 == 0 ? j : count - 1 - j;
            best[i] = std::min(best[i], timed_pass(words, n, sizes[i], z));
        }
    }
    return knee_team(sizes, best, count);
}

}  // namespace

std::uint64_t memory_bound_bytes() {
    static ReadOnce<std::uint64_t> bytes;
    return bytes.get([] {
        std::uint64_t cache = std::uint64_t{32} << 20;
#if defined(__linux__) && defined(_SC_LEVEL3_CACHE_SIZE)
        const long reported = sysconf(_SC_LEVEL3_CACHE_SIZE);
        if (reported > 0) cache = static_cast<std::uint64_t>(reported);
#endif
        return std::max(std::uint64_t{64} << 20, 2 * cache);
    });
}

int knee_sizes(std::size_t team, std::size_t (&sizes)[kKneeSizes]) {
    int count = 0;
    for (int i = 0; i < kKneeSizes; ++i) {
        const std::size_t size = std::max<std::size_t>(1, team >> i);
        if (count == 0 || sizes[count - 1] != size) sizes[count++] = size;
    }
    return count;
}

std::size_t knee_team(const std::size_t* sizes, const std::int64_t* nanoseconds, int count) {
    std::int64_t fastest = std::numeric_limits<std::int64_t>::max();
    for (int i = 0; i < count; ++i) fastest = std::min(fastest, nanoseconds[i]);
    std::size_t fewest = 0;
    for (int i = 0; i < count; ++i) {
        const bool near = static_cast<double>(nanoseconds[i]) <= static_cast<double>(fastest) * (1.0 + kKneeTolerance);
        if (near && (fewest == 0 || sizes[i] < fewest)) fewest = sizes[i];
    }
    return fewest;
}

std::size_t memory_team(std::size_t team, void* data, std::uint64_t bytes) {
    if (team < 2 || bytes < memory_bound_bytes() || data == nullptr) return team;
    std::int64_t knee = g_knee.load(std::memory_order_acquire);
    // A knee measured for a smaller team (the machine was busier then) says
    // nothing of the threads beyond it: measured again.
    if (knee > 0 && g_knee_team.load(std::memory_order_relaxed) >= team) {
        return std::min(team, static_cast<std::size_t>(knee));
    }
    if (knee == kMeasuring || !g_knee.compare_exchange_strong(knee, kMeasuring, std::memory_order_acquire)) {
        return team;
    }
    const std::size_t measured = measure_knee(team, data, bytes);
    g_knee_team.store(team, std::memory_order_relaxed);
    g_knee.store(static_cast<std::int64_t>(measured), std::memory_order_release);
    return measured;
}

}  // namespace Kelvara3
