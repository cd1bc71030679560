// Basis permutations of two- and three-qubit indices: entry k of an array is
// the new index of basis index k.
#pragma once

#include <array>
#include <cstdint>

namespace Kelvara3 {

struct SingletonPermutation {
    constexpr SingletonPermutation()
        : swap_01_two{0, 2, 1, 3},
          swap_01_three{0, 2, 1, 3, 4, 6, 5, 7},
          swap_12_three{0, 1, 4, 5, 2, 3, 6, 7},
          rotate_up_three{0, 2, 4, 6, 1, 3, 5, 7},
          rotate_down_three{0, 4, 1, 5, 2, 6, 3, 7},
          swap_02_three{0, 4, 2, 6, 1, 5, 3, 7} {}

    // The one process-wide table, a constant of the library: it exists
    // before any code runs and is never destroyed.
    static const SingletonPermutation& get_instance();

    std::array<std::int32_t, 4> swap_01_two;     // two qubits: positions 0 and 1 exchanged
    std::array<std::int32_t, 8> swap_01_three;   // three qubits: positions 0 and 1 exchanged
    std::array<std::int32_t, 8> swap_12_three;   // three qubits: positions 1 and 2 exchanged
    std::array<std::int32_t, 8> rotate_up_three;    // k -> (2k mod 8) + k div 4
    std::array<std::int32_t, 8> rotate_down_three;  // k -> k div 2 + 4 (k mod 2)
    std::array<std::int32_t, 8> swap_02_three;   // three qubits: positions 0 and 2 exchanged
};

}  // namespace Kelvara3
