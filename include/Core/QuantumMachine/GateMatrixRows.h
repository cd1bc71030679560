// The bare matrix of a gate (as QGate::matrix(false) gives it) written
// row-major into a caller's vector, which keeps its storage from gate to
// gate: the simulator builds each gate's matrix once, straight into the
// layout its kernels read, without an intermediate dynamic matrix.
#pragma once

#include <complex>
#include <cstddef>
#include <vector>

#include "Core/QuantumCircuit/QuantumGate/QGate.h"

namespace Kelvara3 {

// Entries equal QGate::matrix(false) bit for bit; errors (a kind without a
// matrix, too few parameters) are those of QGate::matrix(false). Returns the
// side of the square matrix.
std::size_t bare_matrix_rows(const QGate& gate, std::vector<std::complex<double>>& out);

}  // namespace Kelvara3
