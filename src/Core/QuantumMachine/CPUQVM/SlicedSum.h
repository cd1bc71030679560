// Sums over a large state that come out the same bits on any number of
// threads (private to the CPU simulator): fixed slices are summed in index
// order, then the slice sums in slice order, whichever thread summed a slice.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace Kelvara3 {

// Sum of term(i) for i below count, on `threads` threads.
template <class Term>
double sliced_sum(std::uint64_t count, std::size_t threads, const Term& term) {
    constexpr std::uint64_t kSlice = std::uint64_t{1} << 12;
    const std::uint64_t slices = (count + kSlice - 1) / kSlice;
    const auto slice_sum = [&](std::uint64_t c) {
        double sum = 0.0;
        const std::uint64_t end = std::min(count, (c + 1) * kSlice);
        for (std::uint64_t i = c * kSlice; i < end; ++i) sum += term(i);
        return sum;
    };
    double total = 0.0;
    if (threads <= 1 || slices <= 1) {
        for (std::uint64_t c = 0; c < slices; ++c) total += slice_sum(c);
        return total;
    }
    std::vector<double> partial(static_cast<std::size_t>(slices), 0.0);
    const auto signed_slices = static_cast<std::int64_t>(slices);
#pragma omp parallel for schedule(static) num_threads(static_cast<int>(threads))
    for (std::int64_t c = 0; c < signed_slices; ++c) {
        partial[static_cast<std::size_t>(c)] = slice_sum(static_cast<std::uint64_t>(c));
    }
    for (const double part : partial) total += part;
    return total;
}

}  // namespace Kelvara3
