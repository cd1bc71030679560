// Traversal base of programs: walks an operation list and hands each
// operation to a virtual operation by kind, carrying the traversal state. The
// program executor and the noisy-program generator derive from it. Also holds
// the measurement pre-pass that decides whether every measurement stands after
// the last gate on its qubit, so that a run may sample all shots from one
// final state.
#pragma once

#include <cstddef>
#include <variant>
#include <vector>

#include "Core/Noise/Karus.h"
#include "Core/QuantumCircuit/QCircuit.h"
#include "Core/QuantumCircuit/QMeasure.h"
#include "Core/QuantumCircuit/QProg.h"
#include "Core/QuantumCircuit/QuantumGate/QGate.h"

namespace Kelvara3 {

// Users reset it before each traversal; the base never does.
struct TraversalInfo {
    // When true, the operations now traversed are to be daggered.
    bool dagger = false;
    // Inherited control qubits, to be added to every gate now traversed.
    std::vector<std::size_t> controls;
    // True while no gate has been found acting on an already measured qubit.
    bool optimize_measure = false;
    // Parallel lists: each classical bit once, with the qubit last measured into it.
    std::vector<std::size_t> measure_qubits;
    std::vector<std::size_t> measure_cbits;
};

class QProgProcessor {
public:
    QProgProcessor() = default;
    // Declared, as the virtual destructor would leave a move a copy; moves
    // never throw, so that the machines' do not.
    QProgProcessor(const QProgProcessor&) = default;
    QProgProcessor(QProgProcessor&&) noexcept = default;
    QProgProcessor& operator=(const QProgProcessor&) = default;
    QProgProcessor& operator=(QProgProcessor&&) noexcept = default;
    virtual ~QProgProcessor() = default;

    // Derived classes apply a gate daggered when its own flag differs from
    // m_traversal_info.dagger, and add m_traversal_info.controls to its controls.
    virtual void process_gate(const QGate& gate);
    virtual void process_karus(const Karus& karus);
    virtual void process_measure(const QMeasure& measure);
    // Walks the circuit with its marks pushed into copies of its operations,
    // so the gates handed on carry the circuit's dagger and controls themselves.
    virtual void process_circuit(const QCircuit& circuit);

    // Nested programs are always walked forward, whatever the outer direction.
    template <class... Ts>
    void process_operations(const std::vector<std::variant<Ts...>>& operations, bool reverse) {
        if (reverse) {
            for (auto it = operations.rbegin(); it != operations.rend(); ++it) {
                std::visit([&](const auto& op) { dispatch(op); }, *it);
            }
        } else {
            for (const auto& node : operations) {
                std::visit([&](const auto& op) { dispatch(op); }, node);
            }
        }
    }

    // The measurement pre-pass. A Kraus operation is random, so a program
    // holding one cannot be sampled from a single final state: it turns the
    // optimisation off.
    template <class... Ts>
    void pre_process_operations(const std::vector<std::variant<Ts...>>& operations) {
        for (const auto& node : operations) {
            if (!m_traversal_info.optimize_measure) {
                return;
            }
            std::visit([&](const auto& op) { pre_dispatch(op); }, node);
        }
    }

    void pre_process_gate(const QGate& gate);
    void pre_process_circuit(const QCircuit& circuit);
    void pre_process_measure(const QMeasure& measure);

    bool is_optimize_measure() const { return m_traversal_info.optimize_measure; }
    void set_optimize_status(bool status) { m_traversal_info.optimize_measure = status; }

protected:
    TraversalInfo m_traversal_info;

private:
    void dispatch(const QGate& gate) { process_gate(gate); }
    void dispatch(const QCircuit& circuit) { process_circuit(circuit); }
    void dispatch(const Karus& karus) { process_karus(karus); }
    void dispatch(const QMeasure& measure) { process_measure(measure); }
    void dispatch(const QProg& prog) { process_operations(prog.operations(), false); }

    void pre_dispatch(const QGate& gate) { pre_process_gate(gate); }
    void pre_dispatch(const QCircuit& circuit) { pre_process_circuit(circuit); }
    void pre_dispatch(const Karus&) { m_traversal_info.optimize_measure = false; }
    void pre_dispatch(const QMeasure& measure) { pre_process_measure(measure); }
    void pre_dispatch(const QProg& prog) { pre_process_operations(prog.operations()); }
};

}  // namespace Kelvara3
