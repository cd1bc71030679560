// Dense arithmetic between Kraus operators and Choi matrices.
//
// Conventions: vec(A) stacks the columns of A (element (r, c) at r + rows * c,
// which is Eigen's own storage order). A channel with operator pairs (L_k, R_k)
// maps rho to sum_k R_k rho L_k-dagger; its Choi matrix, input index major and
// output index minor, is sum_k vec(R_k) vec(L_k)-dagger. A single list is the
// case R_k = L_k.
#pragma once

#include <cstddef>
#include <vector>

#include <Eigen/Core>

namespace Kelvara3 {
namespace QuantumInformation {

// sum_k vec(R_k) vec(L_k)-dagger from the operators' stacked columns: column k
// of `left_columns` is vec(L_k), of `right_columns` vec(R_k).
Eigen::MatrixXcd choi_from_columns(const Eigen::MatrixXcd& left_columns, const Eigen::MatrixXcd& right_columns);

// The same channel's superoperator sum_k conj(L_k) (x) R_k, d_out^2 x d_in^2,
// from the same columns: S(j d_out + i, b d_in + a) = C(a d_out + i, b d_out + j).
Eigen::MatrixXcd superop_from_columns(const Eigen::MatrixXcd& left_columns, const Eigen::MatrixXcd& right_columns,
                                      std::size_t d_out, std::size_t d_in);

struct KrausPairs {
    std::vector<Eigen::MatrixXcd> left;
    std::vector<Eigen::MatrixXcd> right;  // empty: the left list alone
};

// Operators of d_out rows and d_in columns whose Choi matrix is `choi`
// ((d_in d_out) square).
//
// A Hermitian Choi matrix (within 1e-4, or 1e-4 of its largest element when
// that is below 1) without eigenvalues below -1e-4 (or -1e-4 of the largest
// modulus when that is below 1) gives one list: sqrt(lambda) times each
// eigenvector whose eigenvalue exceeds 1e-12 of the largest modulus (largest
// first), or one zero operator when there is none. Anything else, a map that
// is not completely positive included, gives operator pairs from the singular
// value decomposition, one per singular value. A non-finite element is
// refused with std::runtime_error.
KrausPairs kraus_from_choi(const Eigen::MatrixXcd& choi, std::size_t d_out, std::size_t d_in);

}  // namespace QuantumInformation
}  // namespace Kelvara3
