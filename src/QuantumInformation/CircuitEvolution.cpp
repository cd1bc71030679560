// Gate-by-gate evolution of caller-held amplitudes on the CPU backend.
//
// A private executor over a private double-precision backend: the caller's
// amplitudes are lent to the backend as its live state (no copy, no held
// initial state), and the program executor walks the flattened circuit and
// dispatches every gate to its kernel exactly as a machine run does.
// Nothing is shared between calls, so evolutions on separate threads do not
// meet.
#include "CircuitEvolution.h"

#include <algorithm>
#include <limits>
#include <stdexcept>
#include <string>

#include "Core/QuantumCircuit/QProg.h"
#include "Core/QuantumMachine/CPUQVM/CPUQVM.h"
#include "Core/QuantumMachine/CPUQVM/TeamChoice.h"
#include "Core/QuantumMachine/FlatProgram.h"
#include "Core/QuantumMachine/GateFusion.h"

namespace Kelvara3 {
namespace QuantumInformation {

namespace {

using Amplitude = std::complex<double>;

class AmplitudeEvolver final : public QuantumState<QStateCPU<double>> {
public:
    void run(const QCircuit& circuit, Amplitude* data, std::size_t n, bool fuse_any_size,
             const std::function<void()>& prepare) {
        const QProg program(circuit);
        const FlatProgram flat(program);
        reset_traversal(false);
        // The fill counts as one more pass.
        const TeamRun team_run(circuit_work(n, flat.operations().size() + (prepare ? 1 : 0), 1));
        if (prepare) prepare();
        // The kernels check that the lent state has 2^n amplitudes.
        m_backend.set_qubits_num(n);
        m_backend.lend_state(data, std::size_t{1} << n);
        try {
            const bool fuse = fuse_any_size || n >= kFusionMinQubits;
            set_fusion_width(fuse ? QStateCPU<double>::fusion_width() : 0, n, true);
            execute(flat);
            set_fusion_width(0);
        } catch (...) {
            abandon_fusion();
            m_backend.end_loan();
            throw;
        }
        m_backend.end_loan();
    }
};

}  // namespace

std::size_t CircuitSpan::width() const {
    if (empty) return 0;
    return highest == std::numeric_limits<std::size_t>::max() ? highest : highest + 1;
}

std::string CircuitSpan::width_text() const {
    if (empty || highest < std::numeric_limits<std::size_t>::max()) return std::to_string(width());
    // One more than the highest qubit, by its last digit, which is no 9.
    static_assert(std::numeric_limits<std::size_t>::max() % 10 != 9);
    return std::to_string(highest / 10) + std::to_string(highest % 10 + 1);
}

CircuitSpan circuit_span(const QCircuit& circuit) {
    const std::vector<std::size_t> qubits = circuit.qubits();
    CircuitSpan span;
    if (!qubits.empty()) {
        span.empty = false;
        span.highest = *std::max_element(qubits.begin(), qubits.end());
    }
    return span;
}

void evolve_amplitudes(const QCircuit& circuit, Amplitude* data, std::size_t n, bool fuse_any_size,
                       const std::function<void()>& prepare) {
    if (n >= 63) {
        throw std::runtime_error("Error: evolve_amplitudes: no state of " + std::to_string(n) + " qubits exists.");
    }
    AmplitudeEvolver evolver;
    evolver.run(circuit, data, n, fuse_any_size, prepare);
}

void evolve_amplitudes(const QCircuit& circuit, std::vector<Amplitude>& amplitudes, std::size_t n,
                       bool fuse_any_size) {
    if (n >= 63 || amplitudes.size() != (std::size_t{1} << n)) {
        throw std::runtime_error("Error: evolve_amplitudes: " + std::to_string(amplitudes.size()) +
                                 " amplitudes are no state of " + std::to_string(n) + " qubits.");
    }
    evolve_amplitudes(circuit, amplitudes.data(), n, fuse_any_size);
}

}  // namespace QuantumInformation
}  // namespace Kelvara3
