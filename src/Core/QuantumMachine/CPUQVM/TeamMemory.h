// How many threads a pass over a state from main memory is worth.
//
// A gate's pass over a state larger than the caches moves every byte between
// memory and the cores and does little arithmetic: it goes as fast as the
// memory lets the team's threads go. Where the memory is saturated by part
// of the cores (an 8-core AMD EPYC guest: an in-place pass over 1 GiB took
// 65 ms on 2 threads, 44 on 4 and 43 on 8, and H on qubit 0 of 26 29 ms on 4
// threads against 39 on 8), threads beyond that part only contend for it.
// So the first such pass of a process with the default team measures the
// knee on the processor itself: a few timed in-place passes over the
// state's first bytes, with the team, half of it and a quarter, alternated;
// from then on such passes run on the fewest threads within a few percent
// of the fastest. Those passes leave every bit as it was. A team the user
// chose is taken as it is.
#pragma once

#include <cstddef>
#include <cstdint>

namespace Kelvara3 {

// Bytes from which a pass runs from main memory rather than from the cache:
// twice the last-level cache, and at least 64 MiB.
std::uint64_t memory_bound_bytes();

// The team sizes a knee is measured with: `team`, half and a quarter of it
// (at least one thread), each once; the count of them in `count`.
constexpr int kKneeSizes = 3;
int knee_sizes(std::size_t team, std::size_t (&sizes)[kKneeSizes]);

// The fewest of `count` team sizes whose pass took at most kKneeTolerance
// more than the fastest; `nanoseconds[i]` the best time of `sizes[i]`.
constexpr double kKneeTolerance = 0.05;
std::size_t knee_team(const std::size_t* sizes, const std::int64_t* nanoseconds, int count);

// The threads for a pass over `bytes` of memory at `data` (which the pass
// may read and write back unchanged) that the default team would run on
// `team` threads: `team` for passes within the cache, else the measured
// knee, at most `team`. The first call that needs the knee measures it; a
// call made while another thread measures it gets `team`.
std::size_t memory_team(std::size_t team, void* data, std::uint64_t bytes);

}  // namespace Kelvara3
