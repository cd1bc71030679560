// Dense textbook references for quantum channels given by Kraus operators:
// each representation matrix computed from its defining formula, written
// independently of the library's conversion paths, and random channels and
// states.
//
// Conventions (those of the library): Choi C(a d_out + i, b d_out + j) is
// element (i, j) of E(|a><b|); the superoperator acts on column-stacked
// matrices; Pauli strings P_k = sigma_{k_(n-1)} (x) ... (x) sigma_{k_0} with
// digit j of k (base 4) acting on qubit j = bit j of an index.
#pragma once

#include <cmath>
#include <complex>
#include <cstddef>
#include <random>
#include <vector>

#include <Eigen/Dense>
#include <unsupported/Eigen/KroneckerProduct>

#include "support/PauliDense.h"

namespace channel_reference {

using Eigen::MatrixXcd;
using cd = std::complex<double>;
using Ops = std::vector<MatrixXcd>;

// E(rho) = sum_k R_k rho L_k-dagger (R = L for a single list).
inline MatrixXcd apply(const Ops& left, const Ops& right, const MatrixXcd& rho) {
    MatrixXcd out = MatrixXcd::Zero(left.empty() ? 0 : left[0].rows(), left.empty() ? 0 : left[0].rows());
    for (std::size_t k = 0; k < left.size(); ++k) out += right[k] * rho * left[k].adjoint();
    return out;
}
inline MatrixXcd apply(const Ops& ops, const MatrixXcd& rho) { return apply(ops, ops, rho); }

// C(a d_out + i, b d_out + j) = E(|a><b|)(i, j).
inline MatrixXcd choi(const Ops& left, const Ops& right) {
    const Eigen::Index d_out = left[0].rows(), d_in = left[0].cols();
    MatrixXcd c(d_in * d_out, d_in * d_out);
    for (Eigen::Index a = 0; a < d_in; ++a) {
        for (Eigen::Index b = 0; b < d_in; ++b) {
            MatrixXcd unit = MatrixXcd::Zero(d_in, d_in);
            unit(a, b) = 1.0;
            c.block(a * d_out, b * d_out, d_out, d_out) = apply(left, right, unit);
        }
    }
    return c;
}
inline MatrixXcd choi(const Ops& ops) { return choi(ops, ops); }

// vec(R rho L-dagger) = (conj(L) (x) R) vec(rho).
inline MatrixXcd superop(const Ops& left, const Ops& right) {
    MatrixXcd s = MatrixXcd::Zero(left[0].rows() * left[0].rows(), left[0].cols() * left[0].cols());
    for (std::size_t k = 0; k < left.size(); ++k) s += Eigen::kroneckerProduct(left[k].conjugate(), right[k]).eval();
    return s;
}
inline MatrixXcd superop(const Ops& ops) { return superop(ops, ops); }

inline MatrixXcd pauli(std::size_t n, std::size_t k) {
    pauli_dense::Letters letters;
    for (std::size_t j = 0; j < n; ++j, k /= 4) letters[j] = "IXYZ"[k % 4];
    return pauli_dense::pauli_string(letters, n);
}

inline std::vector<MatrixXcd> paulis(std::size_t n) {
    std::vector<MatrixXcd> all;
    for (std::size_t k = 0; k < (std::size_t{1} << (2 * n)); ++k) all.push_back(pauli(n, k));
    return all;
}

// Chi(p, q) = 2^-n sum_k tr(P_p R_k) conj(tr(P_q L_k)).
inline MatrixXcd chi(std::size_t n, const Ops& left, const Ops& right) {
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
inline MatrixXcd chi(std::size_t n, const Ops& ops) { return chi(n, ops, ops); }

// R(p, q) = 2^-n tr(P_p E(P_q)).
inline MatrixXcd ptm(std::size_t n, const Ops& left, const Ops& right) {
    const std::vector<MatrixXcd> p = paulis(n);
    const auto dim = static_cast<Eigen::Index>(p.size());
    MatrixXcd r(dim, dim);
    for (Eigen::Index q = 0; q < dim; ++q) {
        const MatrixXcd image = apply(left, right, p[static_cast<std::size_t>(q)]);
        for (Eigen::Index row = 0; row < dim; ++row) {
            r(row, q) = (p[static_cast<std::size_t>(row)] * image).trace() / static_cast<double>(std::size_t{1} << n);
        }
    }
    return r;
}
inline MatrixXcd ptm(std::size_t n, const Ops& ops) { return ptm(n, ops, ops); }

inline MatrixXcd gaussian(Eigen::Index rows, Eigen::Index cols, std::mt19937_64& rng) {
    std::normal_distribution<double> g;
    MatrixXcd m(rows, cols);
    for (Eigen::Index i = 0; i < m.size(); ++i) m(i) = cd(g(rng), g(rng));
    return m;
}

// `rank` operators K_k, the d-row blocks of a random (rank d) x d isometry, so
// that sum_k K_k-dagger K_k = I.
inline Ops random_cptp(Eigen::Index d, Eigen::Index rank, std::mt19937_64& rng) {
    const Eigen::HouseholderQR<MatrixXcd> qr(gaussian(d * rank, d, rng));
    const MatrixXcd isometry = qr.householderQ() * MatrixXcd::Identity(d * rank, d);
    Ops ops;
    for (Eigen::Index k = 0; k < rank; ++k) ops.push_back(isometry.middleRows(k * d, d));
    return ops;
}

inline MatrixXcd random_density(Eigen::Index d, std::mt19937_64& rng) {
    const MatrixXcd g = gaussian(d, d, rng);
    const MatrixXcd rho = g * g.adjoint();
    return rho / rho.trace();
}

inline Eigen::VectorXcd random_vector(Eigen::Index d, std::mt19937_64& rng) {
    const MatrixXcd g = gaussian(d, 1, rng);
    return g.col(0).normalized();
}

inline double max_diff(const MatrixXcd& a, const MatrixXcd& b) {
    if (a.rows() != b.rows() || a.cols() != b.cols()) return INFINITY;
    return a.size() == 0 ? 0.0 : (a - b).cwiseAbs().maxCoeff();
}

}  // namespace channel_reference
