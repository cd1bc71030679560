// The flat operation list of a run (see FlatProgram.h).
#include "Core/QuantumMachine/FlatProgram.h"

#include <algorithm>
#include <limits>

namespace Kelvara3 {

namespace {

// Marks change the operations they cover; a circuit without any runs its
// stored operations as they are.
bool has_active_marks(const QCircuit& circuit) {
    // One control mark is enough, while a dagger mark counts only when its flag is true.
    if (!circuit.control_marks().empty()) return true;
    const auto& daggers = circuit.dagger_marks();
    return std::any_of(daggers.begin(), daggers.end(), [](const auto& mark) { return mark.second; });
}

}  // namespace

FlatProgram::FlatProgram(const QProg& prog) {
    // A negative register size counts as 0. The register is a lower bound: add() raises the number
    // for operations on higher qubits. Registers of nested programs are not read, only the qubits
    // their operations use.
    m_qubits_num = static_cast<std::size_t>(std::max<std::int64_t>(0, prog.qubit_register().size));
    add(prog);
}

// Saturates: qubit 2^64 - 1 must not count as a program of no qubits.
void FlatProgram::use_qubit(std::size_t q) {
    m_qubits_num = std::max(m_qubits_num, q == std::numeric_limits<std::size_t>::max() ? q : q + 1);
}

// The entry is made from the gate's address, so the gate must stay in place for as long as the
// list is used.
void FlatProgram::add_gate(const QGate& gate) {
    for (const std::size_t q : gate.target_qubits()) use_qubit(q);
    for (const std::size_t q : gate.control_qubits()) use_qubit(q);
    m_operations.emplace_back(&gate);
}

void FlatProgram::add(const QProg& prog) {
    const auto& nodes = prog.stored_operations();
    // Room for this level only; nested programs and circuits may add more entries than their one
    // node.
    m_operations.reserve(m_operations.size() + nodes.size());
    for (const QProgNode& node : nodes) {
        if (const auto* gate = std::get_if<QGate>(&node)) {
            add_gate(*gate);
        } else if (const auto* circuit = std::get_if<QCircuit>(&node)) {
            add(*circuit);
        } else if (const auto* karus = std::get_if<Karus>(&node)) {
            for (const std::size_t q : karus->qubits()) use_qubit(q);
            m_operations.emplace_back(karus);
        } else if (const auto* measure = std::get_if<QMeasure>(&node)) {
            use_qubit(measure->get_qubit());
            m_operations.emplace_back(measure);
        } else {
            // Nested programs are expanded in place, so the list keeps the order of execution.
            add(std::get<QProg>(node));
        }
    }
}

void FlatProgram::add(const QCircuit& circuit) {
    if (has_active_marks(circuit)) {
        // The returned gates last only as long as this loop, so each is moved into m_copies first
        // and the entry points there. Earlier copies must keep their addresses as m_copies grows.
        for (QGate& gate : circuit.gate_operations(false)) add_gate(m_copies.emplace_back(std::move(gate)));
        return;
    }
    for (const QCircuitNode& node : circuit.stored_operations()) {
        if (const auto* gate = std::get_if<QGate>(&node)) {
            add_gate(*gate);
        } else {
            // The marks are tested again for each nested circuit, so a marked one inside an
            // unmarked one copies just its own gates.
            add(std::get<QCircuit>(node));
        }
    }
}

}  // namespace Kelvara3
