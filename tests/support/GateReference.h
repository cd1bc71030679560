// Slow, obviously correct gate matrices for the tests: rotations as matrix
// exponentials of their Pauli generators, controlled embeddings built by
// enumerating basis states, and fractional powers through the matrix logarithm.
// Nothing here calls the library's matrix code.
#pragma once

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <Eigen/Dense>
#include <unsupported/Eigen/KroneckerProduct>

namespace gate_reference {

using cd = std::complex<double>;
using Eigen::MatrixXcd;

inline const double kPi = std::acos(-1.0);

MatrixXcd pauli(char letter);

// a acts on the high bit, b on the low bit (little-endian index a*dim(b) + b).
MatrixXcd kron(const MatrixXcd& a, const MatrixXcd& b);

// exp(-i theta/2 G)
MatrixXcd rotation(const MatrixXcd& generator, double theta);

MatrixXcd phase(double theta);

// e^{i alpha} RZ(beta) RY(gamma) RZ(delta)
MatrixXcd u4(double alpha, double beta, double gamma, double delta);

// Textbook U3: e^{i(phi+lambda)/2} RZ(phi) RY(theta) RZ(lambda).
MatrixXcd u3(double theta, double phi, double lambda);

// Identity on the low half, u on the high half: control on the high bit.
MatrixXcd controlled_high(const MatrixXcd& u);

// Full matrix over `controls` and the qubits of `local` sorted ascending (bit j
// of an index belongs to the j-th smallest qubit). `local[j]` is the qubit that
// plays position j of the matrix u; u acts where every control is 1.
MatrixXcd embed(const MatrixXcd& u, const std::vector<std::size_t>& local,
                const std::vector<std::size_t>& controls);

// Principal power through the principal matrix logarithm.
MatrixXcd fractional_power(const MatrixXcd& a, double p);

::testing::AssertionResult matrices_near(const MatrixXcd& actual, const MatrixXcd& expected,
                                         double tol);

// Equal up to one global phase, fixed by the largest entry of `expected`.
::testing::AssertionResult matrices_near_up_to_phase(const MatrixXcd& actual,
                                                     const MatrixXcd& expected, double tol);

bool is_unitary(const MatrixXcd& m, double tol = 1e-12);

}  // namespace gate_reference
