// Textbook matrices of every gate kind with a matrix, and the full matrix of
// a gate on its named qubits built from them by basis enumeration. Written
// from the gates' definitions (Pauli exponentials, controlled embeddings),
// never from the library's matrix code; shared by the gate-matrix and the
// unitary tests.
#pragma once

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstddef>
#include <random>
#include <stdexcept>
#include <vector>

#include <Eigen/QR>

#include "Core/QuantumCircuit/QuantumGate/GateType.h"
#include "Core/QuantumCircuit/QuantumGate/QGate.h"
#include "support/GateReference.h"

namespace gate_reference {

using Kelvara3::GateType;
using Kelvara3::QGate;

MatrixXcd diag(std::vector<cd> d);

// Textbook bare matrix of a kind over its own local basis.
MatrixXcd textbook(GateType kind, const std::vector<double>& p);

struct KindInfo {
    GateType kind;
    std::size_t targets;
    std::size_t params;
};

// Every kind with a built matrix.
const std::vector<KindInfo>& matrix_kinds();

bool is_projector(GateType k);

std::vector<double> random_angles(std::mt19937_64& rng, std::size_t n);

// A Haar-like random unitary (QR of a Gaussian matrix).
MatrixXcd random_unitary(std::mt19937_64& rng, Eigen::Index dim);

// What the gate does, built independently: the textbook action on named qubits.
MatrixXcd reference_full(const QGate& g);

}  // namespace gate_reference
