// The visitors over program operations: drawing one layer's operations, and
// collecting used qubits.
#include "Visualization/NodeHandlers.h"

#include <algorithm>
#include <iostream>

#include "DrawChecks.h"
#include "Visualization/DrawPicture.h"

namespace Kelvara3 {

namespace {

// Works on its own copy, so the operation's list stays as it is. Sorted input makes the labels in
// a spanning box count upwards from the top row.
std::vector<std::size_t> sorted(std::vector<std::size_t> qubits) {
    std::sort(qubits.begin(), qubits.end());
    return qubits;
}

// Circuits and programs are boxes named after them: one row, two rows, or a
// box over all the rows they span.
void draw_named_block(DrawPicture& picture, const std::string& name, const std::vector<std::size_t>& qubits,
                      const std::vector<std::size_t>& controls) {
    // Tests the number of the block's own qubits; the controls are not counted.
    if (qubits.size() == 1) {
        picture.append_single_gate(name, qubits, controls);
    } else if (qubits.size() == 2) {
        picture.append_double_gate(name, qubits);
    } else {
        // An empty list also arrives here, and append_spanning_box returns without drawing
        // anything for it.
        picture.append_oracle_gate(name, qubits);
    }
}

// A gate's or circuit's qubits, then its controls (repeats kept).
template <class Op>
void append_qubits_and_controls(const Op& op, std::vector<std::size_t>& out) {
    const auto qubits = op.qubits();
    const auto controls = op.control_qubits();
    out.insert(out.end(), qubits.begin(), qubits.end());
    out.insert(out.end(), controls.begin(), controls.end());
}

}  // namespace

// Builds the text first, then chooses the picture by the number of targets, and for two targets by
// the gate's kind.
void DrawByLayer::handle_gate_node(QProgOperation& node) {
    const auto& gate = expect_alternative<QGate>(node);
    std::string text = gate.name();
    const std::vector<std::size_t> targets = gate.target_qubits();
    const std::vector<std::size_t> controls = gate.control_qubits();
    // The parameters become part of the name, so showing them also widens the box.
    if (m_picture->param_show()) {
        m_picture->append_gate_param(text, node);
    }

    const auto kind = gate.gate_type();
    // The kind does not matter here: an X with two control qubits is drawn as its box with two
    // dots.
    if (targets.size() == 1) {
        m_picture->append_single_gate(text, targets, controls);
        return;
    }
    if (targets.size() == 2) {
        switch (kind) {
            case GateType::CU:
            case GateType::CNOT:
            case GateType::CZ:
            case GateType::CP:
                // The last target gets the box and the first one a dot: CNOT on {0, 1} puts the
                // dot on row 0 and the box on row 1. append_ctrl_gate takes its target as a row
                // key, hence the conversion here for this argument alone.
                m_picture->append_ctrl_gate(text, row_key(targets.back()), {targets.front()}, controls);
                return;
            case GateType::MS:
            case GateType::RYY:
            case GateType::RXX:
            case GateType::RZZ:
            case GateType::RZX:
            case GateType::ORACLE:
                // The targets keep the gate's own order, so the labels 0 and 1 tell which qubit is
                // the first operand even when it lies on the lower row.
                m_picture->append_double_gate(text, targets);
                return;
            case GateType::ISWAP:
            case GateType::SQISWAP:
            case GateType::SWAP:
                // The order of the targets makes no difference to the picture, since
                // append_swap_gate orders its ends by row.
                m_picture->append_swap_gate(text, targets, controls);
                return;
            default:  // "P00", "P11", a two-qubit "BARRIER", ...: nothing to draw
                return;
        }
    }
    // No target, or three and more: only oracles have a picture.
    if (kind == GateType::ORACLE) {
        // With an empty target list this draws nothing.
        m_picture->append_oracle_gate(text, targets);
    }
}

void DrawByLayer::handle_circuit_node(QProgOperation& node) {
    const auto& circuit = expect_alternative<QCircuit>(node);
    // Both lists are sorted copies, so the labels follow the rows and not the order in which the
    // circuit lists its qubits.
    draw_named_block(*m_picture, circuit.name(), sorted(circuit.qubits()), sorted(circuit.control_qubits()));
}

void DrawByLayer::handle_prog_node(QProgOperation& node) {
    const auto& prog = expect_alternative<QProg>(node);
    // No controls are handed on for a program; the empty list stands in for them.
    draw_named_block(*m_picture, prog.name(), sorted(prog.qubits()), {});
}

void DrawByLayer::handle_measure_node(QProgOperation& node) {
    m_picture->appendMeasure(expect_alternative<QMeasure>(node));
}

void GetUsedQubits::handle_prog_node(QProgOperation& node) {
    std::cout << "handle_prog_node" << std::endl;
    const auto qubits = expect_alternative<QProg>(node).qubits();
    // Adds to what earlier nodes left in m_qubits; a qubit used by several nodes appears several
    // times.
    m_qubits.insert(m_qubits.end(), qubits.begin(), qubits.end());
}

void GetUsedQubits::handle_gate_node(QProgOperation& node) {
    // Controls count as used qubits, because they need rows in the picture as well.
    append_qubits_and_controls(expect_alternative<QGate>(node), m_qubits);
}

void GetUsedQubits::handle_circuit_node(QProgOperation& node) {
    append_qubits_and_controls(expect_alternative<QCircuit>(node), m_qubits);
}

void GetUsedQubits::handle_measure_node(QProgOperation& node) {
    // Just the measured qubit is recorded; the classical bit is not part of this list.
    m_qubits.push_back(expect_alternative<QMeasure>(node).get_qubit());
}

}  // namespace Kelvara3
