// The table of two- and three-qubit basis permutations.
#include "Core/QuantumCircuit/GateUnitaryMatrix/SingletonPermutation.h"

namespace Kelvara3 {

SingletonPermutation::SingletonPermutation()
    : swap_01_two{0, 2, 1, 3},
      swap_01_three{0, 2, 1, 3, 4, 6, 5, 7},
      swap_12_three{0, 1, 4, 5, 2, 3, 6, 7},
      rotate_up_three{0, 2, 4, 6, 1, 3, 5, 7},
      rotate_down_three{0, 4, 1, 5, 2, 6, 3, 7},
      swap_02_three{0, 4, 2, 6, 1, 5, 3, 7} {}

const SingletonPermutation& SingletonPermutation::get_instance() {
    static const SingletonPermutation instance;
    return instance;
}

namespace {
// Built as the library loads, so that no fork finds it half-built (ForkSafeLock.h).
[[maybe_unused]] const auto& g_permutations_on_load = SingletonPermutation::get_instance();
}  // namespace

}  // namespace Kelvara3
