// Pauli operators: algebra against dense matrices on random operators,
// merging of equal strings, ids, equality and the exact text forms.
#include "Core/Hamiltonian/PauliOperator.h"

#include <gtest/gtest.h>

#include <set>
#include <stdexcept>

#include "support/PauliDense.h"
#include "support/ExpectError.h"

namespace {

using Kelvara3::PauliOperator;
using Kelvara3::HamiltonianPauli::PauliTerm;
using pauli_dense::Letters;
using pauli_dense::Matrix;
using cd = std::complex<double>;
using TupleTerms = std::vector<std::tuple<std::string, std::vector<std::size_t>, cd>>;

// Expected word for word from both operator/ and update_by_divide, so the operator form has to
// report the same code position as the in-place one.
const std::string kDivideMessage =
    "\nError: \t<Code Pos> : PauliOperator::update_by_divide\n"
    "\t<Requirement>: Can't divide 0. The scalar must be no zero.\n"
    "\t<Problem>:Here, The scalar equals 0.\n";

// Goes through the tuple constructor, where character i of the text belongs to entry i of the
// qubit list. A term without letters becomes an empty text with an empty list, the identity.
// Repeated strings are passed on as they are, so merging them is the constructor's work.
PauliOperator from_terms(const std::vector<pauli_dense::Term>& terms) {
    TupleTerms tuples;
    for (const auto& t : terms) {
        std::string letters;
        std::vector<std::size_t> qubits;
        for (const auto& l : t.letters) {
            letters += l.second;
            qubits.push_back(l.first);
        }
        tuples.emplace_back(letters, qubits, t.coef);
    }
    return PauliOperator(tuples);
}

// Letters of each term by qubit, ascending id.
std::vector<Letters> letters_by_id(const PauliOperator& op) {
    std::vector<Letters> out;
    for (const auto& e : op.m_terms) {
        Letters l;
        // A stored letter prints as text, and its first character is enough to compare with the
        // expected map.
        for (const auto& p : e.second.m_paulis) l[p.first] = p.second.to_string()[0];
        out.push_back(l);
    }
    return out;
}

// No zero coefficients, no I letters, no two terms with the same string.
void expect_well_formed(const PauliOperator& op) {
    std::set<Letters> seen;
    for (const auto& e : op.m_terms) {
        // The comparison with zero is exact. A tiny remainder left by rounding passes, while a
        // term that cancelled to exactly zero and stayed in the map fails.
        EXPECT_FALSE(e.second.m_coef == cd(0, 0)) << "id " << e.first;
        Letters l;
        for (const auto& p : e.second.m_paulis) {
            EXPECT_FALSE(p.second.is_I());
            l[p.first] = p.second.to_string()[0];
        }
        // The set is keyed by the letters and not by the packed key, so two terms whose keys
        // differ but whose strings agree are still caught here.
        EXPECT_TRUE(seen.insert(l).second) << "string stored twice, id " << e.first;
    }
}

// Every operation is done twice, once on the operators and once on matrices built from the raw
// term lists, so an error in merging or in a phase shows up as a matrix difference. The fixed seed
// gives the same trials on each run.
TEST(PauliOperator, AlgebraMatchesDenseMatrices) {
    std::mt19937_64 rng(2024);
    std::uniform_real_distribution<double> part(-2, 2);
    for (int trial = 0; trial < 12; ++trial) {
        // The operands have different widths on purpose: a lives on three qubits and b on two,
        // which makes a wrong shift in a tensor product visible.
        auto ta = pauli_dense::random_terms(rng, 6, 3);
        const auto tb = pauli_dense::random_terms(rng, 5, 2);
        // Repeated strings must merge, and a string with its negation vanish.
        ta.push_back({ta[0].letters, cd(0.5, -1)});
        ta.push_back({ta[1].letters, -ta[1].coef});
        ta.push_back({{}, cd(0.25, 0)});  // identity
        PauliOperator a = from_terms(ta);
        const PauliOperator b = from_terms(tb);
        // Sums and products need both matrices on the same three qubits, hence mb3. A tensor
        // product depends on b's own width, hence mb2.
        const Matrix ma = pauli_dense::sum_of(ta, 3), mb3 = pauli_dense::sum_of(tb, 3);
        const Matrix mb2 = pauli_dense::sum_of(tb, 2);
        const cd c(part(rng), part(rng));
        // The bound grows with the norm of the expected matrix, and the added 1 keeps it at 1e-10
        // when that matrix is zero.
        const auto near = [](const Matrix& x, const Matrix& y) {
            return (x - y).norm() < 1e-10 * (1 + y.norm());
        };
        SCOPED_TRACE("trial " + std::to_string(trial));

        EXPECT_TRUE(near(pauli_dense::dense_of(a, 3), ma));
        EXPECT_TRUE(near(pauli_dense::dense_of(a + b, 3), ma + mb3));
        EXPECT_TRUE(near(pauli_dense::dense_of(a - b, 3), ma - mb3));
        EXPECT_TRUE(near(pauli_dense::dense_of(b - a, 3), mb3 - ma));
        EXPECT_TRUE(near(pauli_dense::dense_of(a * b, 3), ma * mb3));
        EXPECT_TRUE(near(pauli_dense::dense_of(b * a, 3), mb3 * ma));
        EXPECT_TRUE(near(pauli_dense::dense_of(a * c, 3), c * ma));
        EXPECT_TRUE(near(pauli_dense::dense_of(c * a, 3), c * ma));
        EXPECT_TRUE(near(pauli_dense::dense_of(a / c, 3), ma / c));
        // The left operand keeps the low qubits: a stays on 0 to 2 and b moves to 3 and 4.
        // kron_high_low takes the upper factor first, so the matrices appear in the opposite
        // order.
        EXPECT_TRUE(near(pauli_dense::dense_of(a ^ b, 5), pauli_dense::kron_high_low(mb2, ma)));
        PauliOperator b_copy(b);
        // With the operands swapped, b keeps qubits 0 and 1 and a moves to 2 to 4.
        EXPECT_TRUE(near(pauli_dense::dense_of(b_copy ^ a, 5), pauli_dense::kron_high_low(ma, mb2)));
        // For an operator the count is the number of copies: three copies of two qubits make six.
        // PauliTerm reads the same kind of argument as a number of doublings.
        EXPECT_TRUE(near(pauli_dense::dense_of(b ^ std::size_t{3}, 6),
                         pauli_dense::kron_high_low(mb2, pauli_dense::kron_high_low(mb2, mb2))));
        // Three qubits and two qubits give five, so the highest index is 4.
        EXPECT_EQ((a ^ b).max_qbit_idx(), 4u);

        PauliOperator inplace(a);
        // The in-place forms are chained, so the tensor step starts from the product a * b. That
        // product must still span three qubits, or b would land too low.
        inplace *= b;
        EXPECT_TRUE(near(pauli_dense::dense_of(inplace, 3), ma * mb3));
        inplace ^= b;
        EXPECT_TRUE(near(pauli_dense::dense_of(inplace, 5), pauli_dense::kron_high_low(mb2, ma * mb3)));

        // The matrices above cannot show a zero term or a string stored in two halves, because
        // both give the same sum. The stored form is therefore checked separately.
        for (const PauliOperator& op : {a + b, a - b, a * b, a ^ b, a * c}) expect_well_formed(op);
    }
}

// Ids start at 1 and belong to stored terms. When a push brings a coefficient to exactly zero, the
// term is removed and its id is free for the next new string.
TEST(PauliOperator, OppositeTermsCancelAndTheirIdIsReused) {
    PauliOperator op;
    op.push_back(PauliTerm("X0", 1.0));
    op.push_back(PauliTerm("X0", -1.0));
    EXPECT_TRUE(op.m_terms.empty());
    op.push_back(PauliTerm("Z1", 1.0));
    ASSERT_EQ(op.m_terms.size(), 1u);
    // X0 held id 1 and gave it back when it cancelled, so Z1 gets 1 and not 2.
    EXPECT_EQ(op.m_terms.begin()->first, 1u);

    // A zero coefficient changes nothing, not even the largest index.
    op.push_back(PauliTerm("Y9", 0.0));
    EXPECT_EQ(op.m_terms.size(), 1u);
    EXPECT_EQ(op.max_qbit_idx(), 1u);

    // The most recently freed id comes back first.
    PauliOperator three(std::vector<std::string>{"X0", "Y0", "Z0"}, {1.0, 1.0, 1.0});
    // Multiplying by zero removes all three terms and frees ids 1, 2 and 3 in that order. The next
    // two pushes then take 3 and 2, which leaves 1 unused and 2 as the smallest id in the map.
    three *= 0.0;
    EXPECT_TRUE(three.m_terms.empty());
    three.push_back(PauliTerm("X1", 1.0));
    three.push_back(PauliTerm("X2", 1.0));
    ASSERT_EQ(three.m_terms.size(), 2u);
    EXPECT_EQ(three.m_terms.begin()->first, 2u);
    EXPECT_EQ(std::prev(three.m_terms.end())->first, 3u);
}

TEST(PauliOperator, EqualStringsMergeHoweverTheirKeysGrew) {
    // X0 * X40 * X40 is X0, with a key that carries a trailing zero word.
    const PauliTerm grown = PauliTerm("X0", 1.0) * PauliTerm("X40", 1.0) * PauliTerm("X40", 1.0);
    // A key word holds 32 qubits at two bits each, so qubit 40 needs a second word. Multiplying
    // X40 away clears its bits but keeps the word.
    ASSERT_EQ(grown.m_key.word_count(), 2u);

    PauliOperator op(PauliTerm("X0", 1.0));
    // SequenceTree treats the word lists {1} and {1, 0} as different sequences, so the operator
    // has to bring such keys to one form for its lookup. Otherwise X0 would be stored twice with
    // coefficient 1 instead of once with 2.
    op.push_back(grown);
    ASSERT_EQ(op.m_terms.size(), 1u);
    EXPECT_EQ(op.m_terms.begin()->second.m_coef, cd(2, 0));

    // The identity built with and without a zero word is one term as well.
    PauliOperator identity(PauliTerm(cd(1, 0)));
    identity.push_back(PauliTerm("", 2.0));
    // Z3 Z3 cancels to a key of one zero word, while the empty text has no word at all. Both must
    // reach the same term: 1 + 2 + 3 = 6.
    identity.push_back(PauliTerm("Z3 Z3", 3.0));
    ASSERT_EQ(identity.m_terms.size(), 1u);
    EXPECT_EQ(identity.m_terms.begin()->second.m_coef, cd(6, 0));

    // A - A is empty and == agrees in both directions.
    PauliOperator a(PauliTerm("X0", 1.0));
    // Equality also compares the largest index. The grown term still spans up to qubit 40, so a is
    // raised to match before the two are compared.
    a.set_max_qbit_idx(40);
    PauliOperator b(grown);
    b.push_back(PauliTerm("Z1", 0.5));
    a.push_back(PauliTerm("Z1", 0.5));
    EXPECT_TRUE(a == b);
    EXPECT_TRUE(b == a);
    EXPECT_TRUE((a - b).m_terms.empty());
    EXPECT_TRUE((b - a).m_terms.empty());
    // The second push merges into the stored term and makes it 1.0 Z1 against 0.5 Z1 in a, far
    // outside the tolerance.
    b.push_back(PauliTerm("Z1", 0.5));
    EXPECT_FALSE(a == b);
}

TEST(PauliOperator, ProductsCollectPhasesAndCancel) {
    const PauliOperator xz(std::vector<std::string>{"X0", "Z0"}, {1.0, 1.0});
    // The four products are XX = I, XZ = -iY, ZX = iY and ZZ = I. The two Y terms cancel and the
    // identities merge to coefficient 2, so one term without letters remains.
    const PauliOperator square = xz * xz;
    ASSERT_EQ(square.m_terms.size(), 1u);
    EXPECT_TRUE(square.m_terms.begin()->second.m_paulis.empty());
    EXPECT_EQ(square.m_terms.begin()->second.m_coef, cd(2, 0));
}

TEST(PauliOperator, TensorProductsAndPowers) {
    EXPECT_EQ(letters_by_id(PauliOperator("X") ^ PauliOperator("Z")),
              (std::vector<Letters>{{{0, 'X'}, {1, 'Z'}}}));
    EXPECT_EQ(letters_by_id(PauliOperator("X") ^ std::size_t{3}),
              (std::vector<Letters>{{{0, 'X'}, {1, 'X'}, {2, 'X'}}}));
    // A count of 0 gives the operator back unchanged, just like 1. It does not give the identity.
    for (const std::size_t n : {std::size_t{0}, std::size_t{1}})
        EXPECT_EQ(letters_by_id(PauliOperator("X") ^ n), (std::vector<Letters>{{{0, 'X'}}}));

    // A term below the operator's largest index is raised first, so the other
    // factor lands above the whole operator.
    PauliOperator low(PauliTerm("X0", 1.0));
    // The push raises the operator's largest index to 2 but leaves the stored X0 spanning qubit 0
    // alone, which is the uneven state the tensor product has to cope with.
    low.push_back(PauliTerm("Z2", 1.0));
    const PauliOperator t = low ^ PauliOperator("Y");
    // The operator spans qubits 0 to 2, so Y lands on qubit 3 in both terms. Had X0 not been
    // raised first, its Y would have landed on qubit 1.
    EXPECT_EQ(letters_by_id(t), (std::vector<Letters>{{{0, 'X'}, {3, 'Y'}}, {{2, 'Z'}, {3, 'Y'}}}));
    // The raise is made on the left operand's own terms and stays there after the product. Its
    // letters and coefficients are unaffected, but its X0 now spans three qubits.
    EXPECT_EQ(low.m_terms.begin()->second.get_max_qbit_idx(), 2u);

    PauliOperator self(PauliTerm("X0", 1.0));
    self.push_back(PauliTerm("Z1", 1.0));
    // Both operands are the same object, so raising the terms of the left one also touches the
    // right one. The result must still equal the product of two separate copies.
    const PauliOperator sq = self ^ self;
    EXPECT_TRUE(pauli_dense::dense_of(sq, 4).isApprox(
        pauli_dense::kron_high_low(pauli_dense::dense_of(self, 2), pauli_dense::dense_of(self, 2))));
}

TEST(PauliOperator, Constructors) {
    EXPECT_EQ(letters_by_id(PauliOperator("X")), (std::vector<Letters>{{{0, 'X'}}}));
    // The one-string constructor takes a single letter and puts it on qubit 0. Indexed text such
    // as X0 has two characters and is refused; it belongs to the list and map forms.
    EXPECT_EQ(thrown_text([] { PauliOperator("X0"); }),
              "\nError.\n\t<Code Pos>PauliTerm\n\t<Request>input must be \"X\" or \"Y\" or \"Z\" "
              "or \"I\"\n\t<Problem>Here,the input contains more than a char\n");

    // The two map keys differ as text but name the same Pauli string, so they end as one term with
    // 1 + 2 = 3.
    const PauliOperator from_map(std::unordered_map<std::string, cd>{{"X0 Z1", 1.0}, {"Z1 X0", 2.0}});
    ASSERT_EQ(from_map.m_terms.size(), 1u);
    EXPECT_EQ(from_map.m_terms.begin()->second.m_coef, cd(3, 0));

    // A text without a coefficient is refused rather than silently dropped.
    EXPECT_EQ(thrown_text([] { PauliOperator(std::vector<std::string>{"X0", "Y1", "Z2"}, {1.0, 2.0}); }),
              "PauliOperator: 3 texts but only 2 coefficients.");
    EXPECT_EQ(thrown_text([] { PauliOperator(std::vector<std::string>{"X0"}, {1.0, 2.0}); }),
              "PauliOperator: 1 texts but 2 coefficients.");
    // An unknown or lower-case letter gets the Pauli-text error, from every text form.
    const std::string bad_q =
        "\nError: \t<Code Pos> : PauliOperator PauliOperator\n\t<Requirement>:Valid pauli char are 'X' 'Y' "
        "'Z' 'I',and the char ' 'and ',' will ignore.\n\t<Problem>:Here, exist invalid char:q\n";
    // The bad letter is in the last text, after two good ones, and the whole construction still
    // fails.
    EXPECT_EQ(thrown_text([] { PauliOperator(std::vector<std::string>{"X0", "Y1", "q2"}, {1.0, 2.0, 3.0}); }),
              bad_q);
    EXPECT_EQ(thrown_text([] { PauliOperator(std::unordered_map<std::string, cd>{{"q2", 1.0}}); }), bad_q);
    // The third argument selects the form with one letter per position. There the q is met as a
    // position of its own and not as a letter in front of an index.
    EXPECT_EQ(thrown_text([] { PauliOperator(std::vector<std::string>{"XqZ"}, {1.0}, false); }), bad_q);

    const struct {
        std::string text;
        bool reverse;
        Letters letters;
    } per_position[] = {
        {"XZ", false, {{0, 'X'}, {1, 'Z'}}},
        {"XZ", true, {{0, 'Z'}, {1, 'X'}}},
        {"X Z", false, {{0, 'X'}, {2, 'Z'}}},
        {"X,IZ", false, {{0, 'X'}, {3, 'Z'}}},
    };
    for (const auto& c : per_position)
        EXPECT_EQ(letters_by_id(PauliOperator(std::vector<std::string>{c.text}, {1.0}, c.reverse)),
                  std::vector<Letters>{c.letters})
            << c.text << " " << c.reverse;
    // Lists of different lengths are refused in either direction; two empty ones give nothing.
    EXPECT_EQ(thrown_text([] { PauliOperator(std::vector<std::string>{"XZ"}, {}, false); }),
              "PauliOperator: 1 texts but only 0 coefficients.");
    EXPECT_EQ(thrown_text([] { PauliOperator(std::vector<std::string>{"X", "Z"}, {1.0, 2.0, 3.0}, true); }),
              "PauliOperator: 2 texts but 3 coefficients.");
    EXPECT_TRUE(PauliOperator(std::vector<std::string>{}, {}, false).m_terms.empty());

    // There are two letters and three qubits. The letters set the pace, so qubit 9 is ignored and
    // does not raise the largest index, which stays 5.
    const PauliOperator tuple(TupleTerms{{"XZ", {3, 5, 9}, 2.0}});
    EXPECT_EQ(letters_by_id(tuple), (std::vector<Letters>{{{3, 'X'}, {5, 'Z'}}}));
    EXPECT_EQ(tuple.m_terms.begin()->second.m_coef, cd(2, 0));
    EXPECT_EQ(tuple.max_qbit_idx(), 5u);
    // The other way round, Z has no qubit to go with it, and that is an error.
    EXPECT_THROW(PauliOperator(TupleTerms{{"XZ", {3}, 2.0}}), std::out_of_range);

    // Constructors raise every term to the operator's largest index.
    const PauliOperator raised(std::vector<std::string>{"X0", "Z4"}, {1.0, 1.0});
    for (const auto& e : raised.m_terms) EXPECT_EQ(e.second.get_max_qbit_idx(), 4u);
}

TEST(PauliOperator, ScalarsAndSelfUpdates) {
    PauliOperator p(std::vector<std::string>{"X0", "Y1 Z2"}, {1.0, cd(0, 2)});
    // The text taken here is compared again after both failed divisions, which shows that the zero
    // check comes before any coefficient is changed.
    const std::string before = p.to_string_without_I(false);
    EXPECT_EQ(thrown_text([&] { p / 0.0; }), kDivideMessage);
    EXPECT_EQ(thrown_text([&] { p.update_by_divide(0.0); }), kDivideMessage);
    EXPECT_EQ(p.to_string_without_I(false), before);
    EXPECT_TRUE((p * 0.0).m_terms.empty());

    PauliOperator doubled(p);
    // In these three updates the argument is the operator being changed, so each must work from
    // the terms as they stood at the start. This matters most for -=, which removes the very terms
    // it is reading, and for *=, which replaces them all.
    doubled += doubled;
    EXPECT_TRUE(doubled == p * 2.0);
    PauliOperator emptied(p);
    emptied -= emptied;
    EXPECT_TRUE(emptied.m_terms.empty());
    PauliOperator squared(p);
    // X0 and Y1 Z2 act on different qubits and commute, so the square is 1 - 4 + 4i X0 Y1 Z2, that
    // is -3 and one mixed term.
    squared *= squared;
    EXPECT_TRUE(pauli_dense::dense_of(squared, 3).isApprox(
        pauli_dense::dense_of(p, 3) * pauli_dense::dense_of(p, 3)));
}

TEST(PauliOperator, SetMaxQbitIdxChangesNothingWhenATermIsTooWide) {
    PauliOperator op(std::vector<std::string>{"X0", "Z3"}, {1.0, 1.0});
    op.set_max_qbit_idx(6);
    EXPECT_EQ(op.max_qbit_idx(), 6u);
    for (const auto& e : op.m_terms) EXPECT_EQ(e.second.get_max_qbit_idx(), 6u);

    // Lowering the index is refused with PauliTerm's own text, even though index 5 would still
    // cover both letters.
    EXPECT_EQ(thrown_text([&] { op.set_max_qbit_idx(5); }),
              "\nError: \t<Code Pos> PauliOperator PauliTerm::set_max_qbit_idx\n"
              "\t<Requestment>new max_qbit_idx must larger than old.\n"
              "\t<Problem> Here new max_qbit_idx small than old.\n");
    EXPECT_EQ(op.max_qbit_idx(), 6u);
    for (const auto& e : op.m_terms) EXPECT_EQ(e.second.get_max_qbit_idx(), 6u);

    // Only the second term is too wide: the first must not be raised either.
    PauliOperator mixed(PauliTerm("X0", 1.0));
    mixed.push_back(PauliTerm("Z3", 1.0));
    // Index 2 would suit X0 but not Z3. All terms have to be checked before the first is raised,
    // or the failure would leave X0 changed.
    EXPECT_THROW(mixed.set_max_qbit_idx(2), std::runtime_error);
    EXPECT_EQ(mixed.max_qbit_idx(), 3u);
    // X0 still spans qubit 0 alone: the later push of Z3 did not raise it, and neither did the
    // failed call.
    EXPECT_EQ(mixed.m_terms.begin()->second.get_max_qbit_idx(), 0u);

    // Nor past the highest qubit a term may reach.
    EXPECT_THROW(op.set_max_qbit_idx(PauliTerm::kMaxQubitIndex + 1), std::invalid_argument);
    EXPECT_EQ(op.max_qbit_idx(), 6u);
    for (const auto& e : op.m_terms) EXPECT_EQ(e.second.get_max_qbit_idx(), 6u);
}

TEST(PauliOperator, TermsBeyondTheHighestQubitAreRefusedAndLeaveTheOperatorAlone) {
    using Map = std::unordered_map<std::string, cd>;
    // This index is 2^32, which would turn into qubit 0 if it were cut to 32 bits. The tuple form
    // below gets the same number as a value instead of text.
    EXPECT_THROW(PauliOperator(Map{{"X0", 1.0}, {"Z4294967296", 1.0}}), std::invalid_argument);
    EXPECT_THROW(PauliOperator(TupleTerms{{"XZ", {3, std::size_t{1} << 32}, 2.0}}), std::invalid_argument);

    // The tensor power of a term on the highest qubit is refused at its first
    // product; the operator it was taken of keeps its terms.
    PauliOperator top(Map{{"Y4194303", 1.0}});
    // One copy already fills all 4194304 qubits, so a second has no room above it.
    EXPECT_THROW(top ^ std::size_t{2}, std::invalid_argument);
    EXPECT_THROW(top ^ top, std::invalid_argument);
    EXPECT_EQ(top.to_string_without_I(false),
              "{ qbit_total = 4194304, pauli_with_coef_s = { 'Y4194303 ':1 + 0j, } }");
}

TEST(PauliOperator, EqualityWithinTolerance) {
    const PauliOperator a(std::vector<std::string>{"X0", "Z1"}, {1.0, 2.0});
    // The same strings get their ids in the opposite order here, so equality has to match terms by
    // string and not by id.
    const PauliOperator reordered(std::vector<std::string>{"Z1", "X0"}, {2.0, 1.0});
    // Both parts are off by 0.5e-4, inside the tolerance of 1e-4. The next operator is off by
    // 2e-4, outside it.
    const PauliOperator close(std::vector<std::string>{"X0", "Z1"}, {cd(1 + 0.5e-4, -0.5e-4), 2.0});
    const PauliOperator far(std::vector<std::string>{"X0", "Z1"}, {1.0 + 2e-4, 2.0});
    PauliOperator extra(a);
    extra.push_back(PauliTerm("Y0", 1.0));

    EXPECT_TRUE(a == reordered);
    EXPECT_TRUE(a == close);
    EXPECT_FALSE(a == far);
    EXPECT_FALSE(a == extra);
    // Each term of a is also in extra, so a search in one direction alone would find no
    // difference. The unequal number of terms has to count too.
    EXPECT_FALSE(extra == a);
    PauliOperator a_wide(a);
    a_wide.set_max_qbit_idx(2);
    EXPECT_FALSE(a == a_wide);  // same terms, different largest index
    EXPECT_TRUE(a.is_equal_with(a));
    EXPECT_TRUE(PauliOperator() == PauliOperator());
}

TEST(PauliOperator, TextFormsAreExact) {
    PauliOperator op(PauliTerm("X0", 1.0));
    op.push_back(PauliTerm("Z1", 0.5));
    op.set_max_qbit_idx(1);
    EXPECT_EQ(op.to_string_with_I(false),
              "{ qbit_totql = 2, paulis = [ 'XI', 'IZ', ], coefs = [ 1 + 0j, 0.5 + 0j, ] }");
    EXPECT_EQ(op.to_string_with_I(true),
              "{ qbit_totql = 2, paulis = [ 'IX', 'ZI', ], coefs = [ 1 + 0j, 0.5 + 0j, ] }");
    EXPECT_EQ(op.to_string_without_I(false),
              "{ qbit_total = 2, pauli_with_coef_s = { 'X0 ':1 + 0j, 'Z1 ':0.5 + 0j, } }");

    // An operator without terms has largest index 0 and so reports one qubit.
    EXPECT_EQ(PauliOperator().to_string_with_I(false), "{ qbit_totql = 1, paulis = [ ], coefs = [ ] }");
    EXPECT_EQ(PauliOperator().to_string_without_I(true), "{ qbit_total = 1, pauli_with_coef_s = { } }");

    const PauliOperator xz(std::vector<std::string>{"X0 Z2"}, {cd(1, -2)});
    // A negative imaginary part brings its own sign, so no plus is written and no blank stands
    // between the minus and the number.
    EXPECT_EQ(xz.to_string_with_I(false), "{ qbit_totql = 3, paulis = [ 'XIZ', ], coefs = [ 1 -2j, ] }");
    EXPECT_EQ(xz.to_string_with_I(true), "{ qbit_totql = 3, paulis = [ 'ZIX', ], coefs = [ 1 -2j, ] }");
    EXPECT_EQ(xz.to_string_without_I(false), "{ qbit_total = 3, pauli_with_coef_s = { 'X0 Z2 ':1 -2j, } }");
    EXPECT_EQ(xz.to_string_without_I(true), "{ qbit_total = 3, pauli_with_coef_s = { 'Z2 X0 ':1 -2j, } }");

    // A term pushed after construction prints only its own span.
    PauliOperator pushed(std::vector<std::string>{"X2"}, {1.0});
    pushed.push_back(PauliTerm("Z0", 1.0));
    // The constructor set the operator's index to 2, but the pushed Z0 keeps its own span of one
    // qubit and prints a single letter.
    EXPECT_EQ(pushed.to_string_with_I(false),
              "{ qbit_totql = 3, paulis = [ 'IIX', 'Z', ], coefs = [ 1 + 0j, 1 + 0j, ] }");
}

TEST(PauliOperator, ListFormKeepsLettersAndRealParts) {
    PauliOperator op(std::vector<std::string>{"X0 Z2", "", "Y1"}, {cd(1, -2), 0.5, cd(-3, 1)});
    // The list follows the ids, here the order of the texts, and keeps the real part of each
    // coefficient: 1 - 2i becomes 1 and -3 + i becomes -3. The empty text is the identity and
    // gives an empty letter map.
    const Kelvara3::PauliTermList list = op.kelvara2_QHamiltonian();
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list[0].first, (std::map<std::size_t, char>{{0, 'X'}, {2, 'Z'}}));
    EXPECT_EQ(list[0].second, 1.0);
    EXPECT_TRUE(list[1].first.empty());
    EXPECT_EQ(list[1].second, 0.5);
    EXPECT_EQ(list[2].first, (std::map<std::size_t, char>{{1, 'Y'}}));
    EXPECT_EQ(list[2].second, -3.0);
}

}  // namespace
