// How many forks this process descends from. State that belongs to one process
// (random engines, the GPU manager's device bookkeeping) records the count it
// was made under; a forked child sees a larger count and makes its own, so
// that it neither repeats its parent's random draws nor uses its parent's
// devices.
#pragma once

#include <cstdint>

namespace Kelvara3 {

// The number of forks since the process started, counted on the child's side
// of each by a fork handler registered as the library loads. Throws "cannot
// register the process's fork handler" when the process had no memory for it.
std::uint64_t fork_generation();

}  // namespace Kelvara3
