// Dense reference for Pauli algebra: every Pauli string is built entry by
// entry from the 2x2 textbook matrices, qubit q owning bit q of the row and
// column index (little-endian), independently of the packed representation.
#pragma once

#include <complex>
#include <cstddef>
#include <map>
#include <random>
#include <string>
#include <vector>

#include <Eigen/Dense>
#include <unsupported/Eigen/KroneckerProduct>

#include "Core/Hamiltonian/PauliOperator.h"

namespace pauli_dense {

using Matrix = Eigen::MatrixXcd;
using cd = std::complex<double>;

inline Eigen::Matrix2cd letter_matrix(char letter) {
    const cd i(0, 1);
    Eigen::Matrix2cd m;
    switch (letter) {
        case 'I': m << 1, 0, 0, 1; break;
        case 'X': m << 0, 1, 1, 0; break;
        case 'Y': m << 0, -i, i, 0; break;
        case 'Z': m << 1, 0, 0, -1; break;
        default: throw std::invalid_argument(std::string("no Pauli letter ") + letter);
    }
    return m;
}

// Letters by qubit; qubits not named are I.
using Letters = std::map<std::size_t, char>;

inline Matrix pauli_string(const Letters& letters, std::size_t n_qubits) {
    const std::size_t dim = std::size_t{1} << n_qubits;
    Matrix m(dim, dim);
    for (std::size_t r = 0; r < dim; ++r)
        for (std::size_t c = 0; c < dim; ++c) {
            cd entry = 1;
            for (std::size_t q = 0; q < n_qubits; ++q) {
                const auto it = letters.find(q);
                const char letter = it == letters.end() ? 'I' : it->second;
                entry *= letter_matrix(letter)((r >> q) & 1, (c >> q) & 1);
            }
            m(r, c) = entry;
        }
    return m;
}

struct Term {
    Letters letters;
    cd coef;
};

inline Matrix sum_of(const std::vector<Term>& terms, std::size_t n_qubits) {
    const std::size_t dim = std::size_t{1} << n_qubits;
    Matrix m = Matrix::Zero(dim, dim);
    for (const auto& t : terms) m += t.coef * pauli_string(t.letters, n_qubits);
    return m;
}

// The matrix of an operator read the way the simulator reads it: terms by
// id, letters tested with is_I / is_X / is_Y (anything else is Z).
inline Matrix dense_of(const Kelvara3::PauliOperator& op, std::size_t n_qubits) {
    std::vector<Term> terms;
    for (const auto& entry : op.m_terms) {
        Term t{{}, entry.second.m_coef};
        for (const auto& letter : entry.second.m_paulis) {
            const auto& p = letter.second;
            t.letters[letter.first] = p.is_I() ? 'I' : p.is_X() ? 'X' : p.is_Y() ? 'Y' : 'Z';
        }
        terms.push_back(t);
    }
    return sum_of(terms, n_qubits);
}

// B on the high qubits, A on the low ones.
inline Matrix kron_high_low(const Matrix& high, const Matrix& low) {
    return Eigen::kroneckerProduct(high, low).eval();
}

// Random terms on n_qubits qubits, each naming a letter (I included) for
// every qubit, so the top qubit is always mentioned.
inline std::vector<Term> random_terms(std::mt19937_64& rng, std::size_t n_terms,
                                      std::size_t n_qubits) {
    std::uniform_int_distribution<int> letter(0, 3);
    std::uniform_real_distribution<double> part(-1.0, 1.0);
    std::vector<Term> terms;
    for (std::size_t k = 0; k < n_terms; ++k) {
        Term t{{}, cd(part(rng), part(rng))};
        for (std::size_t q = 0; q < n_qubits; ++q) t.letters[q] = "IXYZ"[letter(rng)];
        terms.push_back(t);
    }
    return terms;
}

}  // namespace pauli_dense
