// A program as one flat, ordered list of gates, measurements and Kraus
// operations, as the simulator walks it: nested circuits expanded with their
// dagger and control marks applied, nested programs expanded in place (their
// measurements and Kraus operations kept in order). The list points into the
// program wherever no circuit mark changes an operation, and holds copies of
// the gates of marked circuits only, so a run reads most programs without
// copying a single gate. The program must outlive the list.
#pragma once

#include <cstddef>
#include <deque>
#include <variant>
#include <vector>

#include "Core/Noise/Karus.h"
#include "Core/QuantumCircuit/QCircuit.h"
#include "Core/QuantumCircuit/QMeasure.h"
#include "Core/QuantumCircuit/QProg.h"
#include "Core/QuantumCircuit/QuantumGate/QGate.h"

namespace Kelvara3 {

class FlatProgram {
public:
    using Operation = std::variant<const QGate*, const QMeasure*, const Karus*>;

    explicit FlatProgram(const QProg& prog);

    FlatProgram(const FlatProgram&) = delete;
    FlatProgram& operator=(const FlatProgram&) = delete;

    // The same operations, in the same order, as QProg::operations().
    const std::vector<Operation>& operations() const { return m_operations; }
    // The same count as QProg::qubits_num(): one more than the highest qubit
    // any operation uses, or the program's declared count if that is larger.
    std::size_t qubits_num() const { return m_qubits_num; }

private:
    void add(const QProg& prog);
    void add(const QCircuit& circuit);
    void add_gate(const QGate& gate);
    void use_qubit(std::size_t q);

    std::deque<QGate> m_copies;  // gates of marked circuits, marks applied
    std::vector<Operation> m_operations;
    std::size_t m_qubits_num = 0;
};

}  // namespace Kelvara3
