// The table of two- and three-qubit basis permutations.
#include "Core/QuantumCircuit/GateUnitaryMatrix/SingletonPermutation.h"

namespace Kelvara3 {

namespace {
constexpr SingletonPermutation kPermutations;
}  // namespace

const SingletonPermutation& SingletonPermutation::get_instance() { return kPermutations; }

}  // namespace Kelvara3
