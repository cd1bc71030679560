// Matrix and probability helpers under the quantum errors, the noise channels
// and the noise model. Kraus matrices are flat lists of complex doubles stored
// row by row: entry (r, c) of a d x d matrix sits at r * d + c.
#pragma once

#include <complex>
#include <cstddef>
#include <string>
#include <unordered_map>
#include <vector>

#include "Core/QuantumCircuit/QuantumGate/GateType.h"

namespace Kelvara3 {
namespace NoiseUtils {

using FlatMatrix = std::vector<std::complex<double>>;
using FlatMatrices = std::vector<FlatMatrix>;
using PauliMap = std::unordered_map<std::string, double>;

// Throws "The sum of probabilities is not equal to 1" for an empty list, a
// NaN sum or a sum more than 2^-23 away from 1.
void assert_probs_equal_to_one(const std::vector<double>& probs);

// Entrywise equality, real and imaginary parts each within 2^-23; false when
// the entry counts differ.
bool matrix_equal(const FlatMatrix& a, const FlatMatrix& b);

// 1 for 4-entry operators, 2 for 16-entry ones. Fails on an empty list, on
// operators of different sizes and on any other size.
std::size_t get_karus_error_qubit_num(const FlatMatrices& matrices);

// All pairwise products a_i * b_j, a outer; both lists must sum to 1 and have
// the same length.
std::vector<double> get_tensor_probs(const std::vector<double>& a, const std::vector<double>& b);

// Matrix product A * B of two square matrices of the same size.
FlatMatrix operator*(const FlatMatrix& a, const FlatMatrix& b);

// RX, RY, RZ and CP.
bool is_rotation_gate(GateType type);

// In place: drops zero operators and merges operators that are positive
// multiples of each other, keeping sum K^dag K unchanged. Always returns true.
bool optimize_karus_matrices(FlatMatrices& matrices);

// Largest entry modulus of sum_k K_k^dag K_k - I over operators of d * d
// entries each (the caller has checked that they share one square size); NaN
// when any entry of the sum is NaN.
double completeness_deviation(const FlatMatrices& matrices);

// The deviation that completeness_deviation may show for a trace-preserving
// set of d x d operators once this module has merged and rounded it.
double completeness_tolerance(std::size_t d);

// Throws std::runtime_error "<what> is not trace-preserving: the largest
// entry of |sum K^dag K - I| is ..., above the tolerance ..." when the
// operators (one square size, checked by the caller) are not a channel.
void assert_trace_preserving(const FlatMatrices& matrices, const std::string& what);

// Kronecker product A (x) B, A on the high index.
FlatMatrix tensor(const FlatMatrix& a, const FlatMatrix& b);

// A_i * B_j for i outer, simplified; a copy of the other list when one is empty.
FlatMatrices get_compose_karus_matrices(const FlatMatrices& a, const FlatMatrices& b);

// A_i (x) B_j for one-qubit operators, i outer, simplified.
FlatMatrices get_tensor_matrices(const FlatMatrices& a, const FlatMatrices& b);

// Sorted ascending, duplicates removed.
void unique_vector(std::vector<std::size_t>& values);

// Keys concatenated (a's key first), weights multiplied.
PauliMap tensor_map(const PauliMap& a, const PauliMap& b);

// A read-out matrix is 2 x 2 with entries in [0, 1] and rows summing to 1
// within 1e-6: row r holds the chances of reporting 0 and 1 for outcome r.
bool is_valid_read_out_matrix(const std::vector<std::vector<double>>& matrix);

}  // namespace NoiseUtils
}  // namespace Kelvara3
