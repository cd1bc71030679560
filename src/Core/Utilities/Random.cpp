// The shared Mersenne Twister behind random_generator19937; see Random.h.
#include "Core/Utilities/Random.h"

#include <chrono>
#include <cmath>
#include <random>

namespace Kelvara3 {

namespace {

std::mt19937_64& shared_engine() {
    static std::mt19937_64 engine = [] {
        std::mt19937_64 e;
        e.seed(static_cast<std::mt19937_64::result_type>(
            std::chrono::system_clock::now().time_since_epoch().count()));
        return e;
    }();
    return engine;
}

}  // namespace

double random_generator19937(double begin, double end) {
    // 2^-64 times a 64-bit output can round up to exactly 1.
    double u = static_cast<double>(shared_engine()()) * 0x1p-64;
    if (u >= 1.0) u = std::nextafter(1.0, 0.0);
    return begin + (end - begin) * u;
}

}  // namespace Kelvara3
