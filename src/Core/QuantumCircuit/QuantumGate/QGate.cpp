// Gate values: construction, dagger and control edits, and the gate factory.
#include "Core/QuantumCircuit/QuantumGate/QGate.h"

#include <algorithm>
#include <exception>
#include <utility>

#include "Core/Utilities/ErrorReport.h"

namespace Kelvara3 {

namespace {

// Builds gate values and edits their dagger flag and control list. Edits come in two forms: const
// methods change a copy and return it, while the in-place ones, set_dagger and clear_control alter
// the gate itself. Named gates are made by the QGateImplementation factory, which reports
// construction errors, whereas oracles go straight to the matrix constructor, which checks the
// shape itself. None of the edits here touches the matrix or the parameters.
constexpr int kOracleArgLine = 44;
constexpr int kImplementLine = 149;

bool contains(const std::vector<std::size_t>& list, std::size_t q) {
    return std::find(list.begin(), list.end(), q) != list.end();
}

// A k-qubit unitary is exactly 2^k x 2^k; anything else cannot be applied.
bool oracle_shape_ok(const Eigen::MatrixXcd& matrix, std::size_t qubits) {
    // Refuses an empty qubit list, and the cap keeps the shifted bit below the sign bit of a
    // 64-bit index. Two qubits, for example, need 1 << 2 = 4 rows and columns.
    if (qubits == 0 || qubits >= 63) {
        return false;
    }
    const auto side = static_cast<Eigen::Index>(std::uint64_t{1} << qubits);
    return matrix.rows() == side && matrix.cols() == side;
}

}  // namespace

QGate::QGate(GateType type, std::vector<std::size_t> targets, const std::vector<double>& parameters)
    : m_gate_type(type), m_parameters(parameters) {
    m_target_qubits = std::move(targets);
    // A kind missing from the name table throws here, which implement catches and reports.
    m_name = gate_type_name_map().at(type);
}

QGate::QGate(GateType type, std::vector<std::size_t> targets, std::vector<std::size_t> controls,
             const std::vector<double>& parameters)
    : QGate(type, std::move(targets), parameters) {
    m_control_qubits = std::move(controls);
}

QGate::QGate(const Eigen::MatrixXcd& matrix, std::vector<std::size_t> qubits)
    : m_gate_type(GateType::ORACLE) {
    m_target_qubits = std::move(qubits);
    m_name = "ORACLE";
    // The count is read from the member because qubits has already been moved from.
    if (!oracle_shape_ok(matrix, m_target_qubits.size())) {
        report_error(__FILE__, kOracleArgLine, "QGate", "Oracle gate arg error.");
    }
    m_matrix = matrix;
}

std::vector<std::size_t> QGate::qubits() const {
    // Controls come first: control 3 on target 0 gives {3, 0}.
    std::vector<std::size_t> all = m_control_qubits;
    all.insert(all.end(), m_target_qubits.begin(), m_target_qubits.end());
    return all;
}

QGate QGate::dagger() const {
    QGate g(*this);
    // Only the flag flips, so a second dagger restores the original.
    g.m_is_dagger = !m_is_dagger;
    return g;
}

QGate& QGate::dagger_in_place() {
    m_is_dagger = !m_is_dagger;
    return *this;
}

QGate& QGate::set_dagger(bool dagger) {
    m_is_dagger = dagger;
    return *this;
}

QGate QGate::control(const std::vector<std::size_t>& controls) const {
    QGate g(*this);
    // Replaces any existing controls; add_control is the one that extends them.
    g.m_control_qubits = controls;
    return g;
}

QGate QGate::control(std::size_t control) const {
    QGate g(*this);
    g.m_control_qubits = {control};
    return g;
}

QGate QGate::add_control(std::size_t control) const {
    QGate g(*this);
    g.add_control_in_place(control);
    return g;
}

QGate& QGate::control_in_place(const std::vector<std::size_t>& controls) {
    m_control_qubits = controls;
    return *this;
}

QGate& QGate::add_control_in_place(std::size_t control) {
    if (!contains(m_control_qubits, control)) {
        m_control_qubits.push_back(control);
    }
    return *this;
}

QGate& QGate::add_control_in_place(const std::vector<std::size_t>& controls) {
    // Each index passes the duplicate test in turn, so adding {2, 1, 2} to {1} gives {1, 2}.
    for (std::size_t q : controls) {
        add_control_in_place(q);
    }
    return *this;
}

void QGate::clear_control() { m_control_qubits.clear(); }

QGateImplementation& QGateImplementation::getInstance() {
    // Built on the first call and then shared; C++ guarantees a single construction even when
    // threads race to that call.
    static QGateImplementation m_gate_instance;
    return m_gate_instance;
}

QGate QGateImplementation::implement(const GateType& type, std::vector<std::size_t> targets,
                                     std::vector<std::size_t> controls,
                                     const std::vector<double>& parameters) const {
    try {
        return QGate(type, std::move(targets), std::move(controls), parameters);
    } catch (const std::exception& e) {
        report_error("QGate.h", kImplementLine, "implement", e.what());
    }
}

QGate build_barrier_gate(const std::vector<std::size_t>& qubits) {
    return QGateImplementation::getInstance().implement(GateType::BARRIER, qubits, {}, {});
}

QGate build_h_gate(std::size_t qubit) {
    return QGateImplementation::getInstance().implement(GateType::H, {qubit}, {}, {});
}

QGate build_rx_half_pi_gate(std::size_t qubit) {
    return QGateImplementation::getInstance().implement(GateType::RX, {qubit}, {},
                                                        {1.5707963267948966});
}

}  // namespace Kelvara3

Kelvara3::QGate QOracle(const std::vector<std::size_t>& qubits, const Eigen::MatrixXcd& matrix) {
    // The argument order is the reverse of the constructor's.
    return Kelvara3::QGate(matrix, qubits);
}
