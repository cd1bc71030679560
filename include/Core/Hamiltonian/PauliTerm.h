// One Pauli string with a complex coefficient. The letters are kept twice: as
// an ordered map from qubit to letter (only X, Y, Z) and packed in a KeyType,
// the key under which an operator merges equal strings.
#pragma once

#include <complex>
#include <cstddef>
#include <map>
#include <string>

#include "Core/Hamiltonian/BasePauli.h"
#include "Core/Hamiltonian/KeyType.h"

namespace Kelvara3 {
namespace HamiltonianPauli {

class PauliTerm {
public:
    // The highest qubit a letter may sit on. A term packs its letters up to
    // its highest qubit and an operator indexes it one trie level per 32
    // qubits, so its memory grows with that qubit, by about 8 bytes per qubit:
    // 2^22 qubits keep a term within some 32 MiB, far beyond the 60 qubits of
    // the largest state vector that could exist. A higher index, most often a
    // mistyped one, is refused at once instead of taking the machine's memory.
    static constexpr std::size_t kMaxQubitIndex = (std::size_t{1} << 22) - 1;

    // Refuses a qubit above kMaxQubitIndex with std::invalid_argument.
    static void check_qubit_index(std::size_t qubit);

    // No letters, key of one zero word, coefficient 1.
    PauliTerm();
    explicit PauliTerm(std::complex<double> coef);
    PauliTerm(BasePauli::Type type, std::size_t qubit, std::complex<double> coef);
    // Letters each followed by their qubit index, separated by blanks: "X0 Z1".
    PauliTerm(const std::string& text, std::complex<double> coef);
    // Exactly one of "I", "X", "Y", "Z", placed on qubit 0.
    explicit PauliTerm(const std::string& letter);

    // Multiplies letter into the string at qubit (existing letter on the left,
    // its phase into the coefficient) and coef into the coefficient.
    void push_back(std::size_t qubit, const BasePauli& letter, std::complex<double> coef);
    // ' ' and ',' are ignored; 'I', 'X', 'Y', 'Z' are placed on qubit.
    void push_back(char letter, std::size_t qubit);

    std::size_t get_max_qbit_idx() const { return m_max_qbit_idx; }
    // Raises the largest index; never lowers it nor raises it above
    // kMaxQubitIndex (fails instead).
    void set_max_qbit_idx(std::size_t n);

    PauliTerm& update_by_multiply(const std::complex<double>& c);
    // this becomes this * other.
    PauliTerm& update_by_multiply(const PauliTerm& other);
    // this becomes this (x) other, other placed above this term's largest index.
    PauliTerm& update_by_tensor(const PauliTerm& other);
    // n passes of this (x) this: the string is doubled on every pass.
    PauliTerm& update_by_tensor(std::size_t n);

    PauliTerm operator*(std::complex<double> c) const;
    PauliTerm operator*(const PauliTerm& other) const;
    PauliTerm operator^(const PauliTerm& other) const;
    PauliTerm operator^(std::size_t n) const;

    // Coefficients within 1e-4 per part (strictly) and equal keys.
    bool is_equal_with(const PauliTerm& other) const;

    std::string coef_str(const std::string& prefix) const;
    std::string paulis_str(const std::string& prefix, bool with_I, bool reverse) const;
    std::string to_string_with_I(bool reverse) const;
    std::string to_string_without_I(bool reverse) const;

    // Read directly by the simulator's expectation values: letters in
    // ascending qubit order (X, Y, Z only) and the coefficient.
    std::map<std::size_t, BasePauli> m_paulis;
    KeyType m_key;
    std::complex<double> m_coef{1.0, 0.0};
    std::size_t m_max_qbit_idx = 0;
};

}  // namespace HamiltonianPauli
}  // namespace Kelvara3
