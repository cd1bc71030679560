// One gate application: kind, qubits, controls, parameters, dagger flag and,
// for "ORACLE" gates, the unitary itself. Gates are plain values copied into
// circuits, programs and noise rewrites; only the dagger flag and the control
// list change after construction. Operation is the common part shared with
// measurements.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include <Eigen/Core>

#include "Core/QuantumCircuit/QuantumGate/GateType.h"

namespace Kelvara3 {

// Fields common to gates and measurements. Not polymorphic: gates and
// measurements are held by value in tagged unions, never through a base pointer.
class Operation {
public:
    Operation() = default;
    ~Operation() = default;
    Operation(const Operation&) = default;
    Operation(Operation&&) noexcept = default;
    Operation& operator=(const Operation&) = default;
    Operation& operator=(Operation&&) noexcept = default;

protected:
    std::string m_name = "unknown";
    std::int32_t m_operation_type = 0;  // 0 gate, 1 measurement
    std::vector<std::size_t> m_target_qubits;
    std::vector<std::size_t> m_control_qubits;
    // Kept for layout compatibility; nothing fills or reads it.
    std::vector<std::size_t> m_reserved_qubits;
};

class QGate : public Operation {
public:
    // No checks of target or parameter counts here: consumers read by position
    // and decide what a short list means. An unnamed kind throws
    // std::out_of_range("map::at").
    QGate(GateType type, std::vector<std::size_t> targets, const std::vector<double>& parameters);
    QGate(GateType type, std::vector<std::size_t> targets, std::vector<std::size_t> controls,
          const std::vector<double>& parameters);
    // "ORACLE" gate; the matrix must be square with side 2^k, k = qubits.size() >= 1.
    // Qubit order: the matrix indexes the basis over the qubits sorted in
    // ascending order, the lowest qubit as bit 0 of the row and column index,
    // whatever order the list gives them in: on qubits {3, 1}, qubit 1 is
    // bit 0 and qubit 3 bit 1.
    QGate(const Eigen::MatrixXcd& matrix, std::vector<std::size_t> qubits);

    QGate(const QGate&) = default;
    QGate(QGate&&) noexcept = default;
    QGate& operator=(const QGate&) = default;
    QGate& operator=(QGate&&) noexcept = default;
    ~QGate() = default;

    std::string name() const { return m_name; }
    GateType gate_type() const { return m_gate_type; }
    // A gate hands out references, so that a simulator reads every gate of a
    // run without copying its lists; a temporary hands out copies, so that
    // range-for over a temporary's list never dangles.
    const std::vector<std::size_t>& target_qubits() const& { return m_target_qubits; }
    std::vector<std::size_t> target_qubits() && { return std::move(m_target_qubits); }
    const std::vector<std::size_t>& control_qubits() const& { return m_control_qubits; }
    std::vector<std::size_t> control_qubits() && { return std::move(m_control_qubits); }
    // Controls first, then targets.
    std::vector<std::size_t> qubits() const;
    std::size_t qubits_num() const { return m_control_qubits.size() + m_target_qubits.size(); }
    const std::vector<double>& parameters() const& { return m_parameters; }
    std::vector<double> parameters() && { return std::move(m_parameters); }
    bool is_dagger() const { return m_is_dagger; }

    // Unitaries (defined with the gate matrices). The expanded form covers the
    // controls too and applies the dagger flag; the not-expanded form is the
    // bare kind matrix (or the stored oracle matrix).
    Eigen::MatrixXcd matrix(bool expanded = true) const;
    Eigen::MatrixXcd matrix_expanded() const;
    Eigen::MatrixXcd matrix_not_expanded() const;

    // Text form of the gate; raises max_qubit to every index written.
    std::string ir_str(std::size_t& max_qubit, unsigned int precision) const;

    // One-qubit gate raised to a real exponent, as a "U4" gate.
    QGate power(double exponent) const;

    // The flag only: no kind is rewritten into its inverse, no angle negated.
    QGate dagger() const;
    QGate& dagger_in_place();
    QGate& set_dagger(bool dagger);

    QGate control(const std::vector<std::size_t>& controls) const;
    QGate control(std::size_t control) const;
    QGate add_control(std::size_t control) const;
    QGate& control_in_place(const std::vector<std::size_t>& controls);
    QGate& add_control_in_place(std::size_t control);
    QGate& add_control_in_place(const std::vector<std::size_t>& controls);
    void clear_control();

protected:
    bool m_is_dagger = false;
    GateType m_gate_type;
    std::vector<double> m_parameters;
    // Column-major; empty except for "ORACLE" gates.
    Eigen::MatrixXcd m_matrix;
};

// Stateless factory; every gate factory of the core builds through it so that
// any standard exception becomes the core's error report.
class QGateImplementation {
public:
    static QGateImplementation& getInstance();

    QGate implement(const GateType& type, std::vector<std::size_t> targets,
                    std::vector<std::size_t> controls, const std::vector<double>& parameters) const;

    QGateImplementation(const QGateImplementation&) = delete;
    QGateImplementation& operator=(const QGateImplementation&) = delete;

private:
    QGateImplementation() = default;
};

QGate build_barrier_gate(const std::vector<std::size_t>& qubits);
QGate build_h_gate(std::size_t qubit);
// RX(pi/2): the basis change for Y letters in expectation values.
QGate build_rx_half_pi_gate(std::size_t qubit);

}  // namespace Kelvara3

// Same gate as QGate(matrix, qubits).
Kelvara3::QGate QOracle(const std::vector<std::size_t>& qubits, const Eigen::MatrixXcd& matrix);
