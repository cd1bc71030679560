// Ordered list of gates and nested circuits with a unique name, a lazily
// rebuilt qubit cache, and dagger and control marks. A mark covers the
// operations the circuit held when it was made; marks are applied to copies of
// the operations when the circuit is flattened, never to the circuit itself,
// except that marks covering only a prefix are pushed into the operations they
// cover before a reversal or a new mark, so they can never come to cover
// operations appended after them.
#pragma once

#include <cstddef>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "Core/QuantumCircuit/LayerTypes.h"
#include "Core/QuantumCircuit/QuantumGate/QGate.h"
#include "Core/QuantumCircuit/QuantumRegister.h"

namespace Kelvara3 {

class QCircuit;

// Alternative 0 a gate, 1 a nested circuit held by value.
using QCircuitNode = std::variant<QGate, QCircuit>;

class QCircuit {
public:
    using DaggerMark = std::pair<std::size_t, bool>;
    using ControlMark = std::pair<std::size_t, std::vector<std::size_t>>;

    QCircuit();
    // Qubits 0 .. n-1 come first in the qubit list whether used or not.
    explicit QCircuit(std::size_t n);

    QCircuit(const QCircuit&) = default;
    QCircuit(QCircuit&&) noexcept = default;
    QCircuit& operator=(const QCircuit&) = default;
    QCircuit& operator=(QCircuit&&) noexcept = default;
    ~QCircuit() = default;

    // The new operation is covered by no existing mark.
    QCircuit& operator<<(QGate gate);
    QCircuit& operator<<(QCircuit circuit);

    const std::string& name() const { return m_name; }

    // Flag of the first dagger mark whose position is above p.
    bool is_dagger(const std::size_t& p) const;
    // Qubits of the first control mark, which holds every control qubit added.
    std::vector<std::size_t> control_qubits() const;
    // Every qubit the operations use, in first-use order.
    std::vector<std::size_t> target_qubits() const;
    // control_qubits() followed by target_qubits(); a qubit may appear twice.
    std::vector<std::size_t> qubits() const;
    void update_qubits_cache() const;

    // Throws "You have set an illegal control qubit <q>." for a qubit the
    // circuit already uses; nothing changes then.
    void control_in_place(const std::vector<std::size_t>& qs);
    QCircuit& add_control_in_place(const std::vector<std::size_t>& qs);
    QCircuit control(const std::vector<std::size_t>& qs) const;
    void clear_control();

    // Toggles the dagger and reverses the stored order, so the stored order is
    // always the execution order of the circuit as it now stands.
    QCircuit& dagger_in_place();
    QCircuit dagger() const;
    // Brings the circuit into the daggered (true) or plain (false) state;
    // reverses the stored order only when that state changes.
    QCircuit& set_dagger(bool dagger);

    // Drops every operation and every mark; name and qubit cache stay.
    void clear();

    // All gates with every mark applied, nested circuits expanded in place;
    // with only_double, just the gates acting on exactly two qubits.
    std::vector<QGate> gate_operations(bool only_double = false) const;

    // A copy of the stored operations with this circuit's marks pushed into
    // them (nested circuits receive them as marks of their own).
    std::vector<QCircuitNode> marked_operations() const;

    // Layering, depth, counts (Layering.cpp). Positions index gate_operations(false).
    std::size_t depth(bool only_double = false) const;
    std::unordered_map<std::string, int> count_ops(bool only_double = false) const;
    int num_2q_gate() const;
    std::vector<std::vector<QProgOperation>> layers_of_operation(LayerConfig config) const;
    std::vector<std::vector<std::size_t>> get_qubits_of_gates() const;
    std::vector<std::vector<std::size_t>> layers_of_gate() const;
    std::vector<LayerOfGates> layer_of_gate_with_single_double_gates_seperated() const;

    // VimraIR text (VimraIRWriter.cpp): the body alone, raising max_qubit, or
    // with the QINIT and CREG headers.
    std::string ir_str(std::size_t& max_qubit, unsigned int precision) const;
    std::string vimrair(unsigned int precision) const;

    const std::vector<QCircuitNode>& stored_operations() const { return m_operations; }
    const std::vector<DaggerMark>& dagger_marks() const { return m_dagger_marks; }
    const std::vector<ControlMark>& control_marks() const { return m_control_marks; }
    // The qubit cache; call update_qubits_cache() first for a current view.
    const QuantumRegister& qubit_register() const { return m_register; }

private:
    bool has_partial_marks() const;
    void push_partial_marks();

    std::vector<DaggerMark> m_dagger_marks;
    mutable QuantumRegister m_register;
    std::string m_name;
    std::vector<ControlMark> m_control_marks;
    std::vector<QCircuitNode> m_operations;
};

}  // namespace Kelvara3
