// splitmix64: a random stream that the peer scripts in bench/peers repeat in
// Python, so that both sides of a comparison get the very same inputs.
#pragma once

#include <cmath>
#include <cstdint>

struct SplitMix {
    std::uint64_t state;
    std::uint64_t next() {
        std::uint64_t z = (state += 0x9E3779B97F4A7C15ULL);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
        return z ^ (z >> 31);
    }
    // Uniform in [-pi, pi).
    double angle() { return static_cast<double>(next() >> 11) * 0x1.0p-53 * 2 * M_PI - M_PI; }
    // Uniform in [-1, 1).
    double uniform() { return static_cast<double>(next() >> 11) * 0x1.0p-52 - 1.0; }
};
