// Pauli operators: merging terms through the key trie, algebra and text forms.
//
// Keys are looked up without their trailing zero words: a letter that was
// cancelled, or an I placed on a high qubit, leaves zero words behind, and the
// same Pauli string must find the same term however its key was grown.
#include "Core/Hamiltonian/PauliOperator.h"

#include <algorithm>
#include <sstream>
#include <stdexcept>

namespace Kelvara3 {

using HamiltonianPauli::BasePauli;

namespace {

// Holds a sum of Pauli terms in which each Pauli string appears once. Terms live in a map by id,
// and a trie leads from a string's packed key to that id. Every new term enters through
// push_back(), which merges or cancels it, and leaves through remove_term(), so map, trie and free
// ids stay in step. Whole-operator updates end by raising all terms to one common highest qubit,
// which the tensor product and the text forms rely on.
bool is_zero(const std::complex<double>& c) { return c.real() == 0 && c.imag() == 0; }

// A text without its coefficient, or a coefficient without its text, would
// silently vanish from the operator.
void check_one_coefficient_per_text(const std::vector<std::string>& texts,
                                    const std::vector<std::complex<double>>& coefs) {
    if (coefs.size() == texts.size()) return;
    throw std::runtime_error("PauliOperator: " + std::to_string(texts.size()) + " texts but " +
                             (coefs.size() < texts.size() ? "only " : "") + std::to_string(coefs.size()) +
                             " coefficients.");
}

}  // namespace

PauliOperator::PauliOperator(const std::string& letter) {
    push_back(PauliTerm(letter));
    set_max_qbit_idx(m_max_qbit_idx);
}

// The iteration order of an unordered_map is unspecified, and ids are given out in that order, so
// the order of the terms in the printed text can differ too.
PauliOperator::PauliOperator(const std::unordered_map<std::string, std::complex<double>>& terms) {
    for (const auto& entry : terms) push_back(PauliTerm(entry.first, entry.second));
    set_max_qbit_idx(m_max_qbit_idx);
}

PauliOperator::PauliOperator(const std::vector<std::string>& texts,
                             const std::vector<std::complex<double>>& coefs) {
    check_one_coefficient_per_text(texts, coefs);
    for (std::size_t i = 0; i < texts.size(); ++i) push_back(PauliTerm(texts[i], coefs[i]));
    // Terms pushed early may end on a lower qubit than later ones. With "X0" and "Z3" this raises
    // the first term's highest index to 3 as well.
    set_max_qbit_idx(m_max_qbit_idx);
}

PauliOperator::PauliOperator(const std::vector<std::string>& texts,
                             const std::vector<std::complex<double>>& coefs, bool reverse) {
    check_one_coefficient_per_text(texts, coefs);
    for (std::size_t n = 0; n < texts.size(); ++n) {
        // Starts as the identity carrying the coefficient; the letters are then placed on it one
        // by one.
        PauliTerm term(coefs[n]);
        std::string text = texts[n];
        if (reverse) std::reverse(text.begin(), text.end());
        // k counts characters, not letters. A space or comma is skipped by the term but still uses
        // up a position, so "X Y" acts on qubits 0 and 2.
        for (std::size_t k = 0; k < text.size(); ++k) term.push_back(text[k], k);
        push_back(term);
    }
    set_max_qbit_idx(m_max_qbit_idx);
}

PauliOperator::PauliOperator(
    const std::vector<std::tuple<std::string, std::vector<std::size_t>, std::complex<double>>>&
        terms) {
    for (const auto& entry : terms) {
        const std::string& letters = std::get<0>(entry);
        const std::vector<std::size_t>& qubits = std::get<1>(entry);
        PauliTerm term(std::get<2>(entry));
        // at() throws std::out_of_range when there are fewer qubits than letters; surplus qubits
        // are ignored. A qubit listed twice multiplies its letters in the order given.
        for (std::size_t n = 0; n < letters.size(); ++n) term.push_back(letters[n], qubits.at(n));
        push_back(term);
    }
    set_max_qbit_idx(m_max_qbit_idx);
}

PauliOperator::PauliOperator(const PauliTerm& term) { push_back(term); }

// Adds a term to the sum. A zero coefficient is dropped at once, so such a term neither takes an
// id nor widens the operator.
void PauliOperator::push_back(const PauliTerm& term) {
    if (is_zero(term.m_coef)) return;
    const std::vector<uint64_t> key = term.m_key.significant_words();
    // True means the string is already present and get_result() holds its id. False means its key
    // was just inserted without an id, which set_data() below must supply before the trie is used
    // for another key.
    if (m_index.find_or_insert_without_data(key)) {
        const auto it = m_terms.find(m_index.get_result());
        it->second.m_coef += term.m_coef;
        // Tests for exactly zero. Adding 0.1 and 0.2 and then taking away 0.3 leaves about 5.6e-17
        // in doubles, so that term stays.
        if (is_zero(it->second.m_coef)) remove_term(it);
        return;
    }
    uint64_t id;
    // Ids of removed terms are used again, the latest first, and a new one is counted up only when
    // none is free. As m_terms is ordered by id, a new term can therefore print ahead of older
    // ones.
    if (!m_free_ids.empty()) {
        id = m_free_ids.back();
        m_free_ids.pop_back();
    } else {
        id = ++m_id_counter;
    }
    m_terms.emplace(id, term);
    m_index.set_data(id);
    m_max_qbit_idx = std::max(m_max_qbit_idx, term.m_max_qbit_idx);
}

// Erasing the map entry has to come last, because the key and the id are both read through the
// iterator that erase() invalidates. The operator's highest qubit index is not lowered.
void PauliOperator::remove_term(std::map<uint64_t, PauliTerm>::iterator it) {
    m_index.delete_without_free_node(it->second.m_key.significant_words());
    m_free_ids.push_back(it->first);
    m_terms.erase(it);
}

PauliOperator& PauliOperator::update_by_add(const PauliTerm& term) {
    push_back(term);
    return *this;
}

PauliOperator& PauliOperator::update_by_sub(const PauliTerm& term) {
    push_back(term * std::complex<double>(-1, 0));
    return *this;
}

PauliOperator& PauliOperator::update_by_add(const PauliOperator& other) {
    // Adding an operator to itself goes through a copy, so the loop below never walks the map that
    // push_back() is changing.
    if (&other == this) return update_by_add(PauliOperator(other));
    for (const auto& entry : other.m_terms) push_back(entry.second);
    return set_max_qbit_idx(m_max_qbit_idx);
}

// Negating a copy leaves the other operand untouched and also covers a -= a, where every term
// meets its negative and is removed.
PauliOperator& PauliOperator::update_by_sub(const PauliOperator& other) {
    PauliOperator negated(other);
    negated.update_by_multiply(std::complex<double>(-1, 0));
    return update_by_add(negated);
}

PauliOperator& PauliOperator::update_by_multiply(const std::complex<double>& c) {
    for (auto& entry : m_terms) entry.second.update_by_multiply(c);
    // A second pass drops terms whose coefficient became zero, through a factor of 0 or by
    // underflow. The successor is taken before remove_term() invalidates the current iterator;
    // erasing from a map leaves the other iterators valid.
    for (auto it = m_terms.begin(); it != m_terms.end();) {
        const auto next = std::next(it);
        if (is_zero(it->second.m_coef)) remove_term(it);
        it = next;
    }
    return set_max_qbit_idx(m_max_qbit_idx);
}

PauliOperator& PauliOperator::update_by_divide(const std::complex<double>& c) {
    if (is_zero(c))
        throw std::runtime_error(
            "\nError: "
            "\t<Code Pos> : PauliOperator::update_by_divide\n"
            "\t<Requirement>: Can't divide 0. The scalar must be no zero.\n"
            "\t<Problem>:Here, The scalar equals 0.\n");
    // Multiplies by the reciprocal, so a result can differ from a direct division in the last
    // digit.
    return update_by_multiply(std::complex<double>(1, 0) / c);
}

// Raises the highest qubit index of the operator and of all its terms to n. An n below any term's
// own index throws; without terms, n may also be lower than the present value.
PauliOperator& PauliOperator::set_max_qbit_idx(std::size_t n) {
    // Checked up front so a failure leaves every term and the operator as they were.
    for (const auto& entry : m_terms)
        if (entry.second.get_max_qbit_idx() > n) {
            PauliTerm probe(entry.second);
            probe.set_max_qbit_idx(n);  // throws the term's own failure text
        }
    // Comes after the loop, so an index that is too small for a term is reported by that term's
    // own error.
    PauliTerm::check_qubit_index(n);
    m_max_qbit_idx = n;
    for (auto& entry : m_terms) entry.second.set_max_qbit_idx(n);
    return *this;
}

PauliOperator& PauliOperator::operator+=(const PauliOperator& other) { return update_by_add(other); }

PauliOperator& PauliOperator::operator-=(const PauliOperator& other) { return update_by_sub(other); }

PauliOperator& PauliOperator::operator*=(std::complex<double> c) { return update_by_multiply(c); }

// The product is finished in a new operator before it is assigned, so a *= a reads both factors
// unchanged.
PauliOperator& PauliOperator::operator*=(const PauliOperator& other) {
    *this = *this * other;
    return *this;
}

PauliOperator& PauliOperator::operator^=(const PauliOperator& other) {
    *this = tensor(*this, other);
    return *this;
}

PauliOperator& PauliOperator::operator^=(std::size_t n) {
    *this = *this ^ n;
    return *this;
}

PauliOperator PauliOperator::operator+(const PauliTerm& term) const {
    PauliOperator sum(*this);
    sum.update_by_add(term);
    return sum;
}

PauliOperator PauliOperator::operator-(const PauliTerm& term) const {
    PauliOperator difference(*this);
    difference.update_by_sub(term);
    return difference;
}

PauliOperator PauliOperator::operator+(const PauliOperator& other) const {
    PauliOperator sum(*this);
    sum.update_by_add(other);
    return sum;
}

PauliOperator PauliOperator::operator-(const PauliOperator& other) const {
    PauliOperator difference(*this);
    difference.update_by_sub(other);
    return difference;
}

PauliOperator PauliOperator::operator*(const std::complex<double>& c) const {
    PauliOperator product(*this);
    product.update_by_multiply(c);
    return product;
}

PauliOperator PauliOperator::operator/(const std::complex<double>& c) const {
    PauliOperator quotient(*this);
    quotient.update_by_divide(c);
    return quotient;
}

// Multiplies every pair of terms with this operator on the left, and push_back() collects the
// results. For X0 + Z0 squared, XX and ZZ merge into 2I, while XZ = -iY and ZX = iY cancel and
// leave no term.
PauliOperator PauliOperator::operator*(const PauliOperator& other) const {
    PauliOperator product;
    for (const auto& left : m_terms)
        for (const auto& right : other.m_terms) product.push_back(left.second * right.second);
    return product;
}

// Each product places the right term above the left term's highest qubit, so all left terms must
// share that index first. With the left index at 1, qubit 0 of the right operand always becomes
// qubit 2. This changes left itself, hence the non-const reference.
PauliOperator PauliOperator::tensor(PauliOperator& left, const PauliOperator& right) {
    // Raising every left term first (rather than one at a time) keeps the
    // result independent of iteration order when left and right are one object.
    left.set_max_qbit_idx(left.m_max_qbit_idx);
    PauliOperator product;
    for (const auto& l : left.m_terms)
        for (const auto& r : right.m_terms) product.push_back(l.second ^ r.second);
    // Right terms may end on different qubits, so the products are raised to a common index again.
    product.set_max_qbit_idx(product.m_max_qbit_idx);
    return product;
}

PauliOperator PauliOperator::operator^(const PauliOperator& other) { return tensor(*this, other); }

// Gives n factors by n - 1 tensor products: n = 3 runs the loop twice. For n of 0 or 1 the loop
// does not run and the result is a copy.
PauliOperator PauliOperator::operator^(std::size_t n) const {
    PauliOperator power(*this);
    for (std::size_t k = 1; k < n; ++k) power = tensor(power, *this);
    power.set_max_qbit_idx(power.m_max_qbit_idx);
    return power;
}

bool PauliOperator::is_equal_with(const PauliOperator& other) const {
    // A string occurs once per operator, so with equal counts it is enough to find each of the
    // other's strings here.
    if (m_max_qbit_idx != other.m_max_qbit_idx || m_terms.size() != other.m_terms.size())
        return false;
    for (const auto& entry : other.m_terms) {
        const PauliTerm& theirs = entry.second;
        const std::vector<uint64_t> key = theirs.m_key.significant_words();
        if (!m_index.find(key)) return false;
        // get_result() refers to the find() just made, so no other lookup may come between them.
        const PauliTerm& ours = m_terms.at(m_index.get_result());
        // Written as a negated "less than", so a NaN in either coefficient makes the operators
        // unequal.
        if (!(std::abs(ours.m_coef.real() - theirs.m_coef.real()) < 0.0001 &&
              std::abs(ours.m_coef.imag() - theirs.m_coef.imag()) < 0.0001 &&
              ours.m_key.significant_words() == key))
            return false;
    }
    return true;
}

// Prints two lists in the same id order, so the nth coefficient belongs to the nth string. The
// qubit count is the highest index plus one.
std::string PauliOperator::to_string_with_I(bool reverse) const {
    std::ostringstream out;
    out << "{ " << "qbit_totql = " << m_max_qbit_idx + 1 << ", " << "paulis = [ ";
    for (const auto& entry : m_terms)
        if (!is_zero(entry.second.m_coef))
            out << "'" << entry.second.paulis_str("", true, reverse) << "', ";
    out << "], " << "coefs = [ ";
    for (const auto& entry : m_terms)
        if (!is_zero(entry.second.m_coef)) out << entry.second.coef_str("") << ", ";
    out << "] " << "}";
    return out.str();
}

std::string PauliOperator::to_string_without_I(bool reverse) const {
    std::ostringstream out;
    out << "{ " << "qbit_total = " << m_max_qbit_idx + 1 << ", " << "pauli_with_coef_s = { ";
    for (const auto& entry : m_terms)
        if (!is_zero(entry.second.m_coef))
            out << "'" << entry.second.paulis_str("", false, reverse) << "':"
                << entry.second.coef_str("") << ", ";
    out << "} }";
    return out.str();
}

// Turns each term into a map from qubit to letter and a real number. The term (2 + 3i) X0 Z2
// becomes {0: X, 2: Z} with 2, the imaginary part being dropped. An identity term has an empty
// map.
PauliTermList PauliOperator::kelvara2_QHamiltonian() const {
    PauliTermList list;
    list.reserve(m_terms.size());
    for (const auto& entry : m_terms) {
        std::map<std::size_t, char> letters;
        for (const auto& letter : entry.second.m_paulis)
            letters.emplace(letter.first, letter.second.to_string()[0]);
        list.emplace_back(std::move(letters), entry.second.m_coef.real());
    }
    return list;
}

PauliOperator operator*(std::complex<double> c, const PauliOperator& op) { return op * c; }

}  // namespace Kelvara3
