// The dense channel references, compiled once for the tests.
#include "support/ChannelReference.h"

namespace channel_reference {

// Builds each representation of a channel directly from its operator lists, with apply() as the
// base that choi() and ptm() call on basis matrices, while superop() and chi() sum over the
// operators themselves. The single-list overloads pass the same list twice. Operators are paired
// by position and the loops run over the left list, so the right list needs at least as many
// entries. Only apply() accepts an empty left list, giving a 0 x 0 result. The random generators
// draw from the caller's engine, so its state fixes their results.
MatrixXcd apply(const Ops& left, const Ops& right, const MatrixXcd& rho) {
    MatrixXcd out = MatrixXcd::Zero(left.empty() ? 0 : left[0].rows(), left.empty() ? 0 : left[0].rows());
    for (std::size_t k = 0; k < left.size(); ++k) out += right[k] * rho * left[k].adjoint();
    return out;
}

MatrixXcd apply(const Ops& ops, const MatrixXcd& rho) { return apply(ops, ops, rho); }

MatrixXcd choi(const Ops& left, const Ops& right) {
    const Eigen::Index d_out = left[0].rows(), d_in = left[0].cols();
    MatrixXcd c(d_in * d_out, d_in * d_out);
    for (Eigen::Index a = 0; a < d_in; ++a) {
        for (Eigen::Index b = 0; b < d_in; ++b) {
            MatrixXcd unit = MatrixXcd::Zero(d_in, d_in);
            unit(a, b) = 1.0;
            // Each input pair fills one d_out x d_out block. For one qubit, a = 0 and b = 1 fill
            // rows 0-1 and columns 2-3.
            c.block(a * d_out, b * d_out, d_out, d_out) = apply(left, right, unit);
        }
    }
    return c;
}

MatrixXcd choi(const Ops& ops) { return choi(ops, ops); }

MatrixXcd superop(const Ops& left, const Ops& right) {
    MatrixXcd s = MatrixXcd::Zero(left[0].rows() * left[0].rows(), left[0].cols() * left[0].cols());
    // Column stacking puts element (row, col) at col * d + row, so the column factor, conj(left),
    // must come first in the product.
    for (std::size_t k = 0; k < left.size(); ++k) s += Eigen::kroneckerProduct(left[k].conjugate(), right[k]).eval();
    return s;
}

MatrixXcd superop(const Ops& ops) { return superop(ops, ops); }

MatrixXcd pauli(std::size_t n, std::size_t k) {
    pauli_dense::Letters letters;
    // The lowest base-4 digit goes to qubit 0. For n = 2 and k = 6, 6 % 4 = 2 gives Y on qubit 0,
    // then 6 / 4 = 1 gives X on qubit 1.
    for (std::size_t j = 0; j < n; ++j, k /= 4) letters[j] = "IXYZ"[k % 4];
    return pauli_dense::pauli_string(letters, n);
}

std::vector<MatrixXcd> paulis(std::size_t n) {
    std::vector<MatrixXcd> all;
    // There are 4^n strings, written as a shift by 2n, and each sits at its own index k.
    for (std::size_t k = 0; k < (std::size_t{1} << (2 * n)); ++k) all.push_back(pauli(n, k));
    return all;
}

MatrixXcd chi(std::size_t n, const Ops& left, const Ops& right) {
    const std::vector<MatrixXcd> p = paulis(n);
    const auto dim = static_cast<Eigen::Index>(p.size());
    MatrixXcd x = MatrixXcd::Zero(dim, dim);
    for (std::size_t k = 0; k < left.size(); ++k) {
        Eigen::VectorXcd tr_right(dim), tr_left(dim);
        for (Eigen::Index q = 0; q < dim; ++q) {
            tr_right(q) = (p[static_cast<std::size_t>(q)] * right[k]).trace();
            tr_left(q) = (p[static_cast<std::size_t>(q)] * left[k]).trace();
        }
        x += tr_right * tr_left.adjoint();
    }
    return x / static_cast<double>(std::size_t{1} << n);
}

MatrixXcd chi(std::size_t n, const Ops& ops) { return chi(n, ops, ops); }

MatrixXcd ptm(std::size_t n, const Ops& left, const Ops& right) {
    const std::vector<MatrixXcd> p = paulis(n);
    const auto dim = static_cast<Eigen::Index>(p.size());
    MatrixXcd r(dim, dim);
    for (Eigen::Index q = 0; q < dim; ++q) {
        // Column q holds the Pauli coefficients of the image of P_q, so the image is computed once
        // per column. An identity channel on one qubit gives 2 / 2 = 1 on the diagonal.
        const MatrixXcd image = apply(left, right, p[static_cast<std::size_t>(q)]);
        for (Eigen::Index row = 0; row < dim; ++row) {
            r(row, q) = (p[static_cast<std::size_t>(row)] * image).trace() / static_cast<double>(std::size_t{1} << n);
        }
    }
    return r;
}

MatrixXcd ptm(std::size_t n, const Ops& ops) { return ptm(n, ops, ops); }

MatrixXcd gaussian(Eigen::Index rows, Eigen::Index cols, std::mt19937_64& rng) {
    std::normal_distribution<double> g;
    MatrixXcd m(rows, cols);
    for (Eigen::Index i = 0; i < m.size(); ++i) m(i) = cd(g(rng), g(rng));
    return m;
}

Ops random_cptp(Eigen::Index d, Eigen::Index rank, std::mt19937_64& rng) {
    const Eigen::HouseholderQR<MatrixXcd> qr(gaussian(d * rank, d, rng));
    // Multiplying by the tall identity keeps the first d columns of Q, which are orthonormal. With
    // d = 2 and rank = 3 this is a 6 x 2 matrix, cut below into rows 0-1, 2-3 and 4-5.
    const MatrixXcd isometry = qr.householderQ() * MatrixXcd::Identity(d * rank, d);
    Ops ops;
    for (Eigen::Index k = 0; k < rank; ++k) ops.push_back(isometry.middleRows(k * d, d));
    return ops;
}

MatrixXcd random_density(Eigen::Index d, std::mt19937_64& rng) {
    const MatrixXcd g = gaussian(d, d, rng);
    // A product g g-dagger is Hermitian and positive semidefinite, and dividing by its trace makes
    // the trace one.
    const MatrixXcd rho = g * g.adjoint();
    return rho / rho.trace();
}

Eigen::VectorXcd random_vector(Eigen::Index d, std::mt19937_64& rng) {
    const MatrixXcd g = gaussian(d, 1, rng);
    return g.col(0).normalized();
}

double max_diff(const MatrixXcd& a, const MatrixXcd& b) {
    if (a.rows() != b.rows() || a.cols() != b.cols()) return INFINITY;
    // maxCoeff() requires at least one element, so two empty matrices of equal shape are answered
    // separately.
    return a.size() == 0 ? 0.0 : (a - b).cwiseAbs().maxCoeff();
}

}  // namespace channel_reference
