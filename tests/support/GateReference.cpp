// The reference gate matrices, compiled once for every test that uses them:
// the matrix exponential and logarithm they are built from are by far the
// costliest templates a test would otherwise instantiate itself.
#include "support/GateReference.h"
#include <unsupported/Eigen/KroneckerProduct>
#include <unsupported/Eigen/MatrixFunctions>

namespace gate_reference {

// Eigen's comma initializer fills row by row, so for 'Y' the entries -i and i land at (0,1) and
// (1,0). A letter other than X, Y or Z gives the identity, which is how textbook gets its matrix
// for I.
MatrixXcd pauli(char letter) {
    MatrixXcd m(2, 2);
    switch (letter) {
        case 'X': m << 0, 1, 1, 0; break;
        case 'Y': m << 0, cd(0, -1), cd(0, 1), 0; break;
        case 'Z': m << 1, 0, 0, -1; break;
        default: m = MatrixXcd::Identity(2, 2); break;
    }
    return m;
}

MatrixXcd kron(const MatrixXcd& a, const MatrixXcd& b) {
    return Eigen::kroneckerProduct(a, b).eval();
}

// The half angle gives a Pauli generator a period of 4 pi: theta = 2 pi yields -I, not I. The
// generator may also be a sum of Pauli products, as for ISWAP.
MatrixXcd rotation(const MatrixXcd& generator, double theta) {
    const MatrixXcd arg = cd(0, -theta / 2) * generator;
    return arg.exp();
}

MatrixXcd phase(double theta) {
    MatrixXcd m = MatrixXcd::Identity(2, 2);
    m(1, 1) = std::polar(1.0, theta);
    return m;
}

MatrixXcd u4(double alpha, double beta, double gamma, double delta) {
    return std::polar(1.0, alpha) * rotation(pauli('Z'), beta) * rotation(pauli('Y'), gamma) *
           rotation(pauli('Z'), delta);
}

// The leading phase cancels those of the two Z rotations in the top-left entry, leaving the real
// value cos(theta/2).
MatrixXcd u3(double theta, double phi, double lambda) {
    return u4((phi + lambda) / 2, phi, theta, lambda);
}

MatrixXcd controlled_high(const MatrixXcd& u) {
    MatrixXcd m = MatrixXcd::Identity(4, 4);
    m.bottomRightCorner(2, 2) = u;
    return m;
}

// Fills the matrix column by column, each column being the image of one basis state. With local
// {2} and controls {0}, qubit 2 becomes bit 1 and qubit 0 bit 0. Column 3 has its control set, so
// u(0,1) goes to row 1 and u(1,1) to row 3; column 2 has it clear and keeps a lone 1 on the
// diagonal.
MatrixXcd embed(const MatrixXcd& u, const std::vector<std::size_t>& local,
                const std::vector<std::size_t>& controls) {
    std::vector<std::size_t> all = controls;
    all.insert(all.end(), local.begin(), local.end());
    std::sort(all.begin(), all.end());
    // Turns a qubit number into its rank among the qubits used, so gaps in the numbering don't
    // enlarge the matrix.
    auto bit_of = [&](std::size_t qubit) {
        return static_cast<std::size_t>(std::find(all.begin(), all.end(), qubit) - all.begin());
    };
    const std::size_t dim = std::size_t{1} << all.size();
    MatrixXcd full = MatrixXcd::Zero(static_cast<Eigen::Index>(dim), static_cast<Eigen::Index>(dim));
    for (std::size_t col = 0; col < dim; ++col) {
        // With no controls this stays true and u acts on every column.
        bool active = true;
        for (std::size_t c : controls) {
            active = active && ((col >> bit_of(c)) & 1U);
        }
        if (!active) {
            full(static_cast<Eigen::Index>(col), static_cast<Eigen::Index>(col)) = 1;
            continue;
        }
        // Splits the column index: in collects the local bits in the order of local, which need
        // not be ascending, and rest keeps the control bits with the local ones cleared.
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

// For X and p = 0.5 the eigenvalue -1 has logarithm i pi, so it becomes i while the eigenvalue 1
// stays 1.
MatrixXcd fractional_power(const MatrixXcd& a, double p) {
    const MatrixXcd log_a = a.log();
    return (p * log_a).exp();
}

::testing::AssertionResult matrices_near(const MatrixXcd& actual, const MatrixXcd& expected,
                                         double tol) {
    // Shapes are compared first because Eigen's subtraction requires equal dimensions.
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

::testing::AssertionResult matrices_near_up_to_phase(const MatrixXcd& actual,
                                                     const MatrixXcd& expected, double tol) {
    if (actual.size() != expected.size() || actual.size() == 0) {
        return matrices_near(actual, expected, tol);
    }
    Eigen::Index r = 0;
    Eigen::Index c = 0;
    // The largest entry is the steadiest divisor, as rounding errors weigh least there.
    expected.cwiseAbs().maxCoeff(&r, &c);
    const cd ratio = actual(r, c) / expected(r, c);
    // Dividing by the modulus keeps only the phase, so a wrong scale still shows: if actual is
    // twice expected, the ratio 2 becomes 1 and the difference remains.
    return matrices_near(actual, (ratio / std::abs(ratio)) * expected, tol);
}

bool is_unitary(const MatrixXcd& m, double tol) {
    return (m * m.adjoint() - MatrixXcd::Identity(m.rows(), m.cols())).cwiseAbs().maxCoeff() <= tol;
}

}  // namespace gate_reference
