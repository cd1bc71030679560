// The unitary of a gate: the bare kind matrix, and the full matrix over its
// controls and targets with the dagger applied.
#include <cstdint>

#include "Core/QuantumCircuit/GateUnitaryMatrix/GateUnitary.h"
#include "Core/QuantumCircuit/GateUnitaryMatrix/GateUnitaryMatrixUtils.h"
#include "Core/QuantumCircuit/QuantumGate/QGate.h"
#include "Core/Utilities/ErrorReport.h"

namespace Kelvara3 {

namespace {

// Reports name the gate source unit.
constexpr const char* kGateUnit = "QGate.cpp";
constexpr int kNotExpandedLine = 179;
constexpr int kExpandedLine = 244;
constexpr const char* kBadIdentifier = "QGate::matrix() error gate identifier.";

// 0..37 except 12; "MS" passes here and is refused by the builders.
bool is_matrix_kind(GateType type) {
    const auto v = static_cast<std::uint32_t>(type);
    return v <= 37 && v != 12;
}

}  // namespace

Eigen::MatrixXcd QGate::matrix_not_expanded() const {
    if (!is_matrix_kind(m_gate_type)) {
        report_error(kGateUnit, kNotExpandedLine, "matrix_not_expanded", kBadIdentifier);
    }
    if (m_gate_type == GateType::ORACLE) {
        return m_matrix;
    }
    return get_unitary_matrix(m_gate_type, m_parameters);
}

Eigen::MatrixXcd QGate::matrix_expanded() const {
    if (!is_matrix_kind(m_gate_type)) {
        report_error(kGateUnit, kExpandedLine, "matrix_expanded", kBadIdentifier);
    }
    if (m_gate_type == GateType::ORACLE) {
        return m_matrix;
    }
    return get_unitary_matrix_order(*this, m_parameters);
}

Eigen::MatrixXcd QGate::matrix(bool expanded) const {
    if (!expanded) {
        return matrix_not_expanded();
    }
    Eigen::MatrixXcd m = GateUnitaryMatrixUtils::get_multi_controlled_unitary(
        matrix_expanded(), m_control_qubits, m_target_qubits);
    if (m_is_dagger) {
        m.adjointInPlace();
    }
    return m;
}

}  // namespace Kelvara3
