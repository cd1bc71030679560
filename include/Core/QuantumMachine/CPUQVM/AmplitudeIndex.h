// Index arithmetic of amplitude groups, shared by every amplitude kernel.
//
// A gate on k target qubits of an n-qubit state acts on 2^(n-k) groups of
// 2^k amplitudes that agree on every bit except the target bits. A kernel
// turns its group counter into the group's base index (target bits all 0) by
// inserting zero bits at the target positions; a controlled kernel acts on a
// group only when every control bit of the base is 1.
#pragma once

#include <cstddef>
#include <cstdint>

namespace Kelvara3 {

// i with a zero bit inserted at position p: bits of i at p and above move up by one.
constexpr std::uint64_t insert_zero_bit(std::uint64_t i, std::size_t p) {
    const std::uint64_t low = i & ((std::uint64_t{1} << p) - 1);
    return ((i ^ low) << 1) | low;
}

// i with zero bits inserted at m ascending positions, the lowest first.
constexpr std::uint64_t insert_zero_bits(std::uint64_t i, const std::size_t* ascending,
                                         std::size_t m) {
    for (std::size_t j = 0; j < m; ++j) i = insert_zero_bit(i, ascending[j]);
    return i;
}

// The control rule: a group takes part when its base has every control bit set.
constexpr bool controls_set(std::uint64_t base, std::uint64_t control_mask) {
    return (base & control_mask) == control_mask;
}

// The next index above b whose bits in `fixed` are 0 and whose bits in
// `low_run` are 0, when b already satisfies both: the carry of the increment
// runs through the fixed bits and the low run to the next free bit.
constexpr std::uint64_t next_free_index(std::uint64_t b, std::uint64_t fixed, std::uint64_t low_run) {
    return ((b | fixed | low_run) + 1) & ~fixed;
}

}  // namespace Kelvara3
