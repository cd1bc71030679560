// Hermitian matrices: the exact test, and the eigen-decomposition at the
// processor's widest vector level: most of a conversion into Kraus form is
// this decomposition, and Eigen built for the baseline instruction set leaves
// the rotations of its eigenvectors unvectorised.
#pragma once

#include <Eigen/Dense>

namespace Kelvara3 {
namespace QuantumInformation {

// Square and equal to its conjugate transpose, bit for bit (NaN never is).
bool is_exactly_hermitian(const Eigen::MatrixXcd& m);

// Eigen's self-adjoint solver on the lower triangle of `h`: eigenvalues in
// ascending order, eigenvectors as the columns of `vectors`. False when the
// solver does not converge. The last bits depend on the vector level.
bool hermitian_eigen(const Eigen::MatrixXcd& h, Eigen::VectorXd& values, Eigen::MatrixXcd& vectors);

}  // namespace QuantumInformation
}  // namespace Kelvara3
