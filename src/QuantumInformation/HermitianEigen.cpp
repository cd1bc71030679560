/*
 * Tests matrices for exact Hermitian symmetry and sends an eigen-decomposition to the solver build
 * that matches the running processor, falling back to the baseline build compiled here.
 */
#include "HermitianEigen.h"

#include <complex>
#include <cstddef>

#include "VectorLevel.h"

#define HERMITIAN_EIGEN_LEVEL generic
#include "HermitianEigenLevel.inc"
#undef HERMITIAN_EIGEN_LEVEL

namespace Kelvara3 {
namespace QuantumInformation {

#ifdef KELVARA3_EIGEN_LEVELS
namespace avx2 {
// Plain pointers cross this boundary because the wider builds rename the Eigen namespace, which
// makes their matrix types different from the ones here.
bool hermitian_eigen(const std::complex<double>* h, std::ptrdiff_t n, double* values, std::complex<double>* vectors);
}
#if KELVARA3_EIGEN_LEVELS >= 2
namespace avx512 {
bool hermitian_eigen(const std::complex<double>* h, std::ptrdiff_t n, double* values, std::complex<double>* vectors);
}
#endif
#endif

bool is_exactly_hermitian(const Eigen::MatrixXcd& m) {
    if (m.rows() != m.cols()) return false;
    for (Eigen::Index j = 0; j < m.cols(); ++j) {
        for (Eigen::Index i = j; i < m.rows(); ++i) {
            // Starting at i = j also tests the diagonal against its own conjugate, so an entry
            // such as 2+1i fails.
            if (m(i, j) != std::conj(m(j, i))) return false;
        }
    }
    return true;
}

bool hermitian_eigen(const Eigen::MatrixXcd& h, Eigen::VectorXd& values, Eigen::MatrixXcd& vectors) {
    const Eigen::Index n = h.rows();
    // The solvers receive only pointers and n, so both outputs need their final size first, and h
    // must be square.
    values.resize(n);
    vectors.resize(n, n);
#ifdef KELVARA3_EIGEN_LEVELS
    switch (vector_level()) {
#if KELVARA3_EIGEN_LEVELS >= 2
        case 2: return avx512::hermitian_eigen(h.data(), n, values.data(), vectors.data());
#endif
        case 1: return avx2::hermitian_eigen(h.data(), n, values.data(), vectors.data());
        default: break;
    }
#endif
    return generic::hermitian_eigen(h.data(), n, values.data(), vectors.data());
}

}  // namespace QuantumInformation
}  // namespace Kelvara3
