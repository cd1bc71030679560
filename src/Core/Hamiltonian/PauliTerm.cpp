// Pauli terms: parsing, letter placement, products, tensor products and text.
#include "Core/Hamiltonian/PauliTerm.h"

#include <algorithm>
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

// Case matters: 'x' gives -1 just like any other character outside the four letters.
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

// The index as it was written: from a text it may be too long for any number.
std::invalid_argument qubit_index_error(const std::string& index, const std::string* text) {
    return std::invalid_argument("PauliTerm: qubit index " + index +
                                 (text != nullptr ? " in \"" + *text + "\"" : std::string()) +
                                 " is too large; a Pauli term acts on qubits 0 to " +
                                 std::to_string(PauliTerm::kMaxQubitIndex) + ".");
}

}  // namespace

void PauliTerm::check_qubit_index(std::size_t qubit) {
    if (qubit > kMaxQubitIndex) throw qubit_index_error(std::to_string(qubit), nullptr);
}

// Writing code 0 at qubit 0 gives the identity a key of one zero word, the same key a term on
// qubit 0 has after its letter cancels.
PauliTerm::PauliTerm() { m_key.insert(0, 0); }

PauliTerm::PauliTerm(std::complex<double> coef) : m_coef(coef) { m_key.insert(0, 0); }

PauliTerm::PauliTerm(BasePauli::Type type, std::size_t qubit, std::complex<double> coef)
    : m_coef(coef) {
    push_back(qubit, BasePauli(static_cast<int>(type)), 1.0);
}

// Reads groups such as "X0 Z1", parted by spaces. A repeated qubit multiplies in reading order, so
// "X0 Y0" becomes Z on qubit 0 with a factor i in the coefficient. A letter without digits lands
// on qubit 0.
PauliTerm::PauliTerm(const std::string& text, std::complex<double> coef) : m_coef(coef) {
    std::size_t i = 0;
    while (i < text.size()) {
        if (text[i] == ' ') {
            ++i;
            continue;
        }
        const char letter = text[i];
        std::size_t qubit = 0;
        // Set once qubit * 10 + digit would pass the bound. The test divides instead of
        // multiplying, so it cannot overflow itself, and the flag stays set for the rest of the
        // group.
        bool too_large = false;
        std::size_t j = i + 1;
        for (; j < text.size() && text[j] != ' '; ++j) {
            const char c = text[j];
            if (c < '0' || c > '9') throw std::runtime_error(kMissingIndexError);
            // Past the bound the digits are still checked but no longer
            // summed, so a long index never wraps onto another qubit.
            too_large = too_large || qubit > (kMaxQubitIndex - static_cast<std::size_t>(c - '0')) / 10;
            if (!too_large) qubit = qubit * 10 + static_cast<std::size_t>(c - '0');
        }
        // The letter is checked before the size of the index, so a group with both faults reports
        // the letter.
        const int code = letter_code(letter);
        if (code < 0) throw invalid_char_error(letter);
        if (too_large) throw qubit_index_error(text.substr(i + 1, j - i - 1), &text);
        push_back(qubit, BasePauli(code), 1.0);
        // j stands on the space that ended the group, or at the end of the text, so one more step
        // is enough.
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
    // Needed before push_back(), which would silently skip a space or a comma and leave the
    // identity.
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

// Multiplies the term on the right by one letter on one qubit. X followed by Y on the same qubit
// leaves Z and turns m_coef into i times its value. The index check comes first, so a refused
// qubit changes nothing.
void PauliTerm::push_back(std::size_t qubit, const BasePauli& letter, std::complex<double> coef) {
    check_qubit_index(qubit);
    m_max_qbit_idx = std::max(m_max_qbit_idx, qubit);
    auto it = m_paulis.find(qubit);
    if (it == m_paulis.end())
        it = m_paulis.emplace(qubit, letter).first;
    else
        it->second.update_by_multiply(letter, m_coef);
    m_coef = coef * m_coef;
    // The map never holds an I, neither a placed one nor one left by equal letters cancelling. The
    // key pair is set to 0 to match.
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

// The index can stay or grow but not shrink, as a smaller one could cut off letters.
void PauliTerm::set_max_qbit_idx(std::size_t n) {
    if (n < m_max_qbit_idx) throw std::runtime_error(kSetMaxIdxError);
    check_qubit_index(n);
    m_max_qbit_idx = n;
}

PauliTerm& PauliTerm::update_by_multiply(const std::complex<double>& c) {
    m_coef = c * m_coef;
    return *this;
}

PauliTerm& PauliTerm::update_by_multiply(const PauliTerm& other) {
    // The copy is needed because equal letters cancel: squaring X0 would erase the very map entry
    // the loop below is visiting.
    if (&other == this) return update_by_multiply(PauliTerm(other));
    m_coef = other.m_coef * m_coef;
    for (const auto& letter : other.m_paulis) push_back(letter.first, letter.second, 1.0);
    return *this;
}

PauliTerm& PauliTerm::update_by_tensor(const PauliTerm& other) {
    if (&other == this) return update_by_tensor(PauliTerm(other));
    // Checked first, so that a refused product leaves this term as it was.
    check_qubit_index(m_max_qbit_idx + 1 + other.m_max_qbit_idx);
    m_coef = other.m_coef * m_coef;
    // Fixed before the loop, because push_back() raises m_max_qbit_idx with every letter placed.
    const std::size_t offset = m_max_qbit_idx + 1;
    for (std::size_t i = 0; i <= other.m_max_qbit_idx; ++i) {
        const auto it = other.m_paulis.find(i);
        push_back(offset + i, it == other.m_paulis.end() ? BasePauli() : it->second, 1.0);
    }
    return *this;
}

// n counts doublings, not factors. For 2 X0 and n = 2 the coefficient goes 2, 4, 16 and the
// letters end as X on qubits 0 to 3. With n = 0 the term is unchanged.
PauliTerm& PauliTerm::update_by_tensor(std::size_t n) {
    // Every pass doubles the span: the last qubit is checked before the first
    // pass, and the doubling stops once past the bound, however large n is.
    std::size_t span = m_max_qbit_idx + 1;
    for (std::size_t pass = 0; pass < n && span <= kMaxQubitIndex + 1; ++pass) span *= 2;
    check_qubit_index(span - 1);
    for (std::size_t pass = 0; pass < n; ++pass) {
        m_coef = m_coef * m_coef;
        // Held fixed for the pass: push_back() moves m_max_qbit_idx, and a loop bound read from it
        // would never be reached.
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

// Coefficients 1 and 1.00005 count as equal, since each part may differ by less than 0.0001. The
// keys must match exactly.
bool PauliTerm::is_equal_with(const PauliTerm& other) const {
    return std::abs(m_coef.real() - other.m_coef.real()) < 0.0001 &&
           std::abs(m_coef.imag() - other.m_coef.imag()) < 0.0001 &&
           m_key.is_equal_with(other.m_key);
}

// A negative imaginary part brings its own sign: 1 + 2i prints as "1 + 2j" and 1 - 2i as "1 -2j".
// The stream's default precision shows six significant digits.
std::string PauliTerm::coef_str(const std::string& prefix) const {
    std::ostringstream out;
    out << prefix << m_coef.real();
    if (m_coef.imag() >= 0) out << " +";
    out << " " << m_coef.imag() << "j";
    return out.str();
}

// For X0 Z2 this gives "XIZ" with I, or "X0 Z2 " without. Reversed, they are "ZIX" and "Z2 X0 ",
// as the letters keep their qubit numbers and only the order turns.
std::string PauliTerm::paulis_str(const std::string& prefix, bool with_I, bool reverse) const {
    std::ostringstream out;
    out << prefix;
    for (std::size_t k = 0; k <= m_max_qbit_idx; ++k) {
        // Counting k up and subtracting avoids a downward loop, whose unsigned index would wrap
        // below 0.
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

// The order label tells how to read the string: AB_is_A0_B1 means the first letter acts on qubit
// 0, AB_is_A1_B0 that the last one does.
std::string PauliTerm::to_string_with_I(bool reverse) const {
    return "coef = " + coef_str("") + ", " + "order = " +
           (reverse ? "AB_is_A1_B0" : "AB_is_A0_B1") + ", " + " paulis = " +
           paulis_str("", true, reverse) + "\n";
}

// Carries no order label, since each letter is printed with its qubit index.
std::string PauliTerm::to_string_without_I(bool reverse) const {
    return "coef = " + coef_str("") + ", " + " paulis = " + paulis_str("", false, reverse) + "\n";
}

}  // namespace HamiltonianPauli
}  // namespace Kelvara3
