// Random sources of measurement collapse, Kraus-operator choice, sampling and
// Pauli-error draws. Every engine is a 64-bit Mersenne Twister that belongs to
// one thread of one process: machines on several threads draw at once without
// a lock, no thread's draws depend on another's, and a forked child does not
// repeat its parent's draws.
#pragma once

#include <cstdint>
#include <random>

#include "Core/Utilities/ForkGeneration.h"

namespace Kelvara3 {

// A uniform double in [begin, end) from the calling thread's engine: one
// engine output scaled by 2^-64, kept strictly below 1, then mapped onto the
// interval.
double random_generator19937(double begin = 0.0, double end = 1.0);

// A new engine seeded from the clock, the process id and a count of the
// engines made so far in the process, so that engines made in the same clock
// tick (threads started together, children forked together) still draw
// different sequences.
std::mt19937_64 make_seeded_engine();

// One thread's engine, made anew when the thread finds itself in a forked
// child: the child inherits the parent's engine state, and would otherwise
// draw the parent's numbers (a pool of forked workers would all sample alike).
// For use as a thread_local: `thread_local ThreadEngine e; e.get()`.
class ThreadEngine {
public:
    ThreadEngine() : m_generation(fork_generation()), m_engine(make_seeded_engine()) {}
    std::mt19937_64& get() {
        const std::uint64_t generation = fork_generation();
        if (generation != m_generation) {
            m_engine = make_seeded_engine();
            m_generation = generation;
        }
        return m_engine;
    }

private:
    std::uint64_t m_generation;
    std::mt19937_64 m_engine;
};

}  // namespace Kelvara3
