// The process-wide random source of measurement collapse and Kraus-operator
// choice. One 64-bit Mersenne Twister, created on first use and seeded once
// from the system clock; it has no lock, so draws must not race.
#pragma once

namespace Kelvara3 {

// A uniform double in [begin, end): one engine output scaled by 2^-64, kept
// strictly below 1, then mapped onto the interval.
double random_generator19937(double begin = 0.0, double end = 1.0);

}  // namespace Kelvara3
