// A one-qubit gate raised to a real exponent, returned as a "U4" gate.
//
// The power is taken on the principal branch through a Schur decomposition
// (gate matrices are normal, so the triangular factor is diagonal up to
// rounding and its Schur vectors are orthonormal eigenvectors, even for nearly
// equal eigenvalues). The U4 angles are read with formulas that stay accurate
// for nearly diagonal and nearly anti-diagonal results: the rotation angle
// from atan2 of the column magnitudes, and every phase from the larger
// entries, so no angle is lost to a small-argument cut-off.
#include <cmath>
#include <complex>
#include <stdexcept>

#include <Eigen/Eigenvalues>

#include "Core/QuantumCircuit/QuantumGate/QGate.h"

namespace Kelvara3 {

namespace {

using cd = std::complex<double>;
constexpr double kPi = 3.141592653589793;
constexpr double kTwoPi = 2 * kPi;

// Principal power of one eigenvalue, argument in (-pi, pi]. A negative real
// eigenvalue is taken at +pi even when its imaginary part is a negative zero
// (std::arg would give -pi there).
cd principal_power(cd lambda, double p) {
    if (lambda.imag() == 0.0 && lambda.real() > 0.0) {
        return cd(std::pow(lambda.real(), p), 0.0);
    }
    const double theta = (lambda.imag() == 0.0 && lambda.real() < 0.0) ? kPi : std::arg(lambda);
    const double modulus = std::exp(p * std::log(std::abs(lambda)));
    return cd(modulus * std::cos(p * theta), modulus * std::sin(p * theta));
}

Eigen::Matrix2cd principal_matrix_power(const Eigen::Matrix2cd& a, double p) {
    const Eigen::ComplexSchur<Eigen::Matrix2cd> schur(a);
    const Eigen::Matrix2cd& t = schur.matrixT();
    const Eigen::Matrix2cd& u = schur.matrixU();
    const Eigen::Vector2cd mu(principal_power(t(0, 0), p), principal_power(t(1, 1), p));
    return u * mu.asDiagonal() * u.adjoint();
}

// Angle in [-pi, pi] equal to a modulo 2 pi.
double wrap(double a) { return std::remainder(a, kTwoPi); }

struct U4Angles {
    double alpha;
    double beta;
    double gamma;
    double delta;
};

// Angles of U4(alpha, beta, gamma, delta) = e^{i alpha} RZ(beta) RY(gamma) RZ(delta)
// reproducing the unitary m:
//   m00 = e^{i(a - b/2 - d/2)} cos(g/2)   m01 = -e^{i(a - b/2 + d/2)} sin(g/2)
//   m10 = e^{i(a + b/2 - d/2)} sin(g/2)   m11 =  e^{i(a + b/2 + d/2)} cos(g/2)
// Phase differences are taken as arg(x * conj(y)), which is as accurate as
// arg(x / y) and never divides by zero.
U4Angles u4_angles(const Eigen::Matrix2cd& m) {
    const cd m00 = m(0, 0);
    const cd m01 = m(0, 1);
    const cd m10 = m(1, 0);
    const cd m11 = m(1, 1);
    const double c = std::abs(m00);
    const double s = std::abs(m10);
    U4Angles a{};
    a.gamma = 2 * std::atan2(s, c);
    if (c >= s) {
        // Diagonal entries dominate: they fix alpha and beta + delta; beta - delta
        // only shapes the small off-diagonal entries.
        const double sum = std::arg(m11 * std::conj(m00));
        if (s > 0) {
            a.beta = std::arg(m10 * std::conj(m00));
            a.delta = wrap(sum - a.beta);
        } else {
            a.beta = sum;  // diagonal: only beta + delta is determined
            a.delta = 0.0;
        }
        a.alpha = std::arg(m00) + 0.5 * a.beta + 0.5 * a.delta;
    } else {
        // Off-diagonal entries dominate: they fix alpha and beta - delta.
        const double diff = std::arg(-m10 * std::conj(m01));
        a.delta = (c > 0) ? std::arg(m11 * std::conj(m10)) : 0.0;  // anti-diagonal: delta free
        a.beta = wrap(diff + a.delta);
        const double alpha = std::arg(m10) - 0.5 * a.beta + 0.5 * a.delta;
        // The same phase modulo 2 pi as the reading from the diagonal (or, for
        // an exactly anti-diagonal matrix, from m01); keep that representative.
        const double reference = (c > 0) ? std::arg(m00) + 0.5 * a.beta + 0.5 * a.delta
                                         : std::arg(m01) + 0.5 * a.beta - kPi;
        a.alpha = alpha + kTwoPi * std::round((reference - alpha) / kTwoPi);
    }
    return a;
}

}  // namespace

QGate QGate::power(double exponent) const {
    if (m_target_qubits.size() != 1) {
        return *this;
    }
    const Eigen::MatrixXcd bare = matrix_not_expanded();
    if (bare.rows() < 2 || bare.cols() < 2) {
        throw std::runtime_error("QGate::power: gate matrix smaller than 2 x 2");
    }
    // The gate acts as the adjoint of its bare matrix when daggered: raise that,
    // then store the adjoint of the result under the kept dagger flag.
    Eigen::Matrix2cd a = bare.topLeftCorner<2, 2>();
    if (m_is_dagger) {
        a.adjointInPlace();
    }
    Eigen::Matrix2cd r = principal_matrix_power(a, exponent);
    if (m_is_dagger) {
        r.adjointInPlace();
    }
    const U4Angles angles = u4_angles(r);
    QGate result = QGateImplementation::getInstance().implement(
        GateType::U4, m_target_qubits, m_control_qubits,
        {angles.alpha, angles.beta, angles.gamma, angles.delta});
    result.set_dagger(m_is_dagger);
    return result;
}

}  // namespace Kelvara3
