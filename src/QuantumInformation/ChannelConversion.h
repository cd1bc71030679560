// The arithmetic shared by the conversions between channel representations:
// the Choi matrix and the superoperator of a channel of any representation,
// and the qubit count of the Pauli-basis changes.
//
// Every conversion goes through one of the two: Choi <- Kraus sum, SuperOp by
// reshuffle, Chi by from_pauli; SuperOp <- the reshuffled Choi matrix, PTM by
// from_pauli. Chi is then to_pauli of the Choi matrix, PTM to_pauli of the
// superoperator, Kraus the decomposition of the Choi matrix.
#pragma once

#include <complex>
#include <cstddef>
#include <string>
#include <vector>

#include "QuantumInformation/MatrixInterface.h"
#include "QuantumInformation/QuantumChannel.h"

namespace Kelvara3 {
namespace QuantumInformation {

// n with d_in = 2^n rounded down; a channel of input dimension 0 has none
// ("Not an n-qubit channel." naming `function`).
std::size_t pauli_qubit_count(std::size_t d_in, const std::string& function);

// Whether a Kraus channel's lists are operator pairs (R_k, L_k): the right
// list as long as the left one and not empty. Otherwise R_k = L_k.
bool paired(const std::vector<Matrix<std::complex<double>>>& left,
            const std::vector<Matrix<std::complex<double>>>& right);

// sum_k vec(R_k) vec(L_k)-dagger: the Choi matrix of rho -> sum_k R_k rho
// L_k-dagger, (d_in d_out) x (d_in d_out); all zero for no operators.
Matrix<std::complex<double>> kraus_choi_sum(const std::vector<Matrix<std::complex<double>>>& left,
                                            const std::vector<Matrix<std::complex<double>>>& right,
                                            std::size_t d_out, std::size_t d_in);

// sum_k conj(L_k) (x) R_k: the superoperator of the same map, d_out^2 x d_in^2.
Matrix<std::complex<double>> kraus_superop_sum(const std::vector<Matrix<std::complex<double>>>& left,
                                               const std::vector<Matrix<std::complex<double>>>& right,
                                               std::size_t d_out, std::size_t d_in);

// The Choi layout of a superoperator S (d_out^2 x d_in^2) and back:
// C(a d_out + i, b d_out + j) = S(j d_out + i, b d_in + a).
Matrix<std::complex<double>> superop_to_choi(const Matrix<std::complex<double>>& s, std::size_t d_out,
                                             std::size_t d_in);
Matrix<std::complex<double>> choi_to_superop(const Matrix<std::complex<double>>& c, std::size_t d_out,
                                             std::size_t d_in);

// The Choi matrix and the superoperator of a channel of tag 0 to 4.
Matrix<std::complex<double>> choi_of(const QuantumChannel& channel);
Matrix<std::complex<double>> superop_of(const QuantumChannel& channel);

// The matrix of a matrix representation (Choi, SuperOp, Chi or PTM tag) of a
// channel of tag 0 to 4.
Matrix<std::complex<double>> representation_matrix_of(const QuantumChannel& channel, int tag);

// Refuses a `source` whose tag is not `source_tag`, in the words of the
// target's from_* member for that tag.
void check_source(const QuantumChannel& target, const QuantumChannel& source, int source_tag);

// The body of the from_* members of the matrix representations: `source` must
// have `source_tag`; `target` takes its dimensions and the matching matrix.
void convert_into(QuantumChannel& target, const QuantumChannel& source, int source_tag);

// The body of the converting constructors of the matrix representations,
// after the dimensions are copied: the source's matrix for the same tag,
// else the conversion; a tag outside 0 to 4 is refused.
void construct_from(QuantumChannel& target, const QuantumChannel& source);

}  // namespace QuantumInformation
}  // namespace Kelvara3
