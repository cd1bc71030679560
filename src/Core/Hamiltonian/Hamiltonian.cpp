// Hamiltonian: every operation is the Pauli operator's of the same name.
#include "Core/Hamiltonian/Hamiltonian.h"

namespace Kelvara3 {

// Wraps one Pauli operator and passes every call on to it, so merging, cancelling, limits and
// errors are decided there. The updating calls change the wrapped operator in place and return
// this object for chaining. The others build a new operator and wrap it through the constructor
// that takes a PauliOperator.
Hamiltonian::Hamiltonian(const std::string& letter) : m_pauli_operator(letter) {}

Hamiltonian::Hamiltonian(const std::unordered_map<std::string, std::complex<double>>& terms)
    : m_pauli_operator(terms) {}

// Each text is read as letters with indices, such as "X0 Z1", and takes the coefficient at the
// same position. Lists of unequal length throw.
Hamiltonian::Hamiltonian(const std::vector<std::string>& texts,
                         const std::vector<std::complex<double>>& coefs)
    : m_pauli_operator(texts, coefs) {}

// Here a character's position is its qubit. "XY" puts X on qubit 0 and Y on qubit 1; with reverse
// set, Y goes to qubit 0 and X to qubit 1.
Hamiltonian::Hamiltonian(const std::vector<std::string>& texts,
                         const std::vector<std::complex<double>>& coefs, bool reverse)
    : m_pauli_operator(texts, coefs, reverse) {}

Hamiltonian::Hamiltonian(
    const std::vector<std::tuple<std::string, std::vector<std::size_t>, std::complex<double>>>&
        terms)
    : m_pauli_operator(terms) {}

Hamiltonian::Hamiltonian(const PauliOperator& op) : m_pauli_operator(op) {}

Hamiltonian& Hamiltonian::update_by_add(const Hamiltonian& other) {
    m_pauli_operator.update_by_add(other.m_pauli_operator);
    return *this;
}

Hamiltonian& Hamiltonian::update_by_sub(const Hamiltonian& other) {
    m_pauli_operator.update_by_sub(other.m_pauli_operator);
    return *this;
}

Hamiltonian& Hamiltonian::update_by_multiply(const std::complex<double>& c) {
    m_pauli_operator.update_by_multiply(c);
    return *this;
}

// A divisor of exactly zero throws before any term is changed.
Hamiltonian& Hamiltonian::update_by_divide(const std::complex<double>& c) {
    m_pauli_operator.update_by_divide(c);
    return *this;
}

Hamiltonian& Hamiltonian::operator+=(const Hamiltonian& other) { return update_by_add(other); }

Hamiltonian& Hamiltonian::operator-=(const Hamiltonian& other) { return update_by_sub(other); }

// Goes to the operator directly, because the update_by_multiply() above takes a scalar.
Hamiltonian& Hamiltonian::operator*=(const Hamiltonian& other) {
    m_pauli_operator *= other.m_pauli_operator;
    return *this;
}

Hamiltonian& Hamiltonian::operator*=(std::complex<double> c) { return update_by_multiply(c); }

// Tensor product, with the other operand placed on the qubits above this one's. In C++ ^ binds
// more weakly than + and *, so a ^ b + c means a ^ (b + c); use parentheses.
Hamiltonian& Hamiltonian::operator^=(const Hamiltonian& other) {
    m_pauli_operator ^= other.m_pauli_operator;
    return *this;
}

Hamiltonian& Hamiltonian::operator^=(std::size_t n) {
    m_pauli_operator ^= n;
    return *this;
}

Hamiltonian Hamiltonian::operator+(const Hamiltonian& other) const {
    return Hamiltonian(m_pauli_operator + other.m_pauli_operator);
}

Hamiltonian Hamiltonian::operator-(const Hamiltonian& other) const {
    return Hamiltonian(m_pauli_operator - other.m_pauli_operator);
}

Hamiltonian Hamiltonian::operator*(const std::complex<double>& c) const {
    return Hamiltonian(m_pauli_operator * c);
}

Hamiltonian Hamiltonian::operator/(const std::complex<double>& c) const {
    return Hamiltonian(m_pauli_operator / c);
}

Hamiltonian Hamiltonian::operator*(const Hamiltonian& other) const {
    return Hamiltonian(m_pauli_operator * other.m_pauli_operator);
}

// Not const, because the wrapped operator raises the qubit index of its own terms before it
// multiplies.
Hamiltonian Hamiltonian::operator^(const Hamiltonian& other) {
    return Hamiltonian(m_pauli_operator ^ other.m_pauli_operator);
}

Hamiltonian Hamiltonian::operator^(std::size_t n) const { return Hamiltonian(m_pauli_operator ^ n); }

// Coefficients are compared with a tolerance of 0.0001 on the real and imaginary parts, not
// exactly.
bool Hamiltonian::is_equal_with(const Hamiltonian& other) const {
    return m_pauli_operator.is_equal_with(other.m_pauli_operator);
}

std::string Hamiltonian::to_string_with_I(bool reverse) const {
    return m_pauli_operator.to_string_with_I(reverse);
}

std::string Hamiltonian::to_string_without_I(bool reverse) const {
    return m_pauli_operator.to_string_without_I(reverse);
}

// The result holds just the real part of each coefficient.
PauliTermList Hamiltonian::kelvara2_QHamiltonian() const {
    return m_pauli_operator.kelvara2_QHamiltonian();
}

Hamiltonian operator*(std::complex<double> c, const Hamiltonian& h) { return h * c; }

}  // namespace Kelvara3
