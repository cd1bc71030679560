// Whole-register unitaries of what the program builder appends, for checks
// against textbook matrices: every gate's expanded matrix is placed on its
// qubits in a register of n qubits and the gates are multiplied in order.
#pragma once

#include <algorithm>
#include <cstddef>
#include <vector>

#include <Eigen/Dense>

#include "Core/QuantumCircuit/QuantumGate/QGate.h"
#include "support/GateReference.h"

namespace node_matrices {

using Eigen::MatrixXcd;

// `local` indexes its basis little-endian over `qubits` as listed (bit j is
// qubits[j]); every other qubit of the register is left alone.
inline MatrixXcd place(const MatrixXcd& local, const std::vector<std::size_t>& qubits, std::size_t n) {
    std::vector<std::size_t> order = qubits;
    for (std::size_t q = 0; q < n; ++q) {
        if (std::find(qubits.begin(), qubits.end(), q) == qubits.end()) {
            order.push_back(q);
        }
    }
    const auto rest = static_cast<Eigen::Index>(std::size_t{1} << (n - qubits.size()));
    return gate_reference::embed(gate_reference::kron(MatrixXcd::Identity(rest, rest), local), order, {});
}

// A gate's expanded matrix covers its controls and targets in ascending order.
inline MatrixXcd gate_matrix(const Kelvara3::QGate& gate, std::size_t n) {
    std::vector<std::size_t> qubits = gate.qubits();
    std::sort(qubits.begin(), qubits.end());
    return place(gate.matrix(true), qubits, n);
}

// The first gate acts first.
inline MatrixXcd product(const std::vector<Kelvara3::QGate>& gates, std::size_t n) {
    const auto dim = static_cast<Eigen::Index>(std::size_t{1} << n);
    MatrixXcd total = MatrixXcd::Identity(dim, dim);
    for (const auto& gate : gates) {
        total = gate_matrix(gate, n) * total;
    }
    return total;
}

}  // namespace node_matrices
