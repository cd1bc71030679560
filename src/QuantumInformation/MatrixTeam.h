// When a pass over a channel-sized matrix runs on the OpenMP team.
//
// Below 1 MiB (65536 complex entries, a 4-qubit superoperator) a pass is over
// before a team has started and joined (1-3 us on 8 threads of the Xeon the
// passes were measured on). Callers split their work in fixed slices and
// write every entry from one worker with the one-thread arithmetic, so the
// team changes no bit of the result.
#pragma once

#include <cstddef>

#include "Core/QuantumMachine/CPUQVM/AmplitudeThreads.h"

namespace Kelvara3 {
namespace QuantumInformation {

constexpr std::size_t kMatrixTeamEntries = std::size_t{1} << 16;

// Threads for a pass over `entries` matrix entries: 1 below the size above,
// otherwise amplitude_team's answer (1 inside a parallel region or a
// OneThreadScope).
inline int matrix_team(std::size_t entries) {
    return entries < kMatrixTeamEntries ? 1 : static_cast<int>(amplitude_team(entries, 0));
}

}  // namespace QuantumInformation
}  // namespace Kelvara3
