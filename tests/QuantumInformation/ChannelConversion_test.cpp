// Conversions between channel representations: the four matrices of random
// and standard channels against their defining formulas and textbook forms,
// every one of the twenty conversions and its round trip, the Kraus
// decomposition of a Choi matrix (both branches), sizes, channels that are not
// n-qubit channels, and the refusals.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <limits>
#include <random>
#include <string>
#include <variant>
#include <vector>

#include "QuantumInformation/Chi.h"
#include "QuantumInformation/Choi.h"
#include "QuantumInformation/Kraus.h"
#include "QuantumInformation/PTM.h"
#include "QuantumInformation/SuperOp.h"
#include "support/ChannelReference.h"
#include "support/ExpectError.h"

namespace {

using namespace Kelvara3::QuantumInformation;
namespace ref = channel_reference;
using Eigen::MatrixXcd;
using cd = std::complex<double>;
using Ops = ref::Ops;

// The refusal text expected from Chi and PTM. It is used for 2 x 4 operators and for the empty
// channel, but a 1 x 1 channel has zero qubits and must convert.
const std::string kNotNQubit = "\nError: \t<Code Pos> : QuantumChannel to_pauli()\n\t<Problem>:Not an n-qubit channel.\n";

// ---- channels used below --------------------------------------------------------

MatrixXcd mat2(cd a, cd b, cd c, cd d) {
    MatrixXcd m(2, 2);
    // The comma initializer fills row by row, so a and b form the first row.
    m << a, b, c, d;
    return m;
}

MatrixXcd ry(double theta) {
    // Half angles belong to the operator. The Bloch vector turns by the full theta, which is why
    // the textbook PTM further down uses cos(theta) and sin(theta).
    return mat2(std::cos(theta / 2), -std::sin(theta / 2), std::sin(theta / 2), std::cos(theta / 2));
}

// The operators are sqrt(w_k) P_k * after, so as the rightmost factor the matrix passed in acts on
// the state first. The weights 1 - 3p/4 and three times p/4 add up to 1, which keeps the trace
// when that matrix is unitary. For p = 0.3 they are 0.775 and 0.075 each. A p outside 0 to 4/3
// would put a negative number under a square root.
Ops depolarizing(double p, const MatrixXcd& after = MatrixXcd::Identity(2, 2)) {
    Ops ops;
    for (std::size_t k = 0; k < 4; ++k) {
        ops.push_back(std::sqrt(k == 0 ? 1 - 3 * p / 4 : p / 4) * ref::pauli(1, k) * after);
    }
    return ops;
}

// The second operator takes |1> to |0> with amplitude sqrt(g). Summing K-dagger K gives diag(1, (1
// - g) + g), the identity, so the trace is kept for g between 0 and 1.
Ops amplitude_damping(double g) {
    return {mat2(1, 0, 0, std::sqrt(1 - g)), mat2(0, std::sqrt(g), 0, 0)};
}

// The transpose map rho -> rho^T as operator pairs: sum_ab E_ab rho E_ab.
void transpose_pairs(Eigen::Index d, Ops& left, Ops& right) {
    for (Eigen::Index a = 0; a < d; ++a) {
        for (Eigen::Index b = 0; b < d; ++b) {
            MatrixXcd unit = MatrixXcd::Zero(d, d);
            unit(a, b) = 1.0;
            // A pair acts as R rho L-dagger, so the right list takes E_ab and the left one its
            // transpose, whose adjoint is E_ab again. With a = 0 and b = 1 the term is E_01 rho
            // E_01 = rho_10 E_01, the element moved across the diagonal. Pairs are appended, so
            // callers pass empty lists.
            right.push_back(unit);
            left.push_back(unit.transpose());
        }
    }
}

// Reads the channel through its Matrix<cd> part. Kraus channels are compared through choi_dense
// instead, because they are described by operator lists and not by one matrix.
MatrixXcd dense_of(const QuantumChannel& c) { return static_cast<const Matrix<cd>&>(c).to_eigen(); }

// The Choi matrix of a channel of any representation, through the library.
MatrixXcd choi_dense(const QuantumChannel& c) { return dense_of(Choi(c)); }

struct Formulas {
    MatrixXcd choi, superop, chi, ptm;
};

// Computes the expected matrices from the operators alone, without a library conversion. A channel
// with a single operator list passes that list as both left and right. Only the two Pauli-basis
// matrices need the qubit count n.
Formulas formulas(std::size_t n, const Ops& left, const Ops& right) {
    return {ref::choi(left, right), ref::superop(left, right), ref::chi(n, left, right), ref::ptm(n, left, right)};
}

// Each matrix is converted straight from the Kraus channel, so this does not exercise conversions
// among the other four representations; the test of all twenty does.
void expect_matrices(const Kraus& k, const Formulas& f, double tol) {
    EXPECT_LT(ref::max_diff(dense_of(Choi(k)), f.choi), tol);
    EXPECT_LT(ref::max_diff(dense_of(SuperOp(k)), f.superop), tol);
    EXPECT_LT(ref::max_diff(dense_of(Chi(k)), f.chi), tol);
    EXPECT_LT(ref::max_diff(dense_of(PTM(k)), f.ptm), tol);
}

// ---- the four matrices --------------------------------------------------------------

TEST(ChannelConversion, RandomChannelsMatchTheirFormulas) {
    std::mt19937_64 rng(2024);
    for (std::size_t n = 1; n <= 3; ++n) {
        // For one qubit, rank 4 is the largest a Choi matrix can have, since its side is 2 * 2 =
        // 4. Larger qubit counts stay below their full rank here.
        for (Eigen::Index rank = 1; rank <= 4; ++rank) {
            SCOPED_TRACE(testing::Message() << n << " qubits, rank " << rank);
            const Ops ops = ref::random_cptp(Eigen::Index{1} << n, rank, rng);
            const Kraus k(ops);
            expect_matrices(k, formulas(n, ops, ops), 1e-12);
            const Choi choi(k);
            EXPECT_EQ(choi.get_input_dim(), std::size_t{1} << n);
            EXPECT_EQ(choi.get_output_dim(), std::size_t{1} << n);
            EXPECT_EQ(choi.shape(), UNSET);
        }
    }
}

TEST(ChannelConversion, PairListsMatchTheirFormulas) {
    // sum_k R_k rho L_k-dagger in every representation.
    std::mt19937_64 rng(7);
    // Independent Gaussian lists are neither equal nor trace preserving, so swapping left and
    // right or losing a conjugate changes the result. With equal lists such a mistake could go
    // unseen.
    const Ops left = {ref::gaussian(2, 2, rng), ref::gaussian(2, 2, rng)};
    const Ops right = {ref::gaussian(2, 2, rng), ref::gaussian(2, 2, rng)};
    expect_matrices(Kraus(left, right), formulas(1, left, right), 1e-12);
    const Ops two_left = {ref::gaussian(4, 4, rng)};
    const Ops two_right = {ref::gaussian(4, 4, rng)};
    expect_matrices(Kraus(two_left, two_right), formulas(2, two_left, two_right), 1e-12);
}

TEST(ChannelConversion, StandardChannelsMatchTextbookForms) {
    const double g = 0.3, p = 0.3, theta = 0.7;
    const double s = std::sqrt(1 - g);
    const MatrixXcd id = MatrixXcd::Identity(4, 4);
    MatrixXcd identity_choi = MatrixXcd::Zero(4, 4);
    identity_choi(0, 0) = identity_choi(0, 3) = identity_choi(3, 0) = identity_choi(3, 3) = 1.0;
    MatrixXcd damping_choi = MatrixXcd::Zero(4, 4);
    // An index into the Choi matrix is 2 * input + output, so the operators are stacked column by
    // column. The first damping operator becomes (1, 0, 0, s), which gives the corners 1, s, s and
    // s * s = 1 - g. The second has only sqrt(g) at input 1, output 0, index 2, which gives g at
    // (2, 2). Nothing is divided by the dimension: the trace is 2.
    damping_choi(0, 0) = 1.0;
    damping_choi(0, 3) = damping_choi(3, 0) = s;
    damping_choi(2, 2) = g;
    damping_choi(3, 3) = 1 - g;
    MatrixXcd damping_ptm = MatrixXcd::Zero(4, 4);
    damping_ptm(0, 0) = 1.0;
    damping_ptm(1, 1) = damping_ptm(2, 2) = s;
    // Rows are outputs and columns inputs. The identity goes to diag(1 + g, 1 - g) = I + g Z, so
    // the Z row gets g in the identity column: the channel is not unital.
    damping_ptm(3, 0) = g;
    damping_ptm(3, 3) = 1 - g;
    const auto diag = [](cd a, cd b, cd c, cd d) { return MatrixXcd(Eigen::Vector4cd(a, b, c, d).asDiagonal()); };
    // Bloch rotation about y: x -> x cos + z sin, z -> -x sin + z cos.
    MatrixXcd ry_ptm = diag(1, std::cos(theta), 1, std::cos(theta));
    ry_ptm(1, 3) = std::sin(theta);
    ry_ptm(3, 1) = -std::sin(theta);

    struct Case {
        const char* name;
        Ops ops;
        MatrixXcd choi, superop, chi, ptm;  // empty: formula only
    };
    // The diagonal of chi is the Pauli weight times the dimension 2: for p = 0.3 the identity gets
    // 2 * 0.775 = 1.55 = 2 - 1.5p, and each other Pauli 0.15 = p / 2. In the PTM a Pauli keeps
    // 0.775 + 0.075 - 2 * 0.075 = 0.7 = 1 - p, as two of the three Paulis flip its sign. In the
    // last case the rotation stands on the right of the product because it acts first.
    const Case cases[] = {
        {"identity", {MatrixXcd::Identity(2, 2)}, identity_choi, id, diag(2, 0, 0, 0), id},
        {"X", {ref::pauli(1, 1)}, {}, {}, diag(0, 2, 0, 0), diag(1, 1, -1, -1)},
        {"amplitude damping", amplitude_damping(g), damping_choi, {}, {}, damping_ptm},
        {"depolarizing", depolarizing(p), {}, {}, diag(2 - 1.5 * p, p / 2, p / 2, p / 2), diag(1, 1 - p, 1 - p, 1 - p)},
        {"RY then depolarizing", depolarizing(p, ry(theta)), {}, {}, {}, diag(1, 1 - p, 1 - p, 1 - p) * ry_ptm},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Kraus k(c.ops);
        expect_matrices(k, formulas(1, c.ops, c.ops), 1e-12);
        // A default-constructed matrix has size 0 and marks a form not listed for this case, so it
        // is skipped here; the formulas above still check it.
        const auto textbook = [](const MatrixXcd& got, const MatrixXcd& expected) {
            if (expected.size() != 0) {
                EXPECT_LT(ref::max_diff(got, expected), 1e-12);
            }
        };
        textbook(dense_of(Choi(k)), c.choi);
        textbook(dense_of(SuperOp(k)), c.superop);
        textbook(dense_of(Chi(k)), c.chi);
        textbook(dense_of(PTM(k)), c.ptm);
    }
}

// ---- all twenty conversions -------------------------------------------------------

using AnyChannel = std::variant<Kraus, Choi, SuperOp, Chi, PTM>;

const QuantumChannel& as_channel(const AnyChannel& c) {
    // The explicit return type gives every alternative the same type, as std::visit needs, and
    // avoids copying the channel. The reference points into the variant, so it must not outlive
    // it.
    return std::visit([](const auto& x) -> const QuantumChannel& { return x; }, c);
}

// The tags run from 0 to 4, with PTM last and taken by the default branch. Asking for the source's
// own tag makes a copy, which is how the test below gets its Kraus source.
AnyChannel convert(int tag, const QuantumChannel& source) {
    switch (tag) {
        case QuantumChannel::kKrausTag: return Kraus(source);
        case QuantumChannel::kChoiTag: return Choi(source);
        case QuantumChannel::kSuperOpTag: return SuperOp(source);
        case QuantumChannel::kChiTag: return Chi(source);
        default: return PTM(source);
    }
}

// What identifies a channel of a representation: the matrix itself, or the
// Choi matrix of a Kraus channel (its operators are fixed only up to a unitary
// mixing).
MatrixXcd fingerprint(const QuantumChannel& c) {
    return c.representation() == QuantumChannel::kKrausTag ? choi_dense(c) : dense_of(c);
}

TEST(ChannelConversion, AllTwentyConversionsAgreeAndRoundTrip) {
    std::mt19937_64 rng(99);
    struct Case {
        const char* name;
        std::size_t n;
        Ops left, right;
    };
    std::vector<Case> cases = {
        {"random 1 qubit, rank 2", 1, ref::random_cptp(2, 2, rng), {}},
        {"random 2 qubits, rank 3", 2, ref::random_cptp(4, 3, rng), {}},
        {"pair list", 1, {ref::gaussian(2, 2, rng)}, {ref::gaussian(2, 2, rng)}},
        {"transpose map", 1, {}, {}},
    };
    // Fills the last case in place through back(), so the transpose map has to stay at the end of
    // the list.
    transpose_pairs(2, cases.back().left, cases.back().right);

    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // An empty right list means the same operators act on both sides.
        const Ops& right = c.right.empty() ? c.left : c.right;
        const Formulas f = formulas(c.n, c.left, right);
        const MatrixXcd expected[] = {f.choi, f.choi, f.superop, f.chi, f.ptm};  // by tag; Kraus by its Choi
        const Kraus kraus = c.right.empty() ? Kraus(c.left) : Kraus(c.left, c.right);
        for (int from = 0; from <= 4; ++from) {
            const AnyChannel source = convert(from, kraus);
            // Stops here on a wrong source, since every comparison made from it would fail as
            // well.
            ASSERT_LT(ref::max_diff(fingerprint(as_channel(source)), expected[from]), 1e-10) << "source " << from;
            for (int to = 0; to <= 4; ++to) {
                // Skipping equal tags leaves 5 * 4 = 20 conversions. Copies within one
                // representation have their own test.
                if (to == from) continue;
                SCOPED_TRACE(testing::Message() << from << " -> " << to);
                const AnyChannel target = convert(to, as_channel(source));
                EXPECT_EQ(as_channel(target).representation(), to);
                EXPECT_EQ(as_channel(target).get_input_dim(), std::size_t{1} << c.n);
                EXPECT_LT(ref::max_diff(fingerprint(as_channel(target)), expected[to]), 1e-10);
                const AnyChannel back = convert(from, as_channel(target));
                // The round trip is held against the formula and not against the source, so an
                // error shared by both directions cannot cancel out. The bound is looser than
                // 1e-12 because several conversions are chained.
                EXPECT_LT(ref::max_diff(fingerprint(as_channel(back)), expected[from]), 1e-10);
            }
        }
    }
}

TEST(ChannelConversion, SameRepresentationCopies) {
    std::mt19937_64 rng(5);
    const Kraus k(ref::random_cptp(2, 2, rng));
    const Chi chi(k);
    // The cast to the base type selects the converting constructor; passing chi itself would call
    // the copy constructor. A copy does no arithmetic, so exact equality is expected below.
    const Chi copied(static_cast<const QuantumChannel&>(chi));
    EXPECT_TRUE(copied.is_equal_with(chi));
    EXPECT_EQ(copied.to_eigen(), chi.to_eigen());
    const PTM ptm(k);
    EXPECT_TRUE(PTM(static_cast<const QuantumChannel&>(ptm)).is_equal_with(ptm));
}

// ---- Kraus decomposition of a Choi matrix ------------------------------------------

MatrixXcd operator_sum(const std::vector<Matrix<cd>>& ops) {
    // K-dagger K is square in the input dimension, hence the column count for both sides. The list
    // must not be empty. For a trace-preserving channel the sum is the identity.
    MatrixXcd sum = MatrixXcd::Zero(ops[0].col_total(), ops[0].col_total());
    for (const auto& op : ops) sum += op.to_eigen().adjoint() * op.to_eigen();
    return sum;
}

TEST(ChoiDecomposition, HermitianChoiGivesOneListOfItsRank) {
    std::mt19937_64 rng(17);
    struct Case {
        const char* name;
        Ops ops;
        std::size_t rank;
    };
    // The expected count is the number of nonzero eigenvalues of the Choi matrix. Four weighted
    // Paulis after a rotation stay independent and give 4, and a unitary gives 1, however many
    // operators the matrix has room for.
    const Case cases[] = {
        // With a general complex eigen-solver this channel came back 0.11 off.
        {"RY(0.7) then depolarizing 0.3", depolarizing(0.3, ry(0.7)), 4},
        {"amplitude damping", amplitude_damping(0.4), 2},
        {"random 2 qubits, rank 3", ref::random_cptp(4, 3, rng), 3},
        {"random 3 qubits, rank 4", ref::random_cptp(8, 4, rng), 4},
        {"unitary", ref::random_cptp(4, 1, rng), 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Choi choi{Kraus(c.ops)};
        const Kraus back(choi);
        EXPECT_EQ(back.left().size(), c.rank);
        // An empty right list says the left operators serve both sides, the form of a completely
        // positive map.
        EXPECT_TRUE(back.right().empty());
        EXPECT_EQ(back.left()[0].shape(), UNSET);
        // Trace preserving, and the very same channel.
        EXPECT_LT(ref::max_diff(operator_sum(back.left()), MatrixXcd::Identity(c.ops[0].cols(), c.ops[0].cols())), 1e-12);
        EXPECT_LT(ref::max_diff(choi_dense(back), dense_of(choi)), 1e-12);
    }
}

// Eigenvalues are zero only to rounding, relative to the largest: a weak
// channel keeps its small operators, and a channel scaled down keeps its kind.
TEST(ChoiDecomposition, WeakChannelsKeepTheirSmallOperators) {
    for (const double g : {1e-10, 5e-5, 1e-3}) {
        SCOPED_TRACE(g);
        const Ops ops = amplitude_damping(g);
        const Kraus back{Choi(Kraus(ops))};
        // The two operators are orthogonal, so the eigenvalues are their squared norms, 2 - g and
        // g, and the larger comes first. At g = 1e-10 the second is 5e-11 of the first and must
        // still be kept. The size is asserted because index 1 is read next.
        ASSERT_EQ(back.left().size(), 2u);
        // The damping operator, sqrt(g) at (0, 1) up to the solver's phase.
        EXPECT_NEAR(std::norm(back.left()[1].to_eigen()(0, 1)), g, 1e-15);
        // Dropping the small operator would leave this sum short by g at (1, 1), far more than the
        // bound even for g = 1e-10.
        EXPECT_LT(ref::max_diff(operator_sum(back.left()), MatrixXcd::Identity(2, 2)), 1e-14);
        // |1><1| decays to g |0><0| + (1 - g) |1><1|.
        MatrixXcd one = MatrixXcd::Zero(2, 2);
        one(1, 1) = 1.0;
        std::vector<MatrixXcd> back_ops;
        for (const auto& op : back.left()) back_ops.push_back(op.to_eigen());
        EXPECT_LT(ref::max_diff(ref::apply(back_ops, one), ref::apply(ops, one)), 1e-15);
    }

    // Scaled down by 1e-3 (its Choi matrix by 1e-6): the same operators, scaled.
    std::mt19937_64 rng(41);
    for (Eigen::Index rank = 1; rank <= 3; ++rank) {
        Ops ops = ref::random_cptp(4, rank, rng);
        for (auto& op : ops) op *= 1e-3;
        const Kraus back{Choi(Kraus(ops))};
        EXPECT_EQ(back.left().size(), static_cast<std::size_t>(rank));
        EXPECT_TRUE(back.right().empty());
        // The Choi matrix is quadratic in the operators, so the bound is scaled by 1e-6 too. An
        // unscaled 1e-13 would be a far weaker relative check.
        EXPECT_LT(ref::max_diff(choi_dense(back), ref::choi(ops)), 1e-6 * 1e-13);
    }

    // A faint map that is not completely positive stays one (two lists), and a
    // faint channel with a non-Hermitian Choi matrix keeps its pairs.
    Ops left, right;
    transpose_pairs(2, left, right);
    for (auto& op : left) op *= 1e-3;
    for (auto& op : right) op *= 1e-3;
    const Kraus faint_transpose{Choi(Kraus(left, right))};
    // The scaled eigenvalues are 1e-6 three times and -1e-6 once. The negative one must not pass
    // for rounding noise, or the result would be a single list.
    EXPECT_EQ(faint_transpose.right().size(), 4u);
    EXPECT_LT(ref::max_diff(choi_dense(faint_transpose), ref::choi(left, right)), 1e-6 * 1e-13);
    const Ops faint_left = {1e-3 * MatrixXcd::Identity(2, 2)};
    const Ops faint_right = {1e-3 * ref::pauli(1, 1)};
    const Kraus faint_pairs{Choi(Kraus(faint_left, faint_right))};
    // The pair form keeps all 2 * 2 = 4 singular values, even though this Choi matrix has rank
    // one.
    EXPECT_EQ(faint_pairs.right().size(), 4u);
    EXPECT_LT(ref::max_diff(choi_dense(faint_pairs), ref::choi(faint_left, faint_right)), 1e-6 * 1e-13);
}

TEST(ChoiDecomposition, IdentityAndZeroChannels) {
    // The stacked identity (1, 0, 0, 1) has squared norm 2, so the only nonzero eigenvalue is 2.
    // Its unit eigenvector times sqrt(2) gives the identity back, up to a phase that no Choi
    // matrix can show.
    const Kraus from_identity{Choi(Kraus(MatrixXcd::Identity(2, 2)))};
    ASSERT_EQ(from_identity.left().size(), 1u);
    const MatrixXcd op = from_identity.left()[0].to_eigen();
    EXPECT_NEAR(std::abs(op(0, 0)), 1.0, 1e-12);  // the identity up to the solver's phase
    EXPECT_LT(ref::max_diff(op, op(0, 0) * MatrixXcd::Identity(2, 2)), 1e-12);
    EXPECT_EQ(from_identity.get_output_dim(), 2u);

    // No eigenvalue is left to build an operator from, so one zero operator stands in and carries
    // the 2 x 3 size. With an empty list the dimensions would be lost.
    const Kraus from_zero{Choi(Kraus(MatrixXcd::Zero(2, 3)))};
    ASSERT_EQ(from_zero.left().size(), 1u);
    EXPECT_EQ(from_zero.left()[0].to_eigen(), MatrixXcd::Zero(2, 3));
    EXPECT_TRUE(from_zero.right().empty());
    EXPECT_EQ(from_zero.get_output_dim(), 2u);
    EXPECT_EQ(from_zero.get_input_dim(), 3u);
}

TEST(ChoiDecomposition, MapsThatAreNotCompletelyPositiveKeepTwoLists) {
    Ops left, right;
    transpose_pairs(2, left, right);
    const Choi transpose{Kraus(left, right)};
    MatrixXcd swap = MatrixXcd::Zero(4, 4);  // eigenvalues 1, 1, 1, -1
    swap(0, 0) = swap(3, 3) = swap(1, 2) = swap(2, 1) = 1.0;
    ASSERT_LT(ref::max_diff(dense_of(transpose), swap), 1e-15);

    const Kraus decomposed(transpose);
    // A term K rho K-dagger can only add a nonnegative eigenvalue, so the -1 needs a left operator
    // that differs from the right one, and with it two lists.
    EXPECT_EQ(decomposed.left().size(), 4u);
    EXPECT_EQ(decomposed.right().size(), 4u);
    EXPECT_LT(ref::max_diff(choi_dense(decomposed), swap), 1e-12);
    EXPECT_LT(ref::max_diff(dense_of(SuperOp(decomposed)), dense_of(SuperOp(transpose))), 1e-12);

    // A Choi matrix that is not Hermitian: left I, right X.
    const Kraus pair(std::vector<MatrixXcd>{MatrixXcd::Identity(2, 2)}, std::vector<MatrixXcd>{ref::pauli(1, 1)});
    const Choi skew(pair);
    const Kraus pairs(skew);
    ASSERT_EQ(pairs.left().size(), 4u);
    ASSERT_EQ(pairs.right().size(), 4u);
    // The first pair holds the largest singular value (here 2), the zero ones follow.
    EXPECT_NEAR(pairs.left()[0].to_eigen().squaredNorm() * pairs.right()[0].to_eigen().squaredNorm(), 4.0, 1e-12);
    EXPECT_NEAR(pairs.left()[3].to_eigen().norm(), 0.0, 1e-12);
    EXPECT_LT(ref::max_diff(choi_dense(pairs), dense_of(skew)), 1e-12);
    // Kraus -> Choi and Kraus -> SuperOp describe one channel.
    EXPECT_LT(ref::max_diff(dense_of(SuperOp(pairs)), dense_of(SuperOp(skew))), 1e-12);
    EXPECT_LT(ref::max_diff(dense_of(SuperOp(pair)), dense_of(SuperOp(skew))), 1e-15);
}

TEST(ChoiDecomposition, NearlyHermitianChoiUsesTheEigenDecomposition) {
    const Ops ops = amplitude_damping(0.25);
    Ops perturbed = ops;
    perturbed[0](0, 1) += 1e-7;  // left and right differ by far less than 1e-4
    const Kraus k(ops, perturbed);
    const Kraus back{Choi(k)};
    EXPECT_TRUE(back.right().empty());
    EXPECT_EQ(back.left().size(), 2u);
    // Using one list gives up the part that is not Hermitian, about 1e-7 here, so the bound lies
    // above the perturbation instead of at rounding level.
    EXPECT_LT(ref::max_diff(choi_dense(back), ref::choi(ops)), 1e-6);
}

TEST(ChoiDecomposition, RefusesNonFiniteMatrices) {
    MatrixXcd bad = MatrixXcd::Identity(2, 2);
    bad(1, 0) = std::numeric_limits<double>::quiet_NaN();
    const std::string text =
        "\nError: \t<Code Pos> Kraus Kraus::from_choi\n\t<Problem> The Choi matrix has an element that is not a "
        "finite number.\n";
    const Kraus k(bad);
    // All three routes expect the message of from_choi: a SuperOp or Chi source passes through the
    // Choi matrix on its way to Kraus, and the element is found there.
    expect_runtime_error([&] { Kraus{Choi(k)}; }, text);
    expect_runtime_error([&] { Kraus{SuperOp(k)}; }, text);
    bad(1, 0) = std::numeric_limits<double>::infinity();
    expect_runtime_error([&] { Kraus{Chi(Kraus(bad))}; }, text);
}

// ---- sizes and channels that are not n-qubit channels ---------------------------------

TEST(ChannelConversion, SizesFollowTheDimensions) {
    std::mt19937_64 rng(3);
    const Kraus three(ref::random_cptp(8, 2, rng));
    for (const MatrixXcd& m : {dense_of(Choi(three)), dense_of(SuperOp(three)), dense_of(Chi(three)), dense_of(PTM(three))}) {
        // Three qubits have dimension 8, and each of these matrices has side 8 * 8 = 64.
        EXPECT_EQ(m.rows(), 64);
        EXPECT_EQ(m.cols(), 64);
    }

    // 2 x 4 operators: d_out 2, d_in 4.
    const Ops wide = {ref::gaussian(2, 4, rng), ref::gaussian(2, 4, rng)};
    const Kraus k(wide);
    const Choi choi(k);
    const SuperOp superop(k);
    // The Choi matrix has side d_out * d_in = 8, while the superoperator maps stacked 4 x 4 inputs
    // to stacked 2 x 2 outputs and is 4 x 16.
    EXPECT_EQ(choi.row_total(), 8u);
    EXPECT_EQ(choi.col_total(), 8u);
    EXPECT_EQ(superop.row_total(), 4u);
    EXPECT_EQ(superop.col_total(), 16u);
    EXPECT_LT(ref::max_diff(dense_of(choi), ref::choi(wide)), 1e-12);
    EXPECT_LT(ref::max_diff(dense_of(superop), ref::superop(wide)), 1e-12);
    // Both dimensions are powers of two, but they differ, and the Pauli-basis forms need the same
    // qubit count on both sides.
    expect_runtime_error([&] { Chi{k}; }, kNotNQubit);
    expect_runtime_error([&] { PTM{k}; }, kNotNQubit);
    // The operator size has to be recovered from the 4 x 16 matrix as 2 x 4, the square roots of
    // its sides.
    const Kraus back(superop);
    EXPECT_EQ(back.left()[0].row_total(), 2u);
    EXPECT_EQ(back.left()[0].col_total(), 4u);
    EXPECT_LT(ref::max_diff(choi_dense(back), dense_of(choi)), 1e-12);
}

TEST(ChannelConversion, EmptyAndOneDimensionalChannels) {
    const Kraus empty;
    const Choi choi(empty);
    const SuperOp superop(empty);
    EXPECT_EQ(choi.row_total(), 0u);
    EXPECT_EQ(superop.col_total(), 0u);
    // Input dimension 0 has no qubit count.
    expect_runtime_error([&] { Chi{empty}; }, kNotNQubit);
    expect_runtime_error([&] { PTM{empty}; }, kNotNQubit);
    expect_runtime_error([&] { PTM{choi}; }, kNotNQubit);
    // Back to Kraus: one zero operator of the channel's 0 x 0 size.
    for (const Kraus& back : {Kraus(choi), Kraus(superop)}) {
        // As with the zero channel, the list is not left empty, so later code can read the first
        // operator.
        ASSERT_EQ(back.left().size(), 1u);
        EXPECT_EQ(back.left()[0].row_total(), 0u);
        EXPECT_EQ(back.left()[0].col_total(), 0u);
        EXPECT_TRUE(back.right().empty());
        EXPECT_EQ(back.get_input_dim(), 0u);
        EXPECT_EQ(back.get_output_dim(), 0u);
    }

    // Input dimension 1: no qubit, 1 x 1 Pauli basis.
    const Kraus scalar(std::vector<MatrixXcd>{MatrixXcd::Constant(1, 1, 0.6), MatrixXcd::Constant(1, 1, cd(0, 0.8))});
    // With the conjugate on one side the terms are 0.36 + 0.64 = 1, so all four matrices are the
    // number 1. Without it 0.8i would contribute -0.64 and give -0.28.
    for (const MatrixXcd& m : {dense_of(Choi(scalar)), dense_of(SuperOp(scalar)), dense_of(Chi(scalar)), dense_of(PTM(scalar))}) {
        EXPECT_LT(ref::max_diff(m, MatrixXcd::Constant(1, 1, 1.0)), 1e-15);
    }
    EXPECT_LT(ref::max_diff(choi_dense(Kraus(PTM(scalar))), MatrixXcd::Constant(1, 1, 1.0)), 1e-15);
}

// A channel of a representation the library does not know.
struct UnknownChannel : QuantumChannel {
    // The tag 9 lies outside the known 0 to 4, so each converting constructor has to refuse it.
    // The evolve override returns an empty density matrix and is not called in these tests.
    UnknownChannel() : QuantumChannel(9) {}
    DensityMatrix evolve(const State&) const override { return DensityMatrix(); }
};

TEST(ChannelConversion, Refusals) {
    const UnknownChannel unknown;
    const std::string tail =
        "\t<Requestment>Supported QuantumChannel representation are Choi, Kraus, Chi, SuperOp, PTM.\n"
        "\t<Problem> The input other is not in these.\n";
    expect_runtime_error([&] { Kraus{unknown}; }, "\nError: \t<Code Pos> Kraus Kraus::Kraus\n" + tail);
    expect_runtime_error([&] { Choi{unknown}; }, "\nError: \t<Code Pos> Choi Choi::Choi\n" + tail);
    expect_runtime_error([&] { SuperOp{unknown}; }, "\nError: \t<Code Pos> SuperOp SuperOp::SuperOp\n" + tail);
    expect_runtime_error([&] { Chi{unknown}; }, "\nError: \t<Code Pos> Chi Chi::Chi\n" + tail);
    expect_runtime_error([&] { PTM{unknown}; }, "\nError: \t<Code Pos> PTM PTM::PTM\n" + tail);

    // A from_* member converts from its own representation only.
    const Kraus x(ref::pauli(1, 1));
    Choi choi(x);
    // Kept to show that a refused call leaves the target as it was: the representation must be
    // checked before anything is written.
    const MatrixXcd before = dense_of(choi);
    expect_runtime_error([&] { choi.from_superop(x); },
                         "\nError: \t<Code Pos> Choi Choi::from_superop\n\t<Requestment>The input other should be a "
                         "SuperOp channel.\n\t<Problem> The input other is not.\n");
    EXPECT_EQ(dense_of(choi), before);
    Kraus k;
    expect_runtime_error([&] { k.from_ptm(choi); },
                         "\nError: \t<Code Pos> Kraus Kraus::from_ptm\n\t<Requestment>The input other should be a PTM "
                         "channel.\n\t<Problem> The input other is not.\n");
    // Used as intended, a from_* member takes the source's dimensions.
    SuperOp superop(Kraus(MatrixXcd::Identity(4, 4)));
    // The target held a two-qubit channel, so its 16 x 16 matrix and both dimensions have to be
    // replaced by those of the one-qubit source.
    superop.from_choi(choi);
    EXPECT_EQ(superop.get_input_dim(), 2u);
    EXPECT_TRUE(superop.is_equal_with(SuperOp(x)));
    // This is the object whose from_ptm call was refused above, and it must still be usable. Its
    // operators are compared through the Choi matrix because their phase is free.
    k.from_choi(choi);
    EXPECT_LT(ref::max_diff(choi_dense(k), before), 1e-12);
}

}  // namespace
