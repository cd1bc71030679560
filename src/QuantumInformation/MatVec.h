// Dense complex matrix times vector, the step that applies a superoperator to
// a column-stacked density matrix. Eigen, built for the baseline instruction
// set, runs it at half the speed that AVX2 with FMA gives; this picks the
// wider kernel once, at run time, where the processor has it.
#pragma once

#include <complex>

#include <Eigen/Core>

namespace Kelvara3 {
namespace QuantumInformation {

// out = m v: v has m.cols() entries, out m.rows(); they must not overlap.
// KELVARA3_SIMD=generic in the environment keeps the baseline product.
void multiply_vector(const Eigen::MatrixXcd& m, const std::complex<double>* v, std::complex<double>* out);

}  // namespace QuantumInformation
}  // namespace Kelvara3
