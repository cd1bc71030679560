// A circuit applied to amplitudes held by the caller, gate by gate on the CPU
// simulator's kernels (fused into blocks where the state is large enough for
// that to pay), without forming the circuit's unitary. States evolve by this,
// and the circuit-form unitary runs its basis columns through it.
#pragma once

#include <complex>
#include <cstddef>
#include <vector>

#include "Core/QuantumCircuit/QCircuit.h"

namespace Kelvara3 {
namespace QuantumInformation {

// One more than the highest qubit the circuit uses (QCircuit::qubits, control
// marks included), 0 for a circuit that uses none: the qubit count of its
// unitary.
std::size_t circuit_width(const QCircuit& circuit);

// amplitudes := U amplitudes for the 2^n amplitudes of an n-qubit state (bit
// q of an index is qubit q), U the circuit's unitary with every dagger and
// control mark applied, identity on the qubits from circuit_width(circuit) up
// to n - 1. Requires circuit_width(circuit) <= n. Runs on the OpenMP team for
// large states unless called inside a parallel region or a OneThreadScope.
// A failing gate (one without a matrix, say) throws; the amplitudes are then
// left partly evolved, so callers that promise to change nothing on failure
// pass a copy.
//
// Gates are fused into blocks from kFusionMinQubits qubits up, as in a machine
// run, or at any size with `fuse_any_size`: columns laid side by side in one
// state ask for that, so that the bits of a column do not depend on how many
// columns share its state (fusing on qubits no gate touches changes nothing
// else). Without blocks, runs of one-qubit gates on a qubit are still
// multiplied into one matrix, as in a machine run.
void evolve_amplitudes(const QCircuit& circuit, std::vector<std::complex<double>>& amplitudes, std::size_t n,
                       bool fuse_any_size = false);

// A copy of `count` amplitudes, and `count` zeros; a vector that cannot be
// allocated is refused with a std::runtime_error naming the qubit count.
std::vector<std::complex<double>> amplitude_copy(const std::complex<double>* data, std::size_t count);
std::vector<std::complex<double>> amplitude_zeros(std::size_t count);

}  // namespace QuantumInformation
}  // namespace Kelvara3
