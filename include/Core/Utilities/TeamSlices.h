// Loops over large buffers in fixed slices on the library's OpenMP team, for
// whatever fills, reads or brings in such a buffer: the state storage of
// the CPU backend, the quantum-information matrices, the bindings' copies
// to numpy.
#pragma once

#include <cstddef>
#include <functional>

namespace Kelvara3 {

// Runs body(begin, end) over [0, count) in slices of `slice` entries (the
// last slice is shorter; a slice of 0 throws std::invalid_argument), on the
// team of a pass that copies `entries` matrix entries: the calling thread
// alone unless one thread would need about a quarter of a millisecond, else
// the threads the user chose or the library's default team. Each thread
// takes an even run of consecutive slices; with `dynamic` above 0 the
// threads take `dynamic` slices at a time as they finish, so that one whose
// core is busy holds up no one. The slices do not depend on the team, so
// neither does a sum taken slice by slice and added in order. body must not
// throw.
void each_slice_on_team(std::size_t count, std::size_t slice, std::size_t entries,
                        const std::function<void(std::size_t, std::size_t)>& body, int dynamic = 0);

}  // namespace Kelvara3
