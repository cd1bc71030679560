// Evolution of states through channels: every representation maps random
// density matrices and state vectors to sum K rho K-dagger (pair lists to
// sum R rho L-dagger, the transpose map to rho^T), results carry their true
// size and qubit list and evolve again, and the refusals keep their texts.
#include <gtest/gtest.h>

#include <complex>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "Core/QuantumCircuit/QCircuit.h"
#include "Core/QuantumCircuit/QuantumGate/QGate.h"
#include "QuantumInformation/Chi.h"
#include "QuantumInformation/Choi.h"
#include "QuantumInformation/DensityMatrix.h"
#include "QuantumInformation/Kraus.h"
#include "QuantumInformation/PTM.h"
#include "QuantumInformation/StateVector.h"
#include "QuantumInformation/SuperOp.h"
#include "QuantumInformation/Unitary.h"
#include "support/ChannelReference.h"
#include "support/ExpectError.h"

namespace {

using namespace Kelvara3;
using namespace Kelvara3::QuantumInformation;
namespace ref = channel_reference;
using Eigen::MatrixXcd;
using cd = std::complex<double>;
using Ops = ref::Ops;

const std::string kEvolutionProductError =
    "Error.\n\t<Code Pos> MatrixInterface matrix_multply_on_left\n"
    "\t<Request> col_total() == other.row_total() \n\t<Problem>Here,col_total() != other.row_total()\n";

std::string dimension_error(const std::string& cls) {
    return "\nError: \t<Code Pos> " + cls + " " + cls + "::evolve\n\t<Requestment>The count of state's qbits should be same with " +
           cls + "'s input dim.\n\t<Problem> Here, they are different..\n";
}

std::vector<std::size_t> descending(std::size_t n) {
    std::vector<std::size_t> q;
    for (std::size_t i = n; i-- > 0;) q.push_back(i);
    return q;
}

// The five representations of one channel, by name.
struct Representations {
    Kraus kraus;
    Choi choi;
    SuperOp superop;
    Chi chi;
    PTM ptm;

    explicit Representations(const Kraus& k) : kraus(k), choi(k), superop(k), chi(k), ptm(k) {}

    void each(const std::function<void(const char*, const QuantumChannel&)>& f) const {
        f("Kraus", kraus);
        f("Choi", choi);
        f("SuperOp", superop);
        f("Chi", chi);
        f("PTM", ptm);
    }
};

void expect_density(const DensityMatrix& got, const MatrixXcd& expected, double tol) {
    EXPECT_LE(ref::max_diff(got.to_eigen(), expected), tol);
    EXPECT_EQ(got.shape(), SQUARE);
}

TEST(ChannelEvolution, EveryRepresentationGivesTheKrausSum) {
    std::mt19937_64 rng(31);
    // 4 qubits: operators of 16 x 16, where the Choi matrix is read in place in
    // runs long enough for the wide kernel.
    for (std::size_t n = 1; n <= 4; ++n) {
        const Eigen::Index d = Eigen::Index{1} << n;
        for (const Eigen::Index rank : {Eigen::Index{1}, Eigen::Index{3}}) {
            const Ops ops = ref::random_cptp(d, rank, rng);
            const Representations reps{Kraus(ops)};
            const MatrixXcd rho = ref::random_density(d, rng);
            const Eigen::VectorXcd psi = ref::random_vector(d, rng);
            const DensityMatrix rho_state(rho);
            const StateVector psi_state(psi);
            const MatrixXcd expected = ref::apply(ops, rho);
            reps.each([&](const char* name, const QuantumChannel& channel) {
                SCOPED_TRACE(testing::Message() << name << ", " << n << " qubits, rank " << rank);
                const DensityMatrix out = channel.evolve(rho_state);
                expect_density(out, expected, 1e-12);
                EXPECT_EQ(out.qubits(), descending(n));
                // The result is an ordinary state: equal to one built from its
                // data, and it evolves again.
                EXPECT_TRUE(out.is_equal_with(DensityMatrix(expected)));
                expect_density(channel.evolve(out), ref::apply(ops, expected), 1e-12);
                // A state vector evolves as its density matrix.
                expect_density(channel.evolve(psi_state), ref::apply(ops, psi * psi.adjoint()), 1e-12);
            });
            EXPECT_TRUE(rho_state.is_equal_with(DensityMatrix(rho)));  // the state is unchanged
        }
    }
}

// The Choi matrix is read in place as the superoperator's columns: the same
// sums in the same order on the vector kernels, Eigen's product against a
// plain loop on the baseline.
TEST(ChannelEvolution, ChoiEvolvesInPlaceAsThroughItsSuperoperator) {
    std::mt19937_64 rng(12);
    for (const Eigen::Index d_out : {Eigen::Index{16}, Eigen::Index{3}}) {
        SCOPED_TRACE(testing::Message() << d_out << " x 16 operators");
        const Ops ops = {ref::gaussian(d_out, 16, rng), ref::gaussian(d_out, 16, rng), ref::gaussian(d_out, 16, rng)};
        const Kraus kraus(ops);
        const MatrixXcd rho = ref::random_density(16, rng);
        const MatrixXcd through_superop = SuperOp(kraus).evolve(DensityMatrix(rho)).to_eigen();
        EXPECT_LE(ref::max_diff(Choi(kraus).evolve(DensityMatrix(rho)).to_eigen(), through_superop), 1e-14);
        EXPECT_LE(ref::max_diff(through_superop.topLeftCorner(d_out, d_out), ref::apply(ops, rho)), 1e-12);
    }
}

TEST(ChannelEvolution, PairListsAndTheTransposeMap) {
    std::mt19937_64 rng(8);
    const Ops left = {ref::gaussian(2, 2, rng), ref::gaussian(2, 2, rng)};
    const Ops right = {ref::gaussian(2, 2, rng), ref::gaussian(2, 2, rng)};
    const MatrixXcd rho = ref::random_density(2, rng);
    const Representations pairs{Kraus(left, right)};
    pairs.each([&](const char* name, const QuantumChannel& channel) {
        SCOPED_TRACE(name);
        expect_density(channel.evolve(DensityMatrix(rho)), ref::apply(left, right, rho), 1e-12);
    });

    // rho -> rho^T = sum_ab E_ab rho E_ab, not completely positive.
    Ops t_left, t_right;
    for (Eigen::Index a = 0; a < 4; ++a) {
        for (Eigen::Index b = 0; b < 4; ++b) {
            MatrixXcd unit = MatrixXcd::Zero(4, 4);
            unit(a, b) = 1.0;
            t_right.push_back(unit);
            t_left.push_back(unit.transpose());
        }
    }
    const MatrixXcd rho2 = ref::random_density(4, rng);
    const Representations transpose{Kraus(Choi(Kraus(t_left, t_right)))};  // through the decomposition
    transpose.each([&](const char* name, const QuantumChannel& channel) {
        SCOPED_TRACE(name);
        expect_density(channel.evolve(DensityMatrix(rho2)), rho2.transpose(), 1e-12);
    });
}

TEST(ChannelEvolution, SmallCases) {
    const MatrixXcd x = ref::pauli(1, 1);
    const MatrixXcd z = ref::pauli(1, 3);
    const MatrixXcd i2 = MatrixXcd::Identity(2, 2);

    const DensityMatrix identity_out = Kraus(i2).evolve(DensityMatrix());
    expect_density(identity_out, MatrixXcd(Eigen::Vector2cd(1, 0).asDiagonal()), 0.0);
    EXPECT_EQ(identity_out.qubits(), std::vector<std::size_t>{0});

    const Representations flip{Kraus(x)};
    flip.each([&](const char* name, const QuantumChannel& channel) {
        SCOPED_TRACE(name);
        expect_density(channel.evolve(StateVector()), MatrixXcd(Eigen::Vector2cd(0, 1).asDiagonal()), 1e-15);
    });

    // X rho I-dagger moves |0><0| to |1><0|.
    MatrixXcd one_zero = MatrixXcd::Zero(2, 2);
    one_zero(1, 0) = 1.0;
    expect_density(Kraus(std::vector<MatrixXcd>{i2}, std::vector<MatrixXcd>{x}).evolve(DensityMatrix()), one_zero, 0.0);

    // Lists of other lengths, as push_back leaves them: the right list is ignored.
    Kraus uneven;
    uneven.push_back(Matrix<cd>(x), Kraus::LEFT);
    uneven.push_back(Matrix<cd>(z), Kraus::LEFT);
    uneven.push_back(Matrix<cd>(i2), Kraus::RIGHT);
    const MatrixXcd plus = MatrixXcd::Constant(2, 2, 0.5);
    expect_density(uneven.evolve(StateVector(std::vector<cd>{1, 1})), x * plus * x + z * plus * z, 1e-15);

    // Only right operators: the image is zero.
    Kraus right_only;
    right_only.push_back(Matrix<cd>(x), Kraus::RIGHT);
    expect_density(right_only.evolve(DensityMatrix()), MatrixXcd::Zero(2, 2), 0.0);
}

TEST(ChannelEvolution, OutputsOfAnySize) {
    std::mt19937_64 rng(4);
    const MatrixXcd rho = ref::random_density(4, rng);
    const DensityMatrix state(rho);
    struct Case {
        const char* name;
        Eigen::Index d_out;
        std::vector<std::size_t> qubits;
    };
    const Case cases[] = {
        {"2 x 4 operators", 2, {0}},
        {"3 x 4 operators: padded to 4 x 4", 3, {1, 0}},
        {"1 x 4 operators: no qubit left", 1, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Ops ops = {ref::gaussian(c.d_out, 4, rng), ref::gaussian(c.d_out, 4, rng)};
        MatrixXcd expected = MatrixXcd::Zero(Eigen::Index{1} << c.qubits.size(), Eigen::Index{1} << c.qubits.size());
        expected.topLeftCorner(c.d_out, c.d_out) = ref::apply(ops, rho);
        const Kraus k(ops);
        for (const DensityMatrix& out : {k.evolve(state), Choi(k).evolve(state), SuperOp(k).evolve(state)}) {
            expect_density(out, expected, 1e-12);
            EXPECT_EQ(out.qubits(), c.qubits);
        }
    }
    // The partial trace as a channel gives [1] on no qubit, a density matrix of its own.
    const Kraus trace(std::vector<MatrixXcd>{MatrixXcd::Identity(1, 4).eval(), MatrixXcd::Identity(4, 4).row(1).eval(),
                                             MatrixXcd::Identity(4, 4).row(2).eval(), MatrixXcd::Identity(4, 4).row(3).eval()});
    EXPECT_TRUE(trace.evolve(state).is_equal_with(DensityMatrix(std::size_t{0})));
}

// A superoperator evolved again and again keeps what it learnt of its entries
// (whether it maps Hermitian matrices to Hermitian ones) only while they stay
// the same: every evolution equals the product with its entries as they are
// then, on Hermitian and other states, through copies and assignments.
TEST(ChannelEvolution, RepeatedSuperOpEvolutionsFollowTheEntries) {
    std::mt19937_64 rng(45);
    struct Case {
        const char* name;
        Eigen::Index d_out;
        Eigen::Index d_in;
        bool pairs;
        bool one_list;  // known Hermitian-preserving from its conversion
    };
    const Case cases[] = {
        {"3 qubits", 8, 8, false, false},
        {"4 qubits", 16, 16, false, false},
        {"4 qubits, one list", 16, 16, false, true},
        {"12 x 16 operators, padded", 12, 16, false, false},
        {"pair lists: not Hermitian-preserving", 16, 16, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Ops left = {ref::gaussian(c.d_out, c.d_in, rng), ref::gaussian(c.d_out, c.d_in, rng)};
        const Ops right = c.pairs ? Ops{ref::gaussian(c.d_out, c.d_in, rng), ref::gaussian(c.d_out, c.d_in, rng)} : left;
        SuperOp superop = c.one_list ? SuperOp(Kraus(left)) : SuperOp(Kraus(left, right));
        const MatrixXcd rho = ref::random_density(c.d_in, rng);
        // Exactly Hermitian: x + conj(y) and y + conj(x) are conjugates bit for bit.
        const MatrixXcd hermitian = (rho + rho.adjoint()) / 2.0;
        // A valid state all the same: its eigenvalues move by about 1e-6.
        MatrixXcd other = hermitian;
        other.diagonal().array() += cd(0, 1e-6);
        other(0, 1) += 1e-9;
        const Eigen::Index side = Eigen::Index{1} << (c.d_out > 8 ? 4 : 3);
        // The image as the product of the matrix as it is now.
        const auto expected = [&](const MatrixXcd& rho) {
            const Eigen::VectorXcd image = superop.to_eigen() * rho.reshaped();
            MatrixXcd padded = MatrixXcd::Zero(side, side);
            padded.topLeftCorner(c.d_out, c.d_out) = image.reshaped(c.d_out, c.d_out);
            return padded;
        };
        // The same bits at every evolution, whatever the channel keeps.
        const auto check = [&](const SuperOp& channel, const MatrixXcd& rho) {
            const MatrixXcd first = channel.evolve(DensityMatrix(rho)).to_eigen();
            EXPECT_LE(ref::max_diff(first, expected(rho)), 1e-12);
            for (int round = 1; round < 3; ++round) EXPECT_EQ(channel.evolve(DensityMatrix(rho)).to_eigen(), first) << round;
            return first;
        };
        const MatrixXcd image = check(superop, hermitian);
        EXPECT_LE(ref::max_diff(image.topLeftCorner(c.d_out, c.d_out), ref::apply(left, right, hermitian)), 1e-12);
        // A Hermitian-preserving map's image of a Hermitian state is exactly Hermitian.
        if (!c.pairs) {
            EXPECT_EQ(image, image.adjoint().eval());
        }
        check(superop, other);

        // One entry changed breaks the symmetry; its partner changed too
        // restores it.
        const SuperOp before = superop;
        const std::size_t row = 1 + static_cast<std::size_t>(c.d_out) * 2;  // (1, 2)
        const std::size_t col = 3 + static_cast<std::size_t>(c.d_in) * 5;   // (3, 5)
        const cd changed = superop.at(row, col) + cd(0.5, 0.25);
        superop.set(row, col, changed);
        check(superop, hermitian);
        superop.set(2 + static_cast<std::size_t>(c.d_out), 5 + static_cast<std::size_t>(c.d_in) * 3, std::conj(changed));
        check(superop, hermitian);
        superop.update_by_scalar_multply(cd(0, 1));  // i S maps Hermitian matrices to anti-Hermitian ones
        check(superop, hermitian);

        // A copy keeps the entries it was made from; assignment takes the others'.
        EXPECT_LE(ref::max_diff(before.evolve(DensityMatrix(hermitian)).to_eigen().topLeftCorner(c.d_out, c.d_out),
                                ref::apply(left, right, hermitian)),
                  1e-12);
        superop = before;
        check(superop, hermitian);
        SuperOp moved = std::move(superop);
        superop = moved;
        check(superop, hermitian);
    }
}

// The sum over one Kraus list maps Hermitian matrices to Hermitian ones;
// its superoperator does so exactly, on every vector level (the AVX2
// product's partner sums can differ in the last bit), so that from 3 qubits
// on its images of Hermitian states are exactly Hermitian.
TEST(ChannelEvolution, SuperOpOfOneKrausListPreservesHermitianMatricesExactly) {
    std::mt19937_64 rng(7);
    for (const auto& [d_out, d_in] : {std::pair<Eigen::Index, Eigen::Index>{16, 16}, {8, 16}, {4, 4}, {2, 8}}) {
        SCOPED_TRACE(testing::Message() << d_out << " x " << d_in << " operators");
        Ops ops;
        for (int k = 0; k < 4; ++k) ops.push_back(ref::gaussian(d_out, d_in, rng));
        const SuperOp superop{Kraus(ops)};
        const MatrixXcd s = superop.to_eigen();
        EXPECT_LE(ref::max_diff(s, ref::superop(ops)), 1e-12);
        for (Eigen::Index col = 0; col < d_in * d_in; ++col) {
            const Eigen::Index partner = col / d_in + d_in * (col % d_in);
            for (Eigen::Index row = 0; row < d_out * d_out; ++row) {
                ASSERT_EQ(s(row, col), std::conj(s(row / d_out + d_out * (row % d_out), partner)))
                    << "row " << row << ", column " << col;
            }
        }
        // From 3 qubits in and out, where the superoperator keeps its rows.
        if (d_out >= 8) {
            const MatrixXcd rho = ref::random_density(d_in, rng);
            const MatrixXcd image = superop.evolve(DensityMatrix(MatrixXcd((rho + rho.adjoint()) / 2.0))).to_eigen();
            EXPECT_EQ(image, image.adjoint().eval());
        }
    }
}

TEST(ChannelEvolution, Refusals) {
    const Representations one_qubit{Kraus(ref::pauli(1, 1))};
    const DensityMatrix two_qubits(std::size_t{2});
    one_qubit.each([&](const char* name, const QuantumChannel& channel) {
        expect_runtime_error([&] { channel.evolve(two_qubits); }, dimension_error(name));
        expect_runtime_error([&] { channel.evolve(StateVector(std::size_t{2})); }, dimension_error(name));
    });

    // A unitary carries no qubit list and no density matrix.
    QCircuit circuit;
    circuit << QGate(GateType::H, {0}, {});
    const Unitary unitary(circuit);
    expect_runtime_error([&] { one_qubit.choi.evolve(unitary); }, dimension_error("Choi"));
    const Representations scalar{Kraus(MatrixXcd::Identity(1, 1))};
    scalar.each([&](const char* name, const QuantumChannel& channel) {
        SCOPED_TRACE(name);
        expect_runtime_error([&] { channel.evolve(unitary); }, kEvolutionProductError);
    });
    // The empty channel has input dimension 0.
    expect_runtime_error([&] { Kraus().evolve(DensityMatrix()); }, dimension_error("Kraus"));
}

}  // namespace
