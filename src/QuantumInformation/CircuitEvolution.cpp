// Gate-by-gate evolution of caller-held amplitudes on the CPU backend.
//
// A private executor over a private double-precision backend: the caller's
// vector becomes the backend's live state by a swap of storage (no copy, no
// held initial state), the program executor walks the flattened circuit and
// dispatches every gate to its kernel exactly as a machine run does, and the
// final amplitudes move back into the caller's vector. Nothing is shared
// between calls, so evolutions on separate threads do not meet.
#include "CircuitEvolution.h"

#include <algorithm>
#include <new>
#include <stdexcept>
#include <string>
#include <utility>

#include "Core/QuantumCircuit/QProg.h"
#include "Core/QuantumMachine/CPUQVM/CPUQVM.h"
#include "Core/QuantumMachine/CPUQVM/TeamChoice.h"
#include "Core/QuantumMachine/FlatProgram.h"
#include "Core/QuantumMachine/GateFusion.h"
#include "FreshPages.h"
#include "StateSize.h"

namespace Kelvara3 {
namespace QuantumInformation {

namespace {

using Amplitude = std::complex<double>;

class AmplitudeEvolver final : public QuantumState<QStateCPU<double>> {
public:
    void run(const QCircuit& circuit, std::vector<Amplitude>& amplitudes, std::size_t n, bool fuse_any_size) {
        const QProg program(circuit);
        const FlatProgram flat(program);
        reset_traversal(false);
        const TeamRun team_run(circuit_work(n, flat.operations().size(), 1));
        // The backend takes the vector's storage, contents included; its
        // kernels check that the live state has 2^n amplitudes.
        m_backend.set_qubits_num(n);
        m_backend.reuse_storage(std::move(amplitudes));
        try {
            const bool fuse = fuse_any_size || n >= kFusionMinQubits;
            set_fusion_width(fuse ? QStateCPU<double>::fusion_width() : 0, n, true);
            execute(flat);
            set_fusion_width(0);
        } catch (...) {
            abandon_fusion();
            m_backend.export_state(amplitudes);
            throw;
        }
        m_backend.export_state(amplitudes);
    }
};

}  // namespace

std::size_t circuit_width(const QCircuit& circuit) {
    const std::vector<std::size_t> qubits = circuit.qubits();
    return qubits.empty() ? 0 : *std::max_element(qubits.begin(), qubits.end()) + 1;
}

void evolve_amplitudes(const QCircuit& circuit, std::vector<Amplitude>& amplitudes, std::size_t n,
                       bool fuse_any_size) {
    if (n >= 63 || amplitudes.size() != (std::size_t{1} << n)) {
        throw std::runtime_error("Error: evolve_amplitudes: " + std::to_string(amplitudes.size()) +
                                 " amplitudes are no state of " + std::to_string(n) + " qubits.");
    }
    AmplitudeEvolver evolver;
    evolver.run(circuit, amplitudes, n, fuse_any_size);
}

namespace {

// A vector of `count` amplitudes that fill(vector) writes, its pages touched
// first (FreshPages.h).
template <class Fill>
std::vector<Amplitude> fresh_amplitudes(std::size_t count, Fill fill) {
    try {
        std::vector<Amplitude> amplitudes;
        amplitudes.reserve(count);
        make_pages_writable(amplitudes.data(), count * sizeof(Amplitude));
        fill(amplitudes);
        return amplitudes;
    } catch (const std::bad_alloc&) {
    } catch (const std::length_error&) {
    }
    throw std::runtime_error("Error: cannot allocate a copy of a state of " +
                             std::to_string(qubits_for_length(count)) + " qubits.");
}

}  // namespace

std::vector<Amplitude> amplitude_copy(const Amplitude* data, std::size_t count) {
    return fresh_amplitudes(count, [&](std::vector<Amplitude>& a) { a.assign(data, data + count); });
}

std::vector<Amplitude> amplitude_zeros(std::size_t count) {
    return fresh_amplitudes(count, [&](std::vector<Amplitude>& a) { a.assign(count, Amplitude(0.0, 0.0)); });
}

}  // namespace QuantumInformation
}  // namespace Kelvara3
