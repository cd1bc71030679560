// Dense complex matrix times vector, the step that applies a superoperator to
// a column-stacked density matrix. Eigen, built for the baseline instruction
// set, runs it at half the speed that AVX2 with FMA gives; this picks the
// widest kernel once, at run time, where the processor has it.
#pragma once

#include <complex>
#include <cstddef>

#include <Eigen/Core>

namespace Kelvara3 {
namespace QuantumInformation {

// out = m v: v has m.cols() entries, out m.rows(); they must not overlap.
// KELVARA3_SIMD=generic in the environment keeps the baseline product,
// KELVARA3_SIMD=avx2 stops short of AVX-512. The sums do not depend on where
// m is stored.
void multiply_vector(const Eigen::Ref<const Eigen::MatrixXcd>& m, const std::complex<double>* v,
                     std::complex<double>* out);

// out = S v for the superoperator S of a Choi matrix, read from the Choi
// matrix in place: `choi` is (d_out d_in) x (d_out d_in), v is vec(rho) of a
// d_in x d_in rho and out receives vec(rho') of d_out x d_out. S's column
// j d_in + i, row b d_out + a is the Choi entry (i d_out + a, j d_out + b), so
// on the vector kernels the sums are the ones multiply_vector forms from S, in
// the same order.
void multiply_choi_vector(const Eigen::MatrixXcd& choi, std::size_t d_out, std::size_t d_in,
                          const std::complex<double>* v, std::complex<double>* out);

}  // namespace QuantumInformation
}  // namespace Kelvara3
