// A sum of Pauli terms with complex coefficients. Terms with the same Pauli
// string merge as they are added, a term whose coefficient becomes exactly
// zero disappears, and every term carries an id; terms iterate by ascending id.
#pragma once

#include <complex>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <string>
#include <tuple>
#include <unordered_map>
#include <utility>
#include <vector>

#include "Core/Hamiltonian/PauliTerm.h"
#include "Core/Hamiltonian/SequenceTree.h"

namespace Kelvara3 {

// One entry per term: its letters by qubit ('X', 'Y', 'Z') and the real part
// of its coefficient.
using PauliTermList = std::vector<std::pair<std::map<std::size_t, char>, double>>;

class PauliOperator {
public:
    using PauliTerm = HamiltonianPauli::PauliTerm;

    PauliOperator() = default;
    // One letter "I", "X", "Y" or "Z" on qubit 0.
    explicit PauliOperator(const std::string& letter);
    // Texts with qubit indices ("X0 Z1") to coefficients.
    explicit PauliOperator(const std::unordered_map<std::string, std::complex<double>>& terms);
    // texts[i] with coefs[i]; lists of different lengths are refused.
    PauliOperator(const std::vector<std::string>& texts,
                  const std::vector<std::complex<double>>& coefs);
    // Letter per position: character k of texts[n] (reversed first when
    // reverse) acts on qubit k; lists of different lengths are refused.
    PauliOperator(const std::vector<std::string>& texts,
                  const std::vector<std::complex<double>>& coefs, bool reverse);
    // (letters, qubits, coefficient): letter n acts on qubits[n].
    explicit PauliOperator(
        const std::vector<std::tuple<std::string, std::vector<std::size_t>, std::complex<double>>>&
            terms);
    explicit PauliOperator(const PauliTerm& term);

    // Adds the term, merging it with the stored term of the same Pauli string.
    void push_back(const PauliTerm& term);

    PauliOperator& update_by_add(const PauliTerm& term);
    PauliOperator& update_by_sub(const PauliTerm& term);
    PauliOperator& update_by_add(const PauliOperator& other);
    PauliOperator& update_by_sub(const PauliOperator& other);
    PauliOperator& update_by_multiply(const std::complex<double>& c);
    PauliOperator& update_by_divide(const std::complex<double>& c);

    // Sets the largest qubit index and raises every term's to it. Checks all
    // terms first: when one spans beyond n, or n is above
    // PauliTerm::kMaxQubitIndex, nothing changes.
    PauliOperator& set_max_qbit_idx(std::size_t n);
    std::size_t max_qbit_idx() const { return m_max_qbit_idx; }

    PauliOperator& operator+=(const PauliOperator& other);
    PauliOperator& operator-=(const PauliOperator& other);
    PauliOperator& operator*=(std::complex<double> c);
    PauliOperator& operator*=(const PauliOperator& other);
    PauliOperator& operator^=(const PauliOperator& other);
    PauliOperator& operator^=(std::size_t n);

    PauliOperator operator+(const PauliTerm& term) const;
    PauliOperator operator-(const PauliTerm& term) const;
    PauliOperator operator+(const PauliOperator& other) const;
    PauliOperator operator-(const PauliOperator& other) const;
    PauliOperator operator*(const std::complex<double>& c) const;
    PauliOperator operator/(const std::complex<double>& c) const;
    // Operator product, this on the left.
    PauliOperator operator*(const PauliOperator& other) const;
    // Tensor product, other on the qubits above this operator's. Raises the
    // largest index of this operator's terms to the operator's own first.
    PauliOperator operator^(const PauliOperator& other);
    // Tensor power with n factors; n = 0 and n = 1 give a copy.
    PauliOperator operator^(std::size_t n) const;

    // Same largest index, same number of terms and, per Pauli string,
    // coefficients within 1e-4 per part; ids and order play no part.
    bool is_equal_with(const PauliOperator& other) const;
    bool operator==(const PauliOperator& other) const { return is_equal_with(other); }

    std::string to_string_with_I(bool reverse) const;
    std::string to_string_without_I(bool reverse) const;
    PauliTermList kelvara2_QHamiltonian() const;

    // Read directly by the simulator's expectation values: term id -> term,
    // ascending by id.
    std::map<uint64_t, PauliTerm> m_terms;

private:
    static PauliOperator tensor(PauliOperator& left, const PauliOperator& right);
    void remove_term(std::map<uint64_t, PauliTerm>::iterator it);

    // Lookups record their result in the trie, even from const members.
    mutable HamiltonianPauli::SequenceTree m_index;
    std::size_t m_max_qbit_idx = 0;
    uint64_t m_id_counter = 0;
    std::deque<uint64_t> m_free_ids;
};

PauliOperator operator*(std::complex<double> c, const PauliOperator& op);

}  // namespace Kelvara3
