// Kraus channels: construction and changes under one set of size rules, the
// decomposition of other representations, the text form and evolution.
#include "QuantumInformation/Kraus.h"

#include <sstream>
#include <type_traits>
#include <utility>

#include "ChannelAccess.h"
#include "ChannelConversion.h"
#include "ChannelErrors.h"
#include "ChannelEvolution.h"
#include "ChoiAlgebra.h"

namespace Kelvara3 {
namespace QuantumInformation {

namespace {

using cd = std::complex<double>;
using Operator = QuantumChannel::Operator;

// Copies every matrix, so the caller's list stays intact; the overload below consumes its list
// instead.
std::vector<Operator> to_operators(const std::vector<Eigen::MatrixXcd>& dense) {
    std::vector<Operator> ops;
    ops.reserve(dense.size());
    for (const auto& d : dense) ops.emplace_back(d);
    return ops;
}

// Takes the matrices' storage rather than copying it, which leaves the elements of `dense` moved
// from; `shape` goes to each operator unchanged.
std::vector<Operator> to_operators(std::vector<Eigen::MatrixXcd>&& dense, int shape) {
    std::vector<Operator> ops;
    ops.reserve(dense.size());
    for (auto& d : dense) ops.push_back(Operator::from_dense(std::move(d), shape));
    return ops;
}

bool has_size(const Operator& op, std::size_t rows, std::size_t cols) {
    return op.row_total() == rows && op.col_total() == cols;
}

}  // namespace

Kraus::Kraus() : QuantumChannel(kKrausTag) {}

Kraus::Kraus(const Operator& op) : QuantumChannel(kKrausTag) { push_back(op, LEFT); }

Kraus::Kraus(const Eigen::MatrixXcd& op) : Kraus(Operator(op)) {}

// The first operator fixes the channel's dimensions and the others must match it. With an empty
// list append_lists returns early and the dimensions stay as the base class set them.
Kraus::Kraus(const std::vector<Operator>& left) : QuantumChannel(kKrausTag) { append_lists(left, {}); }

Kraus::Kraus(const std::vector<Eigen::MatrixXcd>& left) : QuantumChannel(kKrausTag) {
    append_lists(to_operators(left), {});
}

Kraus::Kraus(const std::vector<Operator>& left, const std::vector<Operator>& right) : QuantumChannel(kKrausTag) {
    append_lists(left, right);
}

Kraus::Kraus(const std::vector<Eigen::MatrixXcd>& left, const std::vector<Eigen::MatrixXcd>& right)
    : QuantumChannel(kKrausTag) {
    append_lists(to_operators(left), to_operators(right));
}

// Another Kraus channel hands over its two lists as they are, without the checks of append_lists.
// The other representations are decomposed through a Choi matrix, and an unknown tag throws.
Kraus::Kraus(const QuantumChannel& other) : QuantumChannel(kKrausTag, other) {
    switch (other.representation()) {
        case kKrausTag:
            m_left_operators = ChannelAccess::left(other);
            m_right_operators = ChannelAccess::right(other);
            return;
        case kChoiTag: from_choi(other); return;
        case kSuperOpTag: from_superop(other); return;
        case kChiTag: from_chi(other); return;
        case kPTMTag: from_ptm(other); return;
        default: throw_unsupported_representation("Kraus");
    }
}

// Adds both lists or changes nothing: all checks run, and both new lists are built, before the
// first member is written.
void Kraus::append_lists(const std::vector<Operator>& left, const std::vector<Operator>& right) {
    std::size_t d_out = m_output_dim;
    std::size_t d_in = m_input_dim;
    // A channel without operators takes its dimensions from the first new one, left list before
    // right, whatever m_output_dim and m_input_dim held.
    if (m_left_operators.empty() && m_right_operators.empty()) {
        const Operator* first = !left.empty() ? &left.front() : (!right.empty() ? &right.front() : nullptr);
        if (first == nullptr) return;
        d_out = first->row_total();
        d_in = first->col_total();
    }
    for (const auto* list : {&left, &right}) {
        for (const auto& op : *list) {
            if (!has_size(op, d_out, d_in)) throw_kraus_push_back();
        }
    }
    // The totals count, not the new lists alone. Two left operators plus a call with two right
    // ones give 2 and 2 and pass; adding one left operator to a channel of 2 and 2 gives 3 and 2
    // and throws. One side may stay empty.
    const std::size_t left_count = m_left_operators.size() + left.size();
    const std::size_t right_count = m_right_operators.size() + right.size();
    if (left_count != 0 && right_count != 0 && left_count != right_count) throw_kraus_push_back();

    // Copies first: `left` or `right` may be this channel's own list.
    std::vector<Operator> new_left = m_left_operators;
    new_left.insert(new_left.end(), left.begin(), left.end());
    std::vector<Operator> new_right = m_right_operators;
    new_right.insert(new_right.end(), right.begin(), right.end());
    // Moving the vectors cannot throw, so lists and dimensions change together.
    m_left_operators = std::move(new_left);
    m_right_operators = std::move(new_right);
    m_output_dim = d_out;
    m_input_dim = d_in;
}

// Checks the size but not the counts, since a pair is built by two calls, one per side, and the
// lists differ in length between them.
bool Kraus::push_back(const Operator& op, POS pos) {
    const bool first = m_left_operators.empty() && m_right_operators.empty();
    if (!first && !has_size(op, m_output_dim, m_input_dim)) throw_kraus_push_back();
    (pos == LEFT ? m_left_operators : m_right_operators).push_back(op);
    // `op` is read after the insertion only when both lists were empty, so it cannot be an element
    // that a growing list has just relocated.
    if (first) {
        m_output_dim = op.row_total();
        m_input_dim = op.col_total();
    }
    return true;
}

bool Kraus::emplace_back(const Operator& op, POS pos) { return push_back(op, pos); }

// Compares the stored dimensions even when this channel holds no operators, whereas append_lists
// alone would adopt those of the new ones.
bool Kraus::append(const Kraus& other) {
    if (other.m_output_dim != m_output_dim || other.m_input_dim != m_input_dim) throw_kraus_push_back();
    append_lists(other.m_left_operators, other.m_right_operators);
    return true;
}

// With both lists empty, the next push_back may set dimensions of any size.
void Kraus::clear() {
    m_output_dim = 0;
    m_input_dim = 0;
    m_left_operators.clear();
    m_right_operators.clear();
}

std::string Kraus::to_string(bool flag) const {
    const char* nl = flag ? "\n" : "";
    const char* sep = flag ? "\n" : " ";
    std::ostringstream os;
    os << "[Kraus:" << nl << "[Kraus_left:" << nl;
    for (const auto& op : m_left_operators) os << op.to_string(flag) << sep;
    os << "]" << nl << "[Kraus_right:" << nl;
    for (std::size_t k = 0; k < m_right_operators.size(); ++k) {
        os << m_right_operators[k].to_string(flag);
        // Right operators get this space besides `sep`, except the last: A and B without `flag`
        // print as "A  B ", while the left list prints "A B ".
        if (k + 1 != m_right_operators.size()) os << " ";
        os << sep;
    }
    os << "]" << nl << "]" << nl;
    return os.str();
}

// The matrices are moved into operators, then pass the same size and count checks as operators
// given by a caller. An empty decomposition adds nothing.
void Kraus::append_decomposition(const Operator& choi, std::size_t d_out, std::size_t d_in) {
    KrausPairs pairs = kraus_from_choi(*choi.dense_view(), d_out, d_in);
    append_lists(to_operators(std::move(pairs.left), UNSET), to_operators(std::move(pairs.right), UNSET));
}

// The source is already a Choi matrix, so it is decomposed directly; the three conversions below
// form one with choi_of first.
void Kraus::from_choi(const QuantumChannel& other) {
    check_source(*this, other, kChoiTag);
    append_decomposition(other, other.get_output_dim(), other.get_input_dim());
}

void Kraus::from_superop(const QuantumChannel& other) {
    check_source(*this, other, kSuperOpTag);
    append_decomposition(choi_of(other), other.get_output_dim(), other.get_input_dim());
}

void Kraus::from_chi(const QuantumChannel& other) {
    check_source(*this, other, kChiTag);
    append_decomposition(choi_of(other), other.get_output_dim(), other.get_input_dim());
}

void Kraus::from_ptm(const QuantumChannel& other) {
    check_source(*this, other, kPTMTag);
    append_decomposition(choi_of(other), other.get_output_dim(), other.get_input_dim());
}

// Sums R_k rho L_k^† over paired lists, or L_k rho L_k^† when the left operators serve on both
// sides. With 4 x 2 operators, a 2 x 2 rho gives (4 x 2)(2 x 2)(2 x 4), a 4 x 4 image.
DensityMatrix Kraus::evolve(const State& state) const {
    check_evolve_qubits(m_input_dim, state, "Kraus");
    const Matrix<cd> rho = state.get_density_matrix();
    if (rho.row_total() != m_input_dim || rho.col_total() != m_input_dim) throw_product_error();
    const auto r = rho.dense_view();
    const auto d_out = static_cast<Eigen::Index>(m_output_dim);
    // Starts from zero because each term is added to it; with no left operators the image stays
    // zero.
    Eigen::MatrixXcd image = Eigen::MatrixXcd::Zero(d_out, d_out);
    const bool pairs = paired(m_left_operators, m_right_operators);
    for (std::size_t k = 0; k < m_left_operators.size(); ++k) {
        const auto left = m_left_operators[k].dense_view();
        if (pairs) {
            const auto right = m_right_operators[k].dense_view();
            // noalias is valid because `image` is not a factor of the product; it spares a
            // temporary for the final result.
            image.noalias() += *right * *r * left->adjoint();
        } else {
            image.noalias() += *left * *r * left->adjoint();
        }
    }
    return density_matrix_of(std::move(image));
}

// Moved, never copied, as a std::vector of them grows.
static_assert(std::is_nothrow_move_constructible_v<Kraus> && std::is_nothrow_move_assignable_v<Kraus>);

}  // namespace QuantumInformation
}  // namespace Kelvara3
