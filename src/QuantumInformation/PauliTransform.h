// Change of a 4^n x 4^n channel matrix between the standard operator basis
// (2^n x 2^n operators flattened row by row) and the n-qubit Pauli basis.
//
// With B the matrix whose row k is the Pauli string P_k flattened, the two
// directions are 2^-n B M B-dagger and 2^-n B-dagger M B. B never exists here:
// it is the tensor power of the one-qubit 4 x 4 basis once each operator
// index is re-read qubit by qubit, so the change is one index permutation
// (built once per qubit count) and n passes of 4-point sums on each side,
// O(n 16^n) instead of the O(64^n) of two dense products.
#pragma once

#include <cstddef>

#include <Eigen/Core>

namespace Kelvara3 {
namespace QuantumInformation {

// 2^-n B m B-dagger; m must be 4^n x 4^n.
Eigen::MatrixXcd standard_to_pauli(std::size_t n, const Eigen::MatrixXcd& m);

// 2^-n B-dagger m B; m must be 4^n x 4^n.
Eigen::MatrixXcd pauli_to_standard(std::size_t n, const Eigen::MatrixXcd& m);

}  // namespace QuantumInformation
}  // namespace Kelvara3
