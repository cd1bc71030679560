// The one loop that runs slices on the team; see TeamSlices.h.
#include "Core/Utilities/TeamSlices.h"

#include <algorithm>
#include <cstdint>
#include <stdexcept>

#include "Core/QuantumMachine/CPUQVM/TeamChoice.h"

namespace Kelvara3 {

// Cuts count entries into slices and gives the body each half-open range [begin, end) through
// team_loop; the overload without a team first chooses one from the copy work of entries.
void each_slice_on_team(const TeamChoice& team, std::size_t count, std::size_t slice,
                        const std::function<void(std::size_t, std::size_t)>& body, int dynamic) {
    if (slice == 0) throw std::invalid_argument("each_slice_on_team: a slice must hold at least one entry.");
    // Rounds up without forming count + slice - 1, which could overflow: 10 entries in slices of 4
    // make 3 slices, the last being [8, 10).
    const auto slices = static_cast<std::int64_t>(count / slice + (count % slice != 0 ? 1 : 0));
    team_loop(team, slices, [&](std::int64_t s) {
        const std::size_t begin = static_cast<std::size_t>(s) * slice;
        body(begin, begin + std::min(slice, count - begin));
    }, dynamic);
}

void each_slice_on_team(std::size_t count, std::size_t slice, std::size_t entries,
                        const std::function<void(std::size_t, std::size_t)>& body, int dynamic) {
    each_slice_on_team(matrix_team(copy_work(entries)), count, slice, body, dynamic);
}

}  // namespace Kelvara3
