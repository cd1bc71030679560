// The steps every channel's evolve() shares: the qubit-count check, the
// superoperator applied to the column-stacked density matrix, and the result
// as a density matrix of its true size.
#pragma once

#include <complex>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>

#include <Eigen/Core>

#include "QuantumInformation/DensityMatrix.h"
#include "QuantumInformation/MatrixInterface.h"
#include "QuantumInformation/State.h"

namespace Kelvara3 {
namespace QuantumInformation {

// Throws the dimension error of representation `cls` unless the state has
// log2(d_in) qubits.
void check_evolve_qubits(std::size_t d_in, const State& state, const std::string& cls);

struct HermitianRows;

// S vec(rho) unstacked into d_out x d_out. A state matrix that does not fit
// S's columns throws the product error, an S without d_out^2 rows the reshape
// error. For an exactly Hermitian rho, `hermitian_rows` (when given) gives
// S's rows (see HermitianRows.h), and the product runs through them if S
// preserves Hermitian matrices: the same S and rho always take the same path.
DensityMatrix apply_superop(const Matrix<std::complex<double>>& superop, std::size_t d_out, const State& state,
                            const std::function<std::shared_ptr<const HermitianRows>()>& hermitian_rows = nullptr);

// The same as apply_superop on the superoperator of the Choi matrix, read
// from the Choi matrix in place, without forming the superoperator.
DensityMatrix apply_choi(const Matrix<std::complex<double>>& choi, std::size_t d_out, std::size_t d_in,
                         const State& state);

// rho (d x d) as a density matrix on qubits n-1, ..., 0 with 2^n the smallest
// power of two not below d, zero-padded; d = 0 and d = 1 give the 1 x 1
// matrix of no qubits.
DensityMatrix density_matrix_of(Eigen::MatrixXcd rho);

}  // namespace QuantumInformation
}  // namespace Kelvara3
