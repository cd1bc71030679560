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
#include <unsupported/Eigen/MatrixFunctions>

namespace gate_reference {

using cd = std::complex<double>;
using Eigen::MatrixXcd;

inline const double kPi = std::acos(-1.0);

inline MatrixXcd pauli(char letter) {
    MatrixXcd m(2, 2);
    switch (letter) {
        case 'X': m << 0, 1, 1, 0; break;
        case 'Y': m << 0, cd(0, -1), cd(0, 1), 0; break;
        case 'Z': m << 1, 0, 0, -1; break;
        default: m = MatrixXcd::Identity(2, 2); break;
    }
    return m;
}

// a acts on the high bit, b on the low bit (little-endian index a*dim(b) + b).
inline MatrixXcd kron(const MatrixXcd& a, const MatrixXcd& b) {
    return Eigen::kroneckerProduct(a, b).eval();
}

// exp(-i theta/2 G)
inline MatrixXcd rotation(const MatrixXcd& generator, double theta) {
    const MatrixXcd arg = cd(0, -theta / 2) * generator;
    return arg.exp();
}

inline MatrixXcd phase(double theta) {
    MatrixXcd m = MatrixXcd::Identity(2, 2);
    m(1, 1) = std::polar(1.0, theta);
    return m;
}

// e^{i alpha} RZ(beta) RY(gamma) RZ(delta)
inline MatrixXcd u4(double alpha, double beta, double gamma, double delta) {
    return std::polar(1.0, alpha) * rotation(pauli('Z'), beta) * rotation(pauli('Y'), gamma) *
           rotation(pauli('Z'), delta);
}

// Textbook U3: e^{i(phi+lambda)/2} RZ(phi) RY(theta) RZ(lambda).
inline MatrixXcd u3(double theta, double phi, double lambda) {
    return u4((phi + lambda) / 2, phi, theta, lambda);
}

// Identity on the low half, u on the high half: control on the high bit.
inline MatrixXcd controlled_high(const MatrixXcd& u) {
    MatrixXcd m = MatrixXcd::Identity(4, 4);
    m.bottomRightCorner(2, 2) = u;
    return m;
}

// Full matrix over `controls` and the qubits of `local` sorted ascending (bit j
// of an index belongs to the j-th smallest qubit). `local[j]` is the qubit that
// plays position j of the matrix u; u acts where every control is 1.
inline MatrixXcd embed(const MatrixXcd& u, const std::vector<std::size_t>& local,
                       const std::vector<std::size_t>& controls) {
    std::vector<std::size_t> all = controls;
    all.insert(all.end(), local.begin(), local.end());
    std::sort(all.begin(), all.end());
    auto bit_of = [&](std::size_t qubit) {
        return static_cast<std::size_t>(std::find(all.begin(), all.end(), qubit) - all.begin());
    };
    const std::size_t dim = std::size_t{1} << all.size();
    MatrixXcd full = MatrixXcd::Zero(static_cast<Eigen::Index>(dim), static_cast<Eigen::Index>(dim));
    for (std::size_t col = 0; col < dim; ++col) {
        bool active = true;
        for (std::size_t c : controls) {
            active = active && ((col >> bit_of(c)) & 1U);
        }
        if (!active) {
            full(static_cast<Eigen::Index>(col), static_cast<Eigen::Index>(col)) = 1;
            continue;
        }
        std::size_t in = 0;
        std::size_t rest = col;
        for (std::size_t j = 0; j < local.size(); ++j) {
            const std::size_t b = bit_of(local[j]);
            in |= ((col >> b) & 1U) << j;
            rest &= ~(std::size_t{1} << b);
        }
        for (std::size_t out = 0; out < (std::size_t{1} << local.size()); ++out) {
            std::size_t row = rest;
            for (std::size_t j = 0; j < local.size(); ++j) {
                row |= ((out >> j) & 1U) << bit_of(local[j]);
            }
            full(static_cast<Eigen::Index>(row), static_cast<Eigen::Index>(col)) =
                u(static_cast<Eigen::Index>(out), static_cast<Eigen::Index>(in));
        }
    }
    return full;
}

// Principal power through the principal matrix logarithm.
inline MatrixXcd fractional_power(const MatrixXcd& a, double p) {
    const MatrixXcd log_a = a.log();
    return (p * log_a).exp();
}

inline ::testing::AssertionResult matrices_near(const MatrixXcd& actual, const MatrixXcd& expected,
                                                double tol) {
    if (actual.rows() != expected.rows() || actual.cols() != expected.cols()) {
        return ::testing::AssertionFailure()
               << "size " << actual.rows() << "x" << actual.cols() << " expected "
               << expected.rows() << "x" << expected.cols();
    }
    const double err = (actual - expected).cwiseAbs().maxCoeff();
    if (err <= tol) {
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << "max entry difference " << err << "\nactual:\n"
                                         << actual << "\nexpected:\n"
                                         << expected;
}

// Equal up to one global phase, fixed by the largest entry of `expected`.
inline ::testing::AssertionResult matrices_near_up_to_phase(const MatrixXcd& actual,
                                                            const MatrixXcd& expected, double tol) {
    if (actual.size() != expected.size() || actual.size() == 0) {
        return matrices_near(actual, expected, tol);
    }
    Eigen::Index r = 0;
    Eigen::Index c = 0;
    expected.cwiseAbs().maxCoeff(&r, &c);
    const cd ratio = actual(r, c) / expected(r, c);
    return matrices_near(actual, (ratio / std::abs(ratio)) * expected, tol);
}

inline bool is_unitary(const MatrixXcd& m, double tol = 1e-12) {
    return (m * m.adjoint() - MatrixXcd::Identity(m.rows(), m.cols())).cwiseAbs().maxCoeff() <= tol;
}

}  // namespace gate_reference
