// Sums over a large state that come out the same bits on any number of
// threads (private to the CPU simulator): fixed slices are summed in index
// order, then the slice sums in slice order, whichever thread summed a slice.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "Core/QuantumMachine/CPUQVM/TeamChoice.h"

namespace Kelvara3 {

// Amplitudes per slice: the same on every thread count.
constexpr std::uint64_t kSumSlice = std::uint64_t{1} << 12;

// The sum of term(i) over slice c of [0, count), in index order.
template <class Term>
double slice_sum(std::uint64_t c, std::uint64_t count, const Term& term) {
    double sum = 0.0;
    const std::uint64_t end = std::min(count, (c + 1) * kSumSlice);
    for (std::uint64_t i = c * kSumSlice; i < end; ++i) sum += term(i);
    return sum;
}

// Every slice's sum, slice c covering [c * kSumSlice, (c + 1) * kSumSlice)
// of [0, count), on the team.
template <class Term>
std::vector<double> slice_sums(std::uint64_t count, const TeamChoice& team, const Term& term) {
    const std::uint64_t slices = (count + kSumSlice - 1) / kSumSlice;
    std::vector<double> partial(static_cast<std::size_t>(slices), 0.0);
    TeamRegionTimer timer(team);
    if (team.threads <= 1 || slices <= 1) {
        for (std::uint64_t c = 0; c < slices; ++c) partial[static_cast<std::size_t>(c)] = slice_sum(c, count, term);
        timer.finish();
        return partial;
    }
    const auto signed_slices = static_cast<std::int64_t>(slices);
#pragma omp parallel num_threads(static_cast<int>(team.threads))
    {
        const TeamRegionTimer::Share timed(timer);
#pragma omp for schedule(static) nowait
        for (std::int64_t c = 0; c < signed_slices; ++c) {
            partial[static_cast<std::size_t>(c)] = slice_sum(static_cast<std::uint64_t>(c), count, term);
        }
    }
    timer.finish();
    return partial;
}

// Sum of term(i) for i below count, on the team.
template <class Term>
double sliced_sum(std::uint64_t count, const TeamChoice& team, const Term& term) {
    double total = 0.0;
    if (team.threads <= 1 || count <= kSumSlice) {
        // The same sums in the same order, without the list.
        TeamRegionTimer timer(team);
        for (std::uint64_t c = 0; c * kSumSlice < count; ++c) total += slice_sum(c, count, term);
        timer.finish();
        return total;
    }
    for (const double part : slice_sums(count, team, term)) total += part;
    return total;
}

}  // namespace Kelvara3
