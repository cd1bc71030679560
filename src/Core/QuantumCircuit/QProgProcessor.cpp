// Default traversal steps and the measurement pre-pass.
#include "Core/QuantumCircuit/QProgProcessor.h"

#include <algorithm>

#include "Core/Utilities/ErrorReport.h"

namespace Kelvara3 {

namespace {

// Supplies the default steps for walking a program and a pre-pass over its measurements. The gate,
// Kraus and measurement steps only report an error, so a subclass has to override those it
// reaches, while the circuit step resolves marks and hands the operations to process_operations.
// The pre-pass records measured qubits in m_traversal_info and clears optimize_measure when a
// later gate touches one, so it depends on operations arriving in program order.
constexpr const char* kSource = "QProgProcessor.h";
constexpr const char* kSubclassMessage = "must be implemented by subclass.";

bool contains(const std::vector<std::size_t>& list, std::size_t q) {
    return std::find(list.begin(), list.end(), q) != list.end();
}

}  // namespace

void QProgProcessor::process_gate(const QGate&) { report_error(kSource, 20, "process_gate", kSubclassMessage); }

void QProgProcessor::process_karus(const Karus&) { report_error(kSource, 26, "process_karus", kSubclassMessage); }

void QProgProcessor::process_measure(const QMeasure&) {
    report_error(kSource, 32, "process_measure", kSubclassMessage);
}

void QProgProcessor::process_circuit(const QCircuit& circuit) {
    // Marks may cover only a prefix of the circuit, so they are applied per
    // operation rather than to the traversal state for the whole circuit.
    process_operations(circuit.marked_operations(), false);
}

void QProgProcessor::pre_process_gate(const QGate& gate) {
    const auto& measured = m_traversal_info.measure_qubits;
    if (measured.empty()) return;
    const auto touches_measured = [&measured](const std::vector<std::size_t>& qubits) {
        for (std::size_t q : qubits) {
            if (contains(measured, q)) return true;
        }
        return false;
    };
    // Acting as a control counts as touching, whether the control belongs to the gate or to the
    // surrounding traversal.
    if (touches_measured(gate.control_qubits()) || touches_measured(m_traversal_info.controls) ||
        touches_measured(gate.target_qubits())) {
        m_traversal_info.optimize_measure = false;
    }
}

void QProgProcessor::pre_process_circuit(const QCircuit& circuit) {
    for (const auto& node : circuit.marked_operations()) {
        // The flag is only ever cleared in this pre-pass, so once it is false the remaining
        // operations cannot change the outcome.
        if (!m_traversal_info.optimize_measure) {
            return;
        }
        if (const auto* gate = std::get_if<QGate>(&node)) {
            pre_process_gate(*gate);
        } else {
            pre_process_circuit(std::get<QCircuit>(node));
        }
    }
}

void QProgProcessor::pre_process_measure(const QMeasure& measure) {
    auto& info = m_traversal_info;
    const std::size_t q = measure.get_qubit();
    const std::size_t b = measure.get_cbit().index();
    const auto it = std::find(info.measure_cbits.begin(), info.measure_cbits.end(), b);
    // The two lists run in parallel, with one entry per classical bit, and a later measurement
    // into the same bit replaces the qubit. Qubit 0 into bit 1 and then qubit 2 into bit 1 leaves
    // {2} and {1}, so that entry no longer marks qubit 0 as measured.
    if (it != info.measure_cbits.end()) {
        info.measure_qubits[static_cast<std::size_t>(it - info.measure_cbits.begin())] = q;
    } else {
        info.measure_qubits.push_back(q);
        info.measure_cbits.push_back(b);
    }
}

}  // namespace Kelvara3
