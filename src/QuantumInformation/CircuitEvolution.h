// A circuit applied to amplitudes held by the caller, gate by gate on the CPU
// simulator's kernels (fused into blocks where the state is large enough for
// that to pay), without forming the circuit's unitary. States evolve by this,
// and the circuit-form unitary runs its basis columns through it.
#pragma once

#include <complex>
#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "Core/QuantumCircuit/QCircuit.h"

namespace Kelvara3 {
namespace QuantumInformation {

// The qubits a circuit spans: one more than the highest qubit it uses
// (QCircuit::qubits, control marks included), 0 for a circuit that uses
// none: the qubit count of its unitary.
struct CircuitSpan {
    bool empty = true;
    std::size_t highest = 0;
    // A gate on qubit 2^64 - 1 spans 2^64 qubits, one more than size_t
    // holds: the count saturates there, still wider than any state.
    std::size_t width() const;
    // The count in decimal, exact where width() saturates.
    std::string width_text() const;
};
CircuitSpan circuit_span(const QCircuit& circuit);

// The 2^n amplitudes at `data`, an n-qubit state (bit q of an index is qubit
// q), := U times themselves, U the circuit's unitary with every dagger and
// control mark applied, identity on the qubits from the circuit's width
// (circuit_span) up to n - 1. Requires that width <= n. The gates run in
// place on the caller's storage, on the OpenMP team for large states unless
// called inside a parallel region or a OneThreadScope. `prepare`, when given, is
// called once the circuit is read and before its first gate, as part of the
// same run for the default team (TeamRun): the caller writes the start
// state there into fresh storage, so that a short circuit's run still starts
// its team for the fill. A failing gate (one without a matrix, say) throws;
// the amplitudes are then left partly evolved, so callers that promise to
// change nothing on failure evolve fresh storage.
//
// Gates are fused into blocks from kFusionMinQubits qubits up, as in a machine
// run, or at any size with `fuse_any_size`: columns laid side by side in one
// state ask for that, so that the bits of a column do not depend on how many
// columns share its state (fusing on qubits no gate touches changes nothing
// else). Without blocks, runs of one-qubit gates on a qubit are still
// multiplied into one matrix, as in a machine run.
void evolve_amplitudes(const QCircuit& circuit, std::complex<double>* data, std::size_t n,
                       bool fuse_any_size = false, const std::function<void()>& prepare = {});
// The same on a vector, which must hold 2^n amplitudes.
void evolve_amplitudes(const QCircuit& circuit, std::vector<std::complex<double>>& amplitudes, std::size_t n,
                       bool fuse_any_size = false);

}  // namespace QuantumInformation
}  // namespace Kelvara3
