// Pauli terms: parsing, letter placement, products, tensor products and text.
#include "Core/Hamiltonian/PauliTerm.h"

#include <algorithm>
#include <limits>
#include <sstream>
#include <stdexcept>

namespace Kelvara3 {
namespace HamiltonianPauli {

namespace {

const char* const kSetMaxIdxError =
    "\nError: "
    "\t<Code Pos> PauliOperator PauliTerm::set_max_qbit_idx\n"
    "\t<Requestment>new max_qbit_idx must larger than old.\n"
    "\t<Problem> Here new max_qbit_idx small than old.\n";

const char* const kMissingIndexError =
    "\nError:\n"
    "\t<Code Pos>PauliOperator PauliTerm\n"
    "\t<Requstment>kelvara2 style construst function request that there must be integer "
    "chars as pauli's qbit idx in input string.Like \"X0 Z1\" \n"
    "\t<Problem>Here,some pauli without their qbit idx.\n";

int letter_code(char c) {
    switch (c) {
        case 'I': return BasePauli::I;
        case 'X': return BasePauli::X;
        case 'Y': return BasePauli::Y;
        case 'Z': return BasePauli::Z;
        default: return -1;
    }
}

// The text error of a character that is no Pauli letter, shared by the text
// forms so that "x0" and "XQ" fail alike.
std::runtime_error invalid_char_error(char letter) {
    return std::runtime_error(
        std::string("\nError: "
                    "\t<Code Pos> : PauliOperator PauliOperator\n"
                    "\t<Requirement>:Valid pauli char are 'X' 'Y' 'Z' 'I',and the char ' 'and "
                    "',' will ignore.\n"
                    "\t<Problem>:Here, exist invalid char:") +
        letter + "\n");
}

}  // namespace

PauliTerm::PauliTerm() { m_key.insert(0, 0); }

PauliTerm::PauliTerm(std::complex<double> coef) : m_coef(coef) { m_key.insert(0, 0); }

PauliTerm::PauliTerm(BasePauli::Type type, std::size_t qubit, std::complex<double> coef)
    : m_coef(coef) {
    push_back(qubit, BasePauli(static_cast<int>(type)), 1.0);
}

PauliTerm::PauliTerm(const std::string& text, std::complex<double> coef) : m_coef(coef) {
    std::size_t i = 0;
    while (i < text.size()) {
        if (text[i] == ' ') {
            ++i;
            continue;
        }
        const char letter = text[i];
        std::size_t qubit = 0;
        std::size_t j = i + 1;
        for (; j < text.size() && text[j] != ' '; ++j) {
            const char c = text[j];
            if (c < '0' || c > '9') throw std::runtime_error(kMissingIndexError);
            const std::size_t digit = static_cast<std::size_t>(c - '0');
            // A qubit index that does not fit would silently wrap to another qubit.
            if (qubit > (std::numeric_limits<std::size_t>::max() - digit) / 10)
                throw std::out_of_range("PauliTerm: qubit index too large in \"" + text + "\"");
            qubit = qubit * 10 + digit;
        }
        const int code = letter_code(letter);
        if (code < 0) throw invalid_char_error(letter);
        push_back(qubit, BasePauli(code), 1.0);
        i = j + 1;
    }
}

PauliTerm::PauliTerm(const std::string& letter) {
    if (letter.size() != 1)
        throw std::runtime_error(
            "\nError.\n"
            "\t<Code Pos>PauliTerm\n"
            "\t<Request>input must be \"X\" or \"Y\" or \"Z\" or \"I\"\n"
            "\t<Problem>Here,the input contains more than a char\n");
    if (letter_code(letter[0]) < 0)
        throw std::runtime_error(
            "\nError.\n"
            "\t<Code Pos>PauliOperator\n"
            "\t<Request>input must be \"X\" or \"Y\" or \"Z\" or \"I\"\n"
            "\t<Problem>Here,the input contains the invalid char:" +
            letter + "\n");
    m_key.insert(0, 0);
    push_back(letter[0], 0);
}

void PauliTerm::push_back(std::size_t qubit, const BasePauli& letter, std::complex<double> coef) {
    m_max_qbit_idx = std::max(m_max_qbit_idx, qubit);
    auto it = m_paulis.find(qubit);
    if (it == m_paulis.end())
        it = m_paulis.emplace(qubit, letter).first;
    else
        it->second.update_by_multiply(letter, m_coef);
    m_coef = coef * m_coef;
    if (it->second.is_I()) {
        m_paulis.erase(it);
        m_key.insert(qubit, 0);
    } else {
        m_key.insert(qubit, it->second.type());
    }
}

void PauliTerm::push_back(char letter, std::size_t qubit) {
    if (letter == ' ' || letter == ',') return;
    const int code = letter_code(letter);
    if (code < 0) throw invalid_char_error(letter);
    push_back(qubit, BasePauli(code), 1.0);
}

void PauliTerm::set_max_qbit_idx(std::size_t n) {
    if (n < m_max_qbit_idx) throw std::runtime_error(kSetMaxIdxError);
    m_max_qbit_idx = n;
}

PauliTerm& PauliTerm::update_by_multiply(const std::complex<double>& c) {
    m_coef = c * m_coef;
    return *this;
}

PauliTerm& PauliTerm::update_by_multiply(const PauliTerm& other) {
    if (&other == this) return update_by_multiply(PauliTerm(other));
    m_coef = other.m_coef * m_coef;
    for (const auto& letter : other.m_paulis) push_back(letter.first, letter.second, 1.0);
    return *this;
}

PauliTerm& PauliTerm::update_by_tensor(const PauliTerm& other) {
    if (&other == this) return update_by_tensor(PauliTerm(other));
    m_coef = other.m_coef * m_coef;
    const std::size_t offset = m_max_qbit_idx + 1;
    for (std::size_t i = 0; i <= other.m_max_qbit_idx; ++i) {
        const auto it = other.m_paulis.find(i);
        push_back(offset + i, it == other.m_paulis.end() ? BasePauli() : it->second, 1.0);
    }
    return *this;
}

PauliTerm& PauliTerm::update_by_tensor(std::size_t n) {
    for (std::size_t pass = 0; pass < n; ++pass) {
        m_coef = m_coef * m_coef;
        const std::size_t top = m_max_qbit_idx;
        for (std::size_t j = 0; j <= top; ++j) {
            const auto it = m_paulis.find(j);
            const BasePauli letter = it == m_paulis.end() ? BasePauli() : it->second;
            push_back(top + 1 + j, letter, 1.0);
        }
    }
    return *this;
}

PauliTerm PauliTerm::operator*(std::complex<double> c) const {
    PauliTerm product(*this);
    product.m_coef = m_coef * c;
    return product;
}

PauliTerm PauliTerm::operator*(const PauliTerm& other) const {
    PauliTerm product(*this);
    product.update_by_multiply(other);
    return product;
}

PauliTerm PauliTerm::operator^(const PauliTerm& other) const {
    PauliTerm product(*this);
    product.update_by_tensor(other);
    return product;
}

PauliTerm PauliTerm::operator^(std::size_t n) const {
    PauliTerm power(*this);
    power.update_by_tensor(n);
    return power;
}

bool PauliTerm::is_equal_with(const PauliTerm& other) const {
    return std::abs(m_coef.real() - other.m_coef.real()) < 0.0001 &&
           std::abs(m_coef.imag() - other.m_coef.imag()) < 0.0001 &&
           m_key.is_equal_with(other.m_key);
}

std::string PauliTerm::coef_str(const std::string& prefix) const {
    std::ostringstream out;
    out << prefix << m_coef.real();
    if (m_coef.imag() >= 0) out << " +";
    out << " " << m_coef.imag() << "j";
    return out.str();
}

std::string PauliTerm::paulis_str(const std::string& prefix, bool with_I, bool reverse) const {
    std::ostringstream out;
    out << prefix;
    for (std::size_t k = 0; k <= m_max_qbit_idx; ++k) {
        const std::size_t q = reverse ? m_max_qbit_idx - k : k;
        const auto it = m_paulis.find(q);
        if (it != m_paulis.end()) {
            out << it->second.to_string();
            if (!with_I) out << q << " ";
        } else if (with_I) {
            out << "I";
        }
    }
    return out.str();
}

std::string PauliTerm::to_string_with_I(bool reverse) const {
    return "coef = " + coef_str("") + ", " + "order = " +
           (reverse ? "AB_is_A1_B0" : "AB_is_A0_B1") + ", " + " paulis = " +
           paulis_str("", true, reverse) + "\n";
}

std::string PauliTerm::to_string_without_I(bool reverse) const {
    return "coef = " + coef_str("") + ", " + " paulis = " + paulis_str("", false, reverse) + "\n";
}

}  // namespace HamiltonianPauli
}  // namespace Kelvara3
