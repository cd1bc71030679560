// The noisy-program generator: a traversal that copies gates and measurements
// into a new program and inserts each gate's errors right after it.
#include "Core/Noise/NoiseCircuit.h"

#include <cstddef>
#include <vector>

#include "Core/Noise/NoiseUtils.h"

namespace Kelvara3 {

// Built without the large reservation of a user-facing program: a fresh one
// is made for every shot of a noisy run.
NoiseCircuit::NoiseCircuit() : m_output(std::size_t{0}) {}

// One generator per thread: its traversal state and output program change
// on every call, so machines generating noisy programs on several threads at
// once each need their own.
NoiseCircuit& NoiseCircuit::get_instance() {
    thread_local NoiseCircuit m_instance;
    return m_instance;
}

const QProg& NoiseCircuit::generate(const QProg& program, const NoiseModel& model) {
    m_model = model;
    m_output = QProg(std::size_t{0});
    m_traversal_info.dagger = false;
    m_traversal_info.controls.clear();
    m_traversal_info.optimize_measure = true;
    m_traversal_info.measure_qubits.clear();
    m_traversal_info.measure_cbits.clear();
    process_operations(program.operations(), false);
    return m_output;
}

void NoiseCircuit::process_gate(const QGate& gate) {
    if (gate.gate_type() == GateType::BARRIER) {
        return;
    }
    std::vector<std::size_t> controls = gate.control_qubits();
    controls.insert(controls.end(), m_traversal_info.controls.begin(),
                    m_traversal_info.controls.end());
    NoiseUtils::unique_vector(controls);
    m_output << (m_traversal_info.dagger ? gate.dagger() : gate).control(controls);

    // Noise acts where the gate acts: on its targets, not on its controls.
    const std::vector<std::size_t> noise_qubits = gate.target_qubits();
    if (!m_model.check(gate.gate_type(), noise_qubits)) {
        return;
    }
    for (const auto& error : m_model.get_quantum_error(gate.gate_type(), noise_qubits)) {
        if (error.error_type() == NoiseOpType::PAULI_OPS) {
            m_output << error.error_circuit(noise_qubits);
        } else {
            m_output << error.error_karus(noise_qubits);
        }
    }
}

void NoiseCircuit::process_measure(const QMeasure& measure) {
    QMeasure copy = measure;
    if (const auto* read_out = m_model.find_read_out_error(measure.get_qubit())) {
        copy.set_read_out_error(*read_out);
    }
    m_output << copy;
}

}  // namespace Kelvara3
