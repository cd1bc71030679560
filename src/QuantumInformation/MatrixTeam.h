// When a pass over a channel-sized matrix runs on the OpenMP team.
//
// A pass states its work as one thread's time (TeamChoice.h): a 4-qubit
// superoperator's product with a vector (65536 entries, 11 us on one thread
// of the Xeon the passes were measured on) is over before a default team
// has paid for waking and, on a loaded machine, for a lost time slice, and
// stays on the calling thread. Callers split their work in fixed slices and
// write every entry from one worker with the one-thread arithmetic, so the
// team changes no bit of the result.
#pragma once

#include <cstdint>

#include "Core/QuantumMachine/CPUQVM/TeamChoice.h"

namespace Kelvara3 {
namespace QuantumInformation {

// The team for a pass of `work` (estimated one-thread nanoseconds): 1 inside
// a parallel region or a OneThreadScope.
inline TeamChoice matrix_team(std::int64_t work) { return choose_team(work, 0); }

}  // namespace QuantumInformation
}  // namespace Kelvara3
