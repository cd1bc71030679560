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
MatrixXcd apply(const Ops& left, const Ops& right, const MatrixXcd& rho);
MatrixXcd apply(const Ops& ops, const MatrixXcd& rho);

// C(a d_out + i, b d_out + j) = E(|a><b|)(i, j).
MatrixXcd choi(const Ops& left, const Ops& right);
MatrixXcd choi(const Ops& ops);

// vec(R rho L-dagger) = (conj(L) (x) R) vec(rho).
MatrixXcd superop(const Ops& left, const Ops& right);
MatrixXcd superop(const Ops& ops);

MatrixXcd pauli(std::size_t n, std::size_t k);

std::vector<MatrixXcd> paulis(std::size_t n);

// Chi(p, q) = 2^-n sum_k tr(P_p R_k) conj(tr(P_q L_k)).
MatrixXcd chi(std::size_t n, const Ops& left, const Ops& right);
MatrixXcd chi(std::size_t n, const Ops& ops);

// R(p, q) = 2^-n tr(P_p E(P_q)).
MatrixXcd ptm(std::size_t n, const Ops& left, const Ops& right);
MatrixXcd ptm(std::size_t n, const Ops& ops);

MatrixXcd gaussian(Eigen::Index rows, Eigen::Index cols, std::mt19937_64& rng);

// `rank` operators K_k, the d-row blocks of a random (rank d) x d isometry, so
// that sum_k K_k-dagger K_k = I.
Ops random_cptp(Eigen::Index d, Eigen::Index rank, std::mt19937_64& rng);

MatrixXcd random_density(Eigen::Index d, std::mt19937_64& rng);

Eigen::VectorXcd random_vector(Eigen::Index d, std::mt19937_64& rng);

double max_diff(const MatrixXcd& a, const MatrixXcd& b);

}  // namespace channel_reference
