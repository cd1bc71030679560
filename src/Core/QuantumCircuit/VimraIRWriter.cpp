// VimraIR text of gates, measurements, circuits and programs.
//
// A circuit's marks become CONTROL and DAGGER blocks around exactly the
// operations they cover. Inside a DAGGER block the lines are written in the
// order of the circuit before it was daggered (the reverse of the stored
// order): the reader builds the block in text order and then daggers it, which
// reverses it again, so a written circuit reads back as the same circuit.
#include <algorithm>
#include <iostream>
#include <stdexcept>
#include <string>
#include <variant>
#include <vector>

#include <fmt/format.h>

#include "Core/QuantumCircuit/QCircuit.h"
#include "Core/QuantumCircuit/QMeasure.h"
#include "Core/QuantumCircuit/QProg.h"
#include "Core/QuantumCircuit/QuantumGate/QGate.h"

namespace Kelvara3 {
namespace {

void raise_to(std::size_t& running_max, std::size_t index) {
    if (index > running_max) running_max = index;
}

// "q[a],q[b],..." with every index raising the running maximum.
void append_qubits(std::string& out, const std::vector<std::size_t>& qubits, std::size_t& max_qubit) {
    for (std::size_t i = 0; i < qubits.size(); ++i) {
        if (i != 0) out += ',';
        out += "q[";
        out += std::to_string(qubits[i]);
        out += ']';
        raise_to(max_qubit, qubits[i]);
    }
}

// The text language spells two kinds differently from their display names.
std::string gate_keyword(const QGate& gate) {
    switch (gate.gate_type()) {
        case GateType::CP:
            return "CR";
        case GateType::RPHI:
            return "RPhi";
        default:
            return gate.name();
    }
}

// What the circuit's own marks do to the operation at one position, as
// flattening applies them: the controls of every control mark covering it
// (repeats dropped, order of first appearance) and the parity of the set
// dagger marks covering it.
struct Coverage {
    std::vector<std::size_t> controls;
    bool dagger = false;

    bool operator==(const Coverage& other) const {
        return dagger == other.dagger && controls == other.controls;
    }
};

Coverage coverage_at(const QCircuit& circuit, std::size_t position) {
    Coverage cov;
    for (const auto& mark : circuit.control_marks()) {
        if (mark.first <= position) continue;
        for (std::size_t q : mark.second)
            if (std::find(cov.controls.begin(), cov.controls.end(), q) == cov.controls.end())
                cov.controls.push_back(q);
    }
    for (const auto& mark : circuit.dagger_marks())
        if (mark.first > position && mark.second) cov.dagger = !cov.dagger;
    return cov;
}

void append_node(std::string& out, const QCircuitNode& node, std::size_t& max_qubit, unsigned int precision) {
    if (const auto* gate = std::get_if<QGate>(&node))
        out += gate->ir_str(max_qubit, precision);
    else
        out += std::get<QCircuit>(node).ir_str(max_qubit, precision);
}

}  // namespace

std::string QGate::ir_str(std::size_t& max_qubit, unsigned int precision) const {
    std::string out;
    if (!m_control_qubits.empty()) {
        out += "CONTROL ";
        append_qubits(out, m_control_qubits, max_qubit);
        out += '\n';
    }
    if (m_is_dagger) out += "DAGGER\n";
    out += gate_keyword(*this);
    out += ' ';
    append_qubits(out, m_target_qubits, max_qubit);
    if (!m_parameters.empty()) {
        out += ",(";
        for (std::size_t i = 0; i < m_parameters.size(); ++i) {
            if (i != 0) out += ',';
            out += fmt::format("{:.{}f}", m_parameters[i], precision);
        }
        out += ')';
    }
    out += '\n';
    if (m_is_dagger) out += "ENDDAGGER\n";
    if (!m_control_qubits.empty()) out += "ENDCONTROL\n";
    return out;
}

std::string QMeasure::ir_str(std::size_t& max_qubit, std::size_t& max_cbit) const {
    const std::size_t qubit = m_qubit.index();
    const std::size_t cbit = m_cbit.index();
    raise_to(max_qubit, qubit);
    raise_to(max_cbit, cbit);
    return "MEASURE q[" + std::to_string(qubit) + "],c[" + std::to_string(cbit) + "]\n";
}

// Marks cover prefixes of the stored list, so the operations fall into runs of
// equal coverage; each run is written as one block. A circuit whose marks all
// cover every operation (the usual case) is thus one CONTROL block around one
// DAGGER block.
std::string QCircuit::ir_str(std::size_t& max_qubit, unsigned int precision) const {
    std::string out;
    const std::size_t n = m_operations.size();
    std::size_t begin = 0;
    while (begin < n) {
        const Coverage cov = coverage_at(*this, begin);
        std::size_t end = begin + 1;
        while (end < n && coverage_at(*this, end) == cov) ++end;

        if (!cov.controls.empty()) {
            out += "CONTROL ";
            append_qubits(out, cov.controls, max_qubit);
            out += '\n';
        }
        if (cov.dagger) {
            // Stored order is the execution order of the inverse; the block
            // wants the order before daggering.
            out += "DAGGER\n";
            for (std::size_t i = end; i-- > begin;) append_node(out, m_operations[i], max_qubit, precision);
            out += "ENDDAGGER\n\n";
        } else {
            for (std::size_t i = begin; i < end; ++i) append_node(out, m_operations[i], max_qubit, precision);
        }
        if (!cov.controls.empty()) out += "ENDCONTROL\n\n";
        begin = end;
    }
    return out;
}

std::string QCircuit::vimrair(unsigned int precision) const {
    std::size_t max_qubit = 0;
    const std::string body = ir_str(max_qubit, precision);
    return "QINIT " + std::to_string(max_qubit + 1) + "\nCREG 1\n" + body;
}

std::string QProg::ir_str(std::size_t& max_qubit, std::size_t& max_cbit, unsigned int precision) const {
    std::string out;
    for (const auto& node : operations()) {
        switch (node.index()) {
            case 0:
                out += std::get<QGate>(node).ir_str(max_qubit, precision);
                break;
            case 1:
                out += std::get<QCircuit>(node).ir_str(max_qubit, precision);
                break;
            case 2:
                out += "// Karus\n";
                std::cerr << "Warrning: \n"
                          << "\t<Code Pos> QProg\n"
                          << "\t<Note> The QProg Node is Karus, it will not be show\n";
                break;
            case 3:
                out += std::get<QMeasure>(node).ir_str(max_qubit, max_cbit);
                break;
            case 4:
                out += std::get<QProg>(node).ir_str(max_qubit, max_cbit, precision);
                break;
            default:
                throw std::runtime_error("QProg::ir_str: unknown operation kind");
        }
    }
    return out;
}

std::string QProg::vimrair(unsigned int precision) const {
    std::size_t max_qubit = 0;
    std::size_t max_cbit = 0;
    const std::string body = ir_str(max_qubit, max_cbit, precision);
    return "QINIT " + std::to_string(max_qubit + 1) + "\nCREG " + std::to_string(max_cbit + 1) + "\n" + body;
}

}  // namespace Kelvara3
