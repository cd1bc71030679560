// When the CPU state backend runs an amplitude loop on several threads.
//
// Gate loops over a large state run on the OpenMP team; every amplitude is
// still written by exactly one thread with the same arithmetic, so a state
// comes out bit for bit the same on any number of threads. Small states stay
// on the calling thread, where starting a team costs more than it saves.
//
// Callers that already run many states side by side (one column of a circuit
// unitary or one circuit of a variational batch per worker) keep each state on
// its worker: OpenMP cannot see std::thread or std::async workers, so such a
// worker opens a OneThreadScope around its work, or sets the backend's
// `set_max_threads(1)`. Loops started inside an OpenMP parallel region also
// stay on their thread.
#pragma once

#include <cstddef>

namespace Kelvara3 {

// Smallest state, in amplitudes, whose loops use the team. Measured: below
// it the loops of one gate take less than the team's start-up and join.
constexpr std::size_t kThreadedAmplitudes = std::size_t{1} << 14;

// While at least one of these lives on a thread, every CPU state loop started
// from that thread runs on that thread alone. Scopes nest.
class OneThreadScope {
public:
    OneThreadScope();
    ~OneThreadScope();
    OneThreadScope(const OneThreadScope&) = delete;
    OneThreadScope& operator=(const OneThreadScope&) = delete;
};

// True while a OneThreadScope lives on the calling thread.
bool one_thread_scope_active();

// Threads for a loop over `amplitudes` amplitudes: 1 below the threshold,
// inside a OneThreadScope or an OpenMP parallel region, or when `limit` is 1;
// otherwise the OpenMP default team, capped at `limit` (0: no cap).
std::size_t amplitude_team(std::size_t amplitudes, std::size_t limit);

}  // namespace Kelvara3
