// The matrix of a gate kind with its parameters, bare or arranged for the
// order of a gate's targets. The members QGate::matrix, matrix_expanded and
// matrix_not_expanded are built on these.
#pragma once

#include <vector>

#include <Eigen/Core>

#include "Core/QuantumCircuit/QuantumGate/GateType.h"
#include "Core/QuantumCircuit/QuantumGate/QGate.h"

namespace Kelvara3 {

// The kind's matrix over its own local basis. Reports "invalid gate type : <v>"
// for kinds without a matrix; throws std::runtime_error when the parameter
// list is shorter than the kind reads.
Eigen::MatrixXcd get_unitary_matrix(GateType type, std::vector<double> parameters);

// As get_unitary_matrix, but arranged little-endian over the gate's targets in
// ascending order: "CNOT" and "CU" (control = first target), "RZX" (Z on the
// first target) and "TOFFOLI" (X on the third target, controlled by the first
// two) are reordered; every other kind is unchanged by the order.
Eigen::MatrixXcd get_unitary_matrix_order(const QGate& gate, std::vector<double> parameters);

}  // namespace Kelvara3
