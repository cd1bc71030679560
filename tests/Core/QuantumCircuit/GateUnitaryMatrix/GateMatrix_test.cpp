// Gate matrices: the constant table and builders, the bare and expanded
// unitaries of gates, and their error reports. References come from
// support/GateReference.h (exponentials of Pauli generators, embeddings by
// basis enumeration), never from the library's own matrix code.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "Core/QuantumCircuit/GateUnitaryMatrix/GateUnitary.h"
#include "Core/QuantumCircuit/GateUnitaryMatrix/GateUnitaryMatrix.h"
#include "Core/QuantumCircuit/GateUnitaryMatrix/GateUnitaryMatrixUtils.h"
#include "Core/QuantumCircuit/GateUnitaryMatrix/SingletonPermutation.h"
#include "Core/QuantumCircuit/QuantumGate/QGate.h"
#include "support/GateReference.h"
#include "support/GateTextbook.h"

namespace {

using namespace gate_reference;
using Kelvara3::GateType;
using Kelvara3::GateUnitaryMatrix;
using Kelvara3::GateUnitaryMatrixUtils;
using Kelvara3::QGate;

// Allowance for rounding between two separate computations of a matrix. Where the entries should
// agree exactly, the tests pass 0 or use EXPECT_EQ instead.
constexpr double kTol = 1e-12;

// Runs f, expecting the error report: one stderr line and a runtime_error
// carrying the message alone.
void expect_report(const std::function<void()>& f, const std::string& message,
                   const std::string& line) {
    // Capture has to begin before f runs. GoogleTest allows one stderr capture at a time, so both
    // the normal path and the handler below end it by fetching the text.
    testing::internal::CaptureStderr();
    try {
        f();
        (void)testing::internal::GetCapturedStderr();
        ADD_FAILURE() << "no exception; expected " << message;
    } catch (const std::runtime_error& e) {
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(std::string(e.what()), message);
        // The whole captured text is compared, so a second line or a missing newline fails as
        // well. The line carries the source location, while what() must hold the message without
        // it.
        EXPECT_EQ(err, line + "\n");
    }
}

// ---------------------------------------------------------------------------
// Constant table and builders

TEST(GateMatrixBuilders, ConstantsMatchTextbookForms) {
    // The actual and expected matrices are stored as dynamic-size MatrixXcd, which lets 2 x 2, 4 x
    // 4 and 8 x 8 constants share one table. Note that P00 is expected as diag(1, 1, 1, 0), the
    // complement of P11, not a projector onto the first index.
    const MatrixXcd Xm = pauli('X');
    const struct {
        const char* name;
        MatrixXcd actual;
        MatrixXcd expected;
    } cases[] = {
        {"P0", GateUnitaryMatrix::P0(), diag({1, 0})},
        {"P1", GateUnitaryMatrix::P1(), diag({0, 1})},
        {"P00", GateUnitaryMatrix::P00(), diag({1, 1, 1, 0})},
        {"P11", GateUnitaryMatrix::P11(), diag({0, 0, 0, 1})},
        {"I", GateUnitaryMatrix::I(), pauli('I')},
        {"X", GateUnitaryMatrix::X(), Xm},
        {"Y", GateUnitaryMatrix::Y(), pauli('Y')},
        {"Z", GateUnitaryMatrix::Z(), pauli('Z')},
        {"X1", GateUnitaryMatrix::X1(), rotation(Xm, kPi / 2)},
        {"Y1", GateUnitaryMatrix::Y1(), rotation(pauli('Y'), kPi / 2)},
        {"Z1", GateUnitaryMatrix::Z1(), rotation(pauli('Z'), kPi / 2)},
        {"H", GateUnitaryMatrix::H(), (Xm + pauli('Z')) / std::sqrt(2.0)},
        {"T", GateUnitaryMatrix::T(), phase(kPi / 4)},
        {"T_DAGGER", GateUnitaryMatrix::T_DAGGER(), phase(-kPi / 4)},
        {"S", GateUnitaryMatrix::S(), phase(kPi / 2)},
        {"S_DAGGER", GateUnitaryMatrix::S_DAGGER(), phase(-kPi / 2)},
        {"CZ", GateUnitaryMatrix::CZ(), controlled_high(pauli('Z'))},
        {"CNOT", GateUnitaryMatrix::CNOT(), controlled_high(Xm)},
        {"SWAP", GateUnitaryMatrix::SWAP(), textbook(GateType::SWAP, {})},
        {"ISWAP", GateUnitaryMatrix::ISWAP(), textbook(GateType::ISWAP, {})},
        {"SQISWAP", GateUnitaryMatrix::SQISWAP(), textbook(GateType::SQISWAP, {})},
        {"TOFFOLI", GateUnitaryMatrix::TOFFOLI(), embed(Xm, {0}, {1, 2})},
    };
    for (const auto& c : cases) {
        EXPECT_TRUE(matrices_near(c.actual, c.expected, kTol)) << c.name;
    }
}

TEST(GateMatrixBuilders, ConstantsHoldTheExactDoubles) {
    // This value and the 0.7071067811865475 used for T are neighbouring doubles. They are compared
    // exactly, because a tolerance such as kTol could not tell one from the other.
    const double r = 0.7071067811865476;
    EXPECT_EQ(GateUnitaryMatrix::T()(1, 1), cd(r, 0.7071067811865475));
    EXPECT_EQ(GateUnitaryMatrix::T_DAGGER()(1, 1), cd(r, -0.7071067811865475));
    EXPECT_EQ(GateUnitaryMatrix::H()(1, 1), cd(-r, 0));
    EXPECT_EQ(GateUnitaryMatrix::X1()(0, 1), cd(0, -r));
    EXPECT_EQ(GateUnitaryMatrix::Z1()(0, 0), cd(r, -r));
    EXPECT_EQ(GateUnitaryMatrix::SQISWAP()(1, 2), cd(0, r));
    EXPECT_EQ(GateUnitaryMatrix::TOFFOLI().rows(), 8);
    // Addresses are compared, not values: repeated calls must return the same table, and H() must
    // refer to the entry inside it, not to a copy.
    EXPECT_EQ(&get_const_unitary_data(), &get_const_unitary_data());
    EXPECT_EQ(&GateUnitaryMatrix::H(), &get_const_unitary_data().H);
}

TEST(GateMatrixBuilders, ParametrisedBuildersMatchExponentials) {
    std::mt19937_64 rng(20240611);
    const MatrixXcd X = pauli('X'), Y = pauli('Y'), Z = pauli('Z');
    // The first set holds zero angles, where the rotations reduce to the identity; the random sets
    // follow. The generator has a fixed seed, and SCOPED_TRACE prints the angles of a failing set.
    std::vector<std::vector<double>> angle_sets = {{0, 0, 0, 0}};
    for (int i = 0; i < 50; ++i) {
        angle_sets.push_back(random_angles(rng, 4));
    }
    for (const auto& a : angle_sets) {
        const double t = a[0];
        SCOPED_TRACE(testing::Message() << "angles " << a[0] << " " << a[1] << " " << a[2] << " " << a[3]);
        EXPECT_TRUE(matrices_near(GateUnitaryMatrix::P(t), phase(t), kTol));
        EXPECT_TRUE(matrices_near(GateUnitaryMatrix::U1(t), phase(t), kTol));
        EXPECT_TRUE(matrices_near(GateUnitaryMatrix::RX(t), rotation(X, t), kTol));
        EXPECT_TRUE(matrices_near(GateUnitaryMatrix::RY(t), rotation(Y, t), kTol));
        EXPECT_TRUE(matrices_near(GateUnitaryMatrix::RZ(t), rotation(Z, t), kTol));
        // The rotation axis lies in the XY plane at angle a[1] from X. At a[1] = 0 this is RX(t),
        // and at pi / 2 it is RY(t).
        EXPECT_TRUE(matrices_near(GateUnitaryMatrix::RPHI(t, a[1]),
                                  rotation(std::cos(a[1]) * X + std::sin(a[1]) * Y, t), kTol));
        EXPECT_TRUE(matrices_near(GateUnitaryMatrix::U2(a[1], a[2]), u3(kPi / 2, a[1], a[2]), kTol));
        EXPECT_TRUE(matrices_near(GateUnitaryMatrix::U3(t, a[1], a[2]), u3(t, a[1], a[2]), kTol));
        EXPECT_TRUE(matrices_near(GateUnitaryMatrix::U4(a[0], a[1], a[2], a[3]),
                                  u4(a[0], a[1], a[2], a[3]), kTol));
        EXPECT_TRUE(matrices_near(GateUnitaryMatrix::RXX(t), rotation(kron(X, X), t), kTol));
        EXPECT_TRUE(matrices_near(GateUnitaryMatrix::RYY(t), rotation(kron(Y, Y), t), kTol));
        EXPECT_TRUE(matrices_near(GateUnitaryMatrix::RZZ(t), rotation(kron(Z, Z), t), kTol));
        // In a Kronecker product the right factor acts on the low bit, so Z belongs to position 0
        // and X to position 1. Swapping the factors would describe the gate with its targets
        // exchanged.
        EXPECT_TRUE(matrices_near(GateUnitaryMatrix::RZX(t), rotation(kron(X, Z), t), kTol));
        EXPECT_TRUE(matrices_near(GateUnitaryMatrix::CP(t), controlled_high(phase(t)), kTol));
        EXPECT_TRUE(matrices_near(GateUnitaryMatrix::CU(a[0], a[1], a[2], a[3]),
                                  controlled_high(u4(a[0], a[1], a[2], a[3])), kTol));
    }
    // U2 is U3 at exactly this half pi, entry for entry.
    EXPECT_EQ(GateUnitaryMatrix::U2(0.3, -1.1), GateUnitaryMatrix::U3(1.5707963267948966, 0.3, -1.1));
}

TEST(GateMatrixBuilders, ControlHelpersPlaceTheControlOnEitherBit) {
    std::mt19937_64 rng(7);
    // A random unitary is used because a symmetric choice such as Z gives the same matrix with the
    // control on either bit and would hide a mix-up of the two helpers.
    const Eigen::Matrix2cd u = random_unitary(rng, 2);
    // Position 1 control (u on position 0), and position 0 control (u on position 1).
    EXPECT_TRUE(matrices_near(GateUnitaryMatrixUtils::get_controlled_unitary(u), embed(u, {0}, {1}), kTol));
    // With u = X this form would exchange indices 1 and 3, where bit 0 is set, while the helper
    // above would exchange 2 and 3.
    EXPECT_TRUE(matrices_near(GateUnitaryMatrixUtils::get_inverse_controlled_unitary(u), embed(u, {1}, {0}), kTol));
}

TEST(GateMatrixBuilders, PermutationTableHoldsTheBitMaps) {
    const auto& t = Kelvara3::SingletonPermutation::get_instance();
    EXPECT_EQ(&t, &Kelvara3::SingletonPermutation::get_instance());
    auto bit = [](int k, int b) { return (k >> b) & 1; };
    for (int k = 0; k < 4; ++k) {
        // Exchanges the two bits: k = 1 (01) maps to 2 (10) and back, while 0 and 3 stay in place.
        EXPECT_EQ(t.swap_01_two[k], bit(k, 0) * 2 + bit(k, 1)) << k;
    }
    for (int k = 0; k < 8; ++k) {
        // Bit 2 keeps its weight of 4 and the lower two trade places, so k = 5 (101) maps to 6
        // (110).
        EXPECT_EQ(t.swap_01_three[k], bit(k, 0) * 2 + bit(k, 1) + bit(k, 2) * 4) << k;
        EXPECT_EQ(t.swap_12_three[k], bit(k, 0) + bit(k, 2) * 2 + bit(k, 1) * 4) << k;
        // A cyclic shift of three bits to the left: k = 6 (110) gives 12 % 8 + 1 = 5 (101), the
        // top bit wrapping round to bit 0.
        EXPECT_EQ(t.rotate_up_three[k], (k * 2) % 8 + k / 4) << k;
        // The shift the other way, which undoes the one above: k = 5 (101) gives 2 + 4 = 6 (110).
        EXPECT_EQ(t.rotate_down_three[k], k / 2 + 4 * (k % 2)) << k;
        EXPECT_EQ(t.swap_02_three[k], bit(k, 2) + bit(k, 1) * 2 + bit(k, 0) * 4) << k;
    }
}

TEST(GateMatrixBuilders, BinarySeriesFillsTheZeroPlaces) {
    // The ones stay fixed and the zeros take both values, so z zeros give 2^z strings. Here the
    // first and last places vary, and the results are expected in ascending binary order.
    EXPECT_EQ(generateBinarySeries("0110"),
              (std::vector<std::string>{"0110", "0111", "1110", "1111"}));
    EXPECT_EQ(generateBinarySeries("11"), (std::vector<std::string>{"11"}));
    EXPECT_EQ(generateBinarySeries("00").size(), 4u);
    EXPECT_EQ(generateBinarySeries(""), (std::vector<std::string>{""}));
}

// ---------------------------------------------------------------------------
// Gate unitaries

TEST(GateUnitaries, BareMatricesMatchTextbookFormsAndAreUnitary) {
    std::mt19937_64 rng(99);
    for (const auto& info : matrix_kinds()) {
        for (int trial = 0; trial < 20; ++trial) {
            const std::vector<double> p = random_angles(rng, info.params);
            std::vector<std::size_t> targets(info.targets);
            for (std::size_t i = 0; i < targets.size(); ++i) {
                targets[i] = 5 - i;  // descending: the bare form ignores the order
            }
            // Qubit 9 is a control, yet the expected matrix has no extra dimension for it: the
            // bare form leaves out controls as well as target order.
            const QGate g(info.kind, targets, {9}, p);
            const MatrixXcd expected = textbook(info.kind, p);
            SCOPED_TRACE(g.name());
            EXPECT_TRUE(matrices_near(g.matrix(false), expected, kTol));
            EXPECT_TRUE(matrices_near(g.matrix_not_expanded(), expected, kTol));
            // The same matrix is requested through two gate methods and the free function, so a
            // change to one route alone shows up here.
            EXPECT_TRUE(matrices_near(Kelvara3::get_unitary_matrix(info.kind, p), expected, kTol));
            // Setting the dagger mark must not change the bare matrix. Callers that need the
            // adjoint get it from the expanded form.
            EXPECT_TRUE(matrices_near(g.dagger().matrix(false), expected, kTol));
            // A projector such as diag(1, 0) loses part of the state, so the unitarity check does
            // not apply to it.
            if (!is_projector(info.kind)) {
                EXPECT_TRUE(is_unitary(g.matrix(false)));
            }
        }
    }
}

TEST(GateUnitaries, ExpandedMatricesMatchIndependentEmbeddings) {
    std::mt19937_64 rng(4242);
    std::vector<KindInfo> kinds = matrix_kinds();
    // ORACLE takes its matrix from the gate and not from angles, so it is added by hand for one,
    // two and three targets.
    kinds.push_back({GateType::ORACLE, 1, 0});
    kinds.push_back({GateType::ORACLE, 2, 0});
    kinds.push_back({GateType::ORACLE, 3, 0});
    std::uniform_int_distribution<int> n_controls(0, 3);
    std::bernoulli_distribution coin(0.5);
    for (const auto& info : kinds) {
        for (int trial = 0; trial < 24; ++trial) {
            std::vector<std::size_t> pool = {0, 1, 2, 3, 4, 5, 6};
            // Targets and then controls are cut from one shuffled list, so they cannot overlap and
            // come in no particular order. At most 3 + 3 of the 7 qubits are used, which keeps the
            // matrices at 64 x 64 or below.
            std::shuffle(pool.begin(), pool.end(), rng);
            const std::vector<std::size_t> targets(pool.begin(), pool.begin() + static_cast<long>(info.targets));
            const auto nc = static_cast<std::size_t>(n_controls(rng));
            const std::vector<std::size_t> controls(pool.begin() + static_cast<long>(info.targets),
                                                    pool.begin() + static_cast<long>(info.targets + nc));
            QGate g = info.kind == GateType::ORACLE
                          ? QGate(random_unitary(rng, Eigen::Index{1} << info.targets), targets)
                          : QGate(info.kind, targets, random_angles(rng, info.params));
            g.control_in_place(controls);
            // Controls and dagger are both in place before matrix(true) is called, so the
            // comparison covers their combination and not just each by itself.
            g.set_dagger(coin(rng));
            SCOPED_TRACE(testing::Message() << g.name() << " trial " << trial << " dagger " << g.is_dagger());
            const MatrixXcd m = g.matrix(true);
            EXPECT_TRUE(matrices_near(m, reference_full(g), kTol));
            if (!is_projector(info.kind)) {
                EXPECT_TRUE(is_unitary(m));
            }
        }
    }
}

// Column-major element offsets of the nonzero entries.
std::vector<Eigen::Index> nonzero_elements(const MatrixXcd& m) {
    std::vector<Eigen::Index> out;
    for (Eigen::Index i = 0; i < m.size(); ++i) {
        // The matrices passed in hold zeros and ones, so 0.5 separates the two clearly. Offset i
        // stands for column * rows + row.
        if (std::abs(m(i)) > 0.5) {
            out.push_back(i);
        }
    }
    return out;
}

TEST(GateUnitaries, CnotLayoutFollowsTheControlQubit) {
    const QGate high(GateType::CNOT, {3, 1}, {});
    const QGate low(GateType::CNOT, {1, 3}, {});
    // Qubits 1 and 3 become bits 0 and 1. With control 3 on bit 1, columns 2 and 3 trade rows: 2 *
    // 4 + 3 = 11 and 3 * 4 + 2 = 14.
    EXPECT_EQ(nonzero_elements(high.matrix(true)), (std::vector<Eigen::Index>{0, 5, 11, 14}));
    // Now the control is bit 0, so indices 1 and 3 trade places: 1 * 4 + 3 = 7 and 3 * 4 + 1 = 13,
    // while column 2 keeps its diagonal entry at 10.
    EXPECT_EQ(nonzero_elements(low.matrix(true)), (std::vector<Eigen::Index>{0, 7, 10, 13}));
    EXPECT_EQ(high.matrix(false), MatrixXcd(GateUnitaryMatrix::CNOT()));
    EXPECT_EQ(low.matrix(false), MatrixXcd(GateUnitaryMatrix::CNOT()));
}

TEST(GateUnitaries, WorkedExamples) {
    // X on qubit 2 controlled by qubit 0: qubit 0 is bit 0.
    const QGate cx(GateType::X, {2}, {0}, {});
    MatrixXcd expected = MatrixXcd::Identity(4, 4);
    // The control bit is set in indices 1 (01) and 3 (11), so X exchanges these two and leaves 0
    // and 2 alone.
    expected(1, 1) = expected(3, 3) = 0;
    expected(1, 3) = expected(3, 1) = 1;
    EXPECT_EQ(cx.matrix(true), expected);
    EXPECT_EQ(cx.matrix(false), MatrixXcd(pauli('X')));

    const QGate sdg = QGate(GateType::S, {0}, {}).dagger();
    // The bare form still shows S with entry i; the expanded form on the next line applies the
    // dagger and gives -i.
    EXPECT_TRUE(matrices_near(sdg.matrix(false), diag({1, cd(0, 1)}), 0));
    EXPECT_TRUE(matrices_near(sdg.matrix(true), diag({1, cd(0, -1)}), 0));

    // RZX on {4, 2}: Z on qubit 4, which is bit 1.
    const double th = 0.8;
    const MatrixXcd rzx = QGate(GateType::RZX, {4, 2}, {th}).matrix(true);
    const double c = std::cos(th / 2), s = std::sin(th / 2);
    MatrixXcd rzx_expected = diag({c, c, c, c});
    // The generator is Z on bit 1 times X on bit 0. For indices 0 and 1 Z is +1, giving -i sin(th
    // / 2); for 2 and 3 it is -1, which flips the sign.
    rzx_expected(0, 1) = rzx_expected(1, 0) = cd(0, -s);
    rzx_expected(2, 3) = rzx_expected(3, 2) = cd(0, s);
    EXPECT_TRUE(matrices_near(rzx, rzx_expected, kTol));

    // CU: U4 on the indices where the control (first target) is 1.
    const std::vector<double> a = {0.1, 0.2, 0.3, 0.4};
    const MatrixXcd cu01 = QGate(GateType::CU, {0, 1}, a).matrix(true);
    const MatrixXcd u = u4(a[0], a[1], a[2], a[3]);
    EXPECT_TRUE(matrices_near(cu01, embed(u, {1}, {0}), kTol));
    // Indices 0 and 2 have the control bit clear, so their diagonal entries must be exactly 1,
    // without rounding error from the angles.
    EXPECT_EQ(cu01(0, 0), cd(1));
    EXPECT_EQ(cu01(2, 2), cd(1));
    // With the targets reversed the control is bit 1. The indices where it is set, 2 and 3, are
    // adjacent, so u appears as one solid block in the corner.
    EXPECT_TRUE(matrices_near(QGate(GateType::CU, {1, 0}, a).matrix(true).bottomRightCorner(2, 2), u, kTol));

    // Controls take their place among the sorted qubits: qubit 2 is bit 0.
    const MatrixXcd z_on_2 = QGate(GateType::Z, {2}, {5}, {}).matrix(true);
    EXPECT_EQ(z_on_2, diag({1, 1, 1, -1}));
}

TEST(GateUnitaries, ToffoliFlipsItsThirdTarget) {
    const MatrixXcd X = pauli('X');
    // The flipped pair follows the third target. Here it is bit 2, so indices 3 (011) and 7 (111)
    // are exchanged; with targets {2, 1, 0} it is bit 0 and the pair is 6 and 7.
    EXPECT_TRUE(matrices_near(QGate(GateType::TOFFOLI, {0, 1, 2}, {}).matrix(true), embed(X, {2}, {0, 1}), 0));
    EXPECT_TRUE(matrices_near(QGate(GateType::TOFFOLI, {2, 1, 0}, {}).matrix(true), embed(X, {0}, {1, 2}), 0));
    // Sorted, qubits 0, 2 and 4 become bits 0, 1 and 2. The target is the middle bit, so indices 5
    // (101) and 7 (111) are exchanged.
    EXPECT_TRUE(matrices_near(QGate(GateType::TOFFOLI, {4, 0, 2}, {}).matrix(true), embed(X, {2}, {0, 4}), 0));
    // The bare form stays the constant whatever the order.
    EXPECT_EQ(QGate(GateType::TOFFOLI, {0, 1, 2}, {}).matrix(false), GateUnitaryMatrix::TOFFOLI());
}

TEST(GateUnitaries, OracleMatrixIsReadOverSortedQubits) {
    std::mt19937_64 rng(3);
    // A random matrix changes when its two index bits are exchanged, so equality for both {3, 1}
    // and {1, 3} shows that the order of the list does not permute the matrix.
    const MatrixXcd m = random_unitary(rng, 4);
    EXPECT_EQ(QGate(m, {3, 1}).matrix(true), m);
    EXPECT_EQ(QGate(m, {1, 3}).matrix(true), m);
    EXPECT_EQ(QGate(m, {3, 1}).matrix(false), m);
    EXPECT_TRUE(matrices_near(QGate(m, {3, 1}).dagger().matrix(true), m.adjoint(), 0));
}

TEST(GateUnitaries, KindsWithoutMatrixReport) {
    // MS gets past the gate's own kind check and is refused by the matrix lookup. The bare and
    // expanded forms use different lookup functions, so the expected locations differ although the
    // message is the same.
    const QGate ms(GateType::MS, {0, 1}, {0.5});
    expect_report([&] { (void)ms.matrix(false); }, "invalid gate type : 28",
                  "GateUnitaryMatrix.cpp 462 get_unitary_matrix invalid gate type : 28");
    expect_report([&] { (void)ms.matrix(true); }, "invalid gate type : 28",
                  "GateUnitaryMatrix.cpp 378 get_unitary_matrix_order invalid gate type : 28");
    // These kinds are refused earlier, inside the gate itself, so the message names no kind
    // number.
    for (GateType kind : {GateType::BARRIER, GateType::GATE_NOP, GateType::GATE_UNDEFINED, GateType::MEASURE}) {
        const QGate g(kind, {0}, {});
        SCOPED_TRACE(g.name());
        expect_report([&] { (void)g.matrix(false); }, "QGate::matrix() error gate identifier.",
                      "QGate.cpp 179 matrix_not_expanded QGate::matrix() error gate identifier.");
        expect_report([&] { (void)g.matrix(true); }, "QGate::matrix() error gate identifier.",
                      "QGate.cpp 244 matrix_expanded QGate::matrix() error gate identifier.");
    }
    expect_report([] { (void)Kelvara3::get_unitary_matrix(GateType::GATE_UNDEFINED, {}); },
                  "invalid gate type : -1",
                  "GateUnitaryMatrix.cpp 462 get_unitary_matrix invalid gate type : -1");
    // The lookup receives a kind and parameters but no matrix, so it has nothing to return for
    // ORACLE, even though an ORACLE gate does have a matrix.
    expect_report([] { (void)Kelvara3::get_unitary_matrix(GateType::ORACLE, {}); },
                  "invalid gate type : 36",
                  "GateUnitaryMatrix.cpp 462 get_unitary_matrix invalid gate type : 36");
    expect_report([] { (void)Kelvara3::get_unitary_matrix(static_cast<GateType>(12), {}); },
                  "invalid gate type : 12",
                  "GateUnitaryMatrix.cpp 462 get_unitary_matrix invalid gate type : 12");
    expect_report([] { (void)GateUnitaryMatrixUtils::get_multi_controlled_unitary(MatrixXcd::Zero(4, 2), {}, {0, 1}); },
                  "matrix U not square",
                  "GateUnitaryMatrixUtils.cpp 71 get_multi_controlled_unitary matrix U not square");
}

TEST(GateUnitaries, MalformedGatesThrowInsteadOfReadingPastTheirLists) {
    // Each kind with one parameter too few, in both forms.
    for (const auto& info : matrix_kinds()) {
        // Kinds without parameters cannot be given one too few, and params - 1 would wrap round
        // for an unsigned zero.
        if (info.params == 0) {
            continue;
        }
        // One value short of the need: a CU, which takes four angles, gets three.
        const QGate g(info.kind, {1, 0}, std::vector<double>(info.params - 1, 0.25));
        SCOPED_TRACE(g.name());
        EXPECT_THROW((void)g.matrix(false), std::runtime_error);
        EXPECT_THROW((void)g.matrix(true), std::runtime_error);
        // Calling the lookup directly with an empty list checks that it guards its own reads and
        // does not depend on the gate to do so.
        EXPECT_THROW((void)Kelvara3::get_unitary_matrix(info.kind, {}), std::runtime_error);
    }
    // The gates are built outside the EXPECT_THROW, so construction has to accept these lists; the
    // refusal is expected later, when the expanded matrix is requested.
    const struct {
        const char* why;
        QGate gate;
    } bad[] = {
        {"CNOT with one target", QGate(GateType::CNOT, {0}, {})},
        {"RZX with one target", QGate(GateType::RZX, {0}, {0.3})},
        {"CU with one target", QGate(GateType::CU, {0}, {0.1, 0.2, 0.3, 0.4})},
        {"TOFFOLI with two targets", QGate(GateType::TOFFOLI, {0, 1}, {})},
        {"H with two targets", QGate(GateType::H, {0, 1}, {})},
        {"H without targets", QGate(GateType::H, {}, {})},
        {"SWAP with one target", QGate(GateType::SWAP, {2}, {})},
        {"control that is also the target", QGate(GateType::X, {1}, {1}, {})},
        {"target listed twice", QGate(GateType::CZ, {2, 2}, {})},
    };
    for (const auto& b : bad) {
        EXPECT_THROW((void)b.gate.matrix(true), std::runtime_error) << b.why;
    }
    // The bare form reads nothing from the target list.
    EXPECT_EQ(QGate(GateType::CNOT, {0}, {}).matrix(false), MatrixXcd(GateUnitaryMatrix::CNOT()));
}

}  // namespace
