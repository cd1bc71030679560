// Pauli letters: construction from codes and texts, and the letter product.
#include "Core/Hamiltonian/BasePauli.h"

#include <stdexcept>

namespace Kelvara3 {
namespace HamiltonianPauli {

namespace {

// The code of a one-letter text, or -1.
int32_t letter_code(const std::string& letter) {
    // An empty text is refused here too, so letter[0] below always exists.
    if (letter.size() != 1) return -1;
    switch (letter[0]) {
    case 'I': return BasePauli::I;
    case 'X': return BasePauli::X;
    case 'Y': return BasePauli::Y;
    case 'Z': return BasePauli::Z;
    default: return -1;
    }
}

}  // namespace

BasePauli::BasePauli(int code) : m_type(code) {
    if (code < 0 || code > 3)
        throw std::out_of_range("BasePauli: letter code " + std::to_string(code) +
                                " is outside 0..3");
}

// The -1 from letter_code() is stored first and then tested; the throw means no object with that
// code survives.
BasePauli::BasePauli(const std::string& letter) {
    m_type = letter_code(letter);
    if (m_type < 0)
        throw std::out_of_range("BasePauli: \"" + letter + "\" is not a Pauli letter (I, X, Y or Z)");
}

// Works on a copy, so this letter stays as it is, but coef is changed for the caller.
BasePauli BasePauli::multiply(const BasePauli& other, std::complex<double>& coef) const {
    BasePauli product(*this);
    product.update_by_multiply(other, coef);
    return product;
}

// This letter is the left factor and picks the row. Order matters: XY = iZ, but YX = -iZ. The
// phase is multiplied into coef, not assigned.
void BasePauli::update_by_multiply(const BasePauli& other, std::complex<double>& coef) {
    // Must run before the next line, which overwrites the row index m_type.
    coef = m_mul_coef_result_table[m_type][other.m_type] * coef;
    m_type = m_mul_type_result_table[m_type][other.m_type];
}

}  // namespace HamiltonianPauli
}  // namespace Kelvara3
