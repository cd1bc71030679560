// Random sources of measurement collapse, Kraus-operator choice, sampling and
// Pauli-error draws. Every engine is a 64-bit Mersenne Twister that belongs to
// one thread: machines on several threads draw at once without a lock, and
// no thread's draws depend on another's.
#pragma once

#include <random>

namespace Kelvara3 {

// A uniform double in [begin, end) from the calling thread's engine: one
// engine output scaled by 2^-64, kept strictly below 1, then mapped onto the
// interval.
double random_generator19937(double begin = 0.0, double end = 1.0);

// A new engine seeded from the clock and from a count of the engines made so
// far in the process, so that engines made in the same clock tick (threads
// started together) still draw different sequences. For use as a
// thread_local: `thread_local std::mt19937_64 e = make_seeded_engine();`.
std::mt19937_64 make_seeded_engine();

}  // namespace Kelvara3
