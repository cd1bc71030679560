// Per-thread Mersenne Twisters; see Random.h.
#include "Core/Utilities/Random.h"

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>

#include <unistd.h>

namespace Kelvara3 {

std::mt19937_64 make_seeded_engine() {
    static std::atomic<std::uint64_t> made{0};
    const std::uint64_t serial = made.fetch_add(1, std::memory_order_relaxed);
    const auto wall = static_cast<std::uint64_t>(std::chrono::system_clock::now().time_since_epoch().count());
    const auto tick = static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
    const auto pid = static_cast<std::uint32_t>(getpid());
    // seed_seq spreads the words over the whole 312-word state, so seeds that
    // differ in one counter bit give unrelated sequences.
    std::seed_seq seq{static_cast<std::uint32_t>(wall), static_cast<std::uint32_t>(wall >> 32),
                      static_cast<std::uint32_t>(tick), static_cast<std::uint32_t>(tick >> 32),
                      static_cast<std::uint32_t>(serial), static_cast<std::uint32_t>(serial >> 32), pid};
    return std::mt19937_64(seq);
}

double random_generator19937(double begin, double end) {
    thread_local ThreadEngine engine;
    // 2^-64 times a 64-bit output can round up to exactly 1.
    double u = static_cast<double>(engine.get()()) * 0x1p-64;
    if (u >= 1.0) u = std::nextafter(1.0, 0.0);
    return begin + (end - begin) * u;
}

}  // namespace Kelvara3
