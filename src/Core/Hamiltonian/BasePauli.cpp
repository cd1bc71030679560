// Pauli letters: construction from codes and texts, and the letter product.
#include "Core/Hamiltonian/BasePauli.h"

#include <stdexcept>
#include <unordered_map>

namespace Kelvara3 {
namespace HamiltonianPauli {

namespace {

const std::unordered_map<std::string, int32_t>& letter_codes() {
    static const std::unordered_map<std::string, int32_t> codes = {
        {"I", BasePauli::I}, {"X", BasePauli::X}, {"Y", BasePauli::Y}, {"Z", BasePauli::Z}};
    return codes;
}

// Built as the library loads, so that no fork finds it half-built (ForkSafeLock.h).
[[maybe_unused]] const auto& g_letter_codes_on_load = letter_codes();

}  // namespace

BasePauli::BasePauli(int code) : m_type(code) {
    if (code < 0 || code > 3)
        throw std::out_of_range("BasePauli: letter code " + std::to_string(code) +
                                " is outside 0..3");
}

BasePauli::BasePauli(const std::string& letter) {
    const auto& codes = letter_codes();
    const auto it = codes.find(letter);
    if (it == codes.end())
        throw std::out_of_range("BasePauli: \"" + letter + "\" is not a Pauli letter (I, X, Y or Z)");
    m_type = it->second;
}

BasePauli BasePauli::multiply(const BasePauli& other, std::complex<double>& coef) const {
    BasePauli product(*this);
    product.update_by_multiply(other, coef);
    return product;
}

void BasePauli::update_by_multiply(const BasePauli& other, std::complex<double>& coef) {
    coef = m_mul_coef_result_table[m_type][other.m_type] * coef;
    m_type = m_mul_type_result_table[m_type][other.m_type];
}

}  // namespace HamiltonianPauli
}  // namespace Kelvara3
