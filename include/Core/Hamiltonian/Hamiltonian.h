// The value class under which callers hand a Pauli sum to the simulator: it
// holds exactly one PauliOperator and forwards every operation to it.
#pragma once

#include <complex>
#include <cstddef>
#include <string>
#include <tuple>
#include <unordered_map>
#include <vector>

#include "Core/Hamiltonian/PauliOperator.h"

namespace Kelvara3 {

// Terms given as letters, texts or tuples merge by Pauli string in the held operator, whose sums
// then combine: + and - join terms, * is the operator product and ^ the tensor product. Compound
// assignments and the update_by_ methods change this object, while the binary operators return a
// new one.
class Hamiltonian {
public:
    Hamiltonian() = default;
    explicit Hamiltonian(const std::string& letter);
    explicit Hamiltonian(const std::unordered_map<std::string, std::complex<double>>& terms);
    Hamiltonian(const std::vector<std::string>& texts,
                const std::vector<std::complex<double>>& coefs);
    // The extra bool selects another text format, not just an order: "XZ" puts X on qubit 0 and Z
    // on qubit 1, swapped when reverse is true. Without it, texts carry indices, as in "X0 Z1".
    Hamiltonian(const std::vector<std::string>& texts,
                const std::vector<std::complex<double>>& coefs, bool reverse);
    explicit Hamiltonian(
        const std::vector<std::tuple<std::string, std::vector<std::size_t>, std::complex<double>>>&
            terms);
    explicit Hamiltonian(const PauliOperator& op);

    // The reference is into this object, so it must not outlive it.
    const PauliOperator& paulis() const { return m_pauli_operator; }

    Hamiltonian& update_by_add(const Hamiltonian& other);
    Hamiltonian& update_by_sub(const Hamiltonian& other);
    Hamiltonian& update_by_multiply(const std::complex<double>& c);
    Hamiltonian& update_by_divide(const std::complex<double>& c);

    Hamiltonian& operator+=(const Hamiltonian& other);
    Hamiltonian& operator-=(const Hamiltonian& other);
    Hamiltonian& operator*=(const Hamiltonian& other);
    Hamiltonian& operator*=(std::complex<double> c);
    Hamiltonian& operator^=(const Hamiltonian& other);
    Hamiltonian& operator^=(std::size_t n);

    Hamiltonian operator+(const Hamiltonian& other) const;
    Hamiltonian operator-(const Hamiltonian& other) const;
    Hamiltonian operator*(const std::complex<double>& c) const;
    Hamiltonian operator/(const std::complex<double>& c) const;
    Hamiltonian operator*(const Hamiltonian& other) const;
    // Raises the largest index of this Hamiltonian's terms to its own first.
    Hamiltonian operator^(const Hamiltonian& other);
    // n counts factors: two qubits with n = 3 span six, and n = 0 gives a copy, not the identity.
    Hamiltonian operator^(std::size_t n) const;

    // The 1e-4 tolerance per coefficient part makes this equality non-transitive, so it cannot
    // back a hash key.
    bool is_equal_with(const Hamiltonian& other) const;
    bool operator==(const Hamiltonian& other) const { return is_equal_with(other); }

    std::string to_string_with_I(bool reverse) const;
    std::string to_string_without_I(bool reverse) const;
    // Imaginary parts are dropped: 2+3i on "X0 Z1" yields {0: 'X', 1: 'Z'} with 2.
    PauliTermList kelvara2_QHamiltonian() const;

private:
    PauliOperator m_pauli_operator;
};

Hamiltonian operator*(std::complex<double> c, const Hamiltonian& h);

}  // namespace Kelvara3
