// Gate power: one-qubit gates raised to real exponents as "U4" gates, checked
// against the principal fractional power from the matrix logarithm, against
// integer powers, and against closed forms for the involutions.
#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include <Eigen/Eigenvalues>

#include "Core/QuantumCircuit/QuantumGate/QGate.h"
#include "support/GateReference.h"

namespace {

using namespace gate_reference;
using Kelvara3::GateType;
using Kelvara3::QGate;

// Used where the expected matrix is a closed form or a plain product. Comparisons with
// fractional_power allow 1e-11 instead, because that reference carries rounding of its own.
constexpr double kPowerTol = 1e-12;

// The matrix the gate applies to its target: the bare matrix, adjoint when daggered.
MatrixXcd acting(const QGate& g) {
    const MatrixXcd m = g.matrix(false);
    return g.is_dagger() ? MatrixXcd(m.adjoint()) : m;
}

// An eigenvalue at -1 has the angle +pi or -pi, and rounding alone can pick the side. The choice
// changes the result: (-1)^0.5 is i from +pi but -i from -pi. Callers therefore skip such matrices
// before they compare fractional powers.
bool eigenvalue_near_minus_one(const MatrixXcd& m) {
    // The second argument turns off the eigenvectors, since just the eigenvalues are read here.
    const Eigen::ComplexEigenSolver<MatrixXcd> es(m, false);
    for (Eigen::Index i = 0; i < es.eigenvalues().size(); ++i) {
        if (std::abs(es.eigenvalues()(i) + 1.0) < 1e-6) {
            return true;
        }
    }
    return false;
}

TEST(GatePower, MatchesPrincipalFractionalPower) {
    std::mt19937_64 rng(1234);
    std::uniform_real_distribution<double> angle(-2 * kPi, 2 * kPi);
    std::uniform_real_distribution<double> exponent(-2.5, 2.5);
    std::bernoulli_distribution coin(0.5);
    const struct {
        GateType kind;
        std::size_t params;
    } kinds[] = {{GateType::X1, 0}, {GateType::Y1, 0}, {GateType::Z1, 0}, {GateType::T, 0},
                 {GateType::S, 0},  {GateType::I, 0},  {GateType::P, 1},  {GateType::RX, 1},
                 {GateType::RY, 1}, {GateType::RZ, 1}, {GateType::RPHI, 2}, {GateType::U1, 1},
                 {GateType::U2, 2}, {GateType::U3, 3}, {GateType::U4, 4}};
    int compared = 0;
    for (const auto& k : kinds) {
        for (int trial = 0; trial < 30; ++trial) {
            std::vector<double> p(k.params);
            for (double& a : p) {
                a = angle(rng);
            }
            const QGate g = QGate(k.kind, {2}, p).set_dagger(coin(rng));
            // The exponent is drawn before the skip below, so a skipped trial uses up as many
            // random draws as a compared one and later trials don't shift.
            const double e = exponent(rng);
            // The reference is raised from the daggered matrix, not the bare one, so power has to
            // treat a daggered gate as the matrix it really applies.
            const MatrixXcd source = acting(g);
            if (eigenvalue_near_minus_one(source)) {
                continue;  // principal branch undecidable at rounding level
            }
            const QGate r = g.power(e);
            SCOPED_TRACE(testing::Message() << g.name() << " dagger " << g.is_dagger() << " exponent " << e);
            EXPECT_EQ(r.gate_type(), GateType::U4);
            EXPECT_TRUE(matrices_near_up_to_phase(acting(r), fractional_power(source, e), 1e-11));
            ++compared;
        }
    }
    // 15 kinds with 30 trials give at most 450 comparisons. The floor keeps the test from passing
    // when the skip above drops too many of them.
    EXPECT_GT(compared, 300);
}

// Random U4 matrices whose rotation angle is close to 0 or pi: the result of
// the power is nearly diagonal or nearly anti-diagonal.
TEST(GatePower, AccurateForNearlyDiagonalAndAntiDiagonalMatrices) {
    std::mt19937_64 rng(77);
    std::uniform_real_distribution<double> angle(-kPi, kPi);
    for (double offset : {0.0, 1e-15, 1e-12, 1e-9, 1e-6, 1e-3}) {
        // Offset 0 lands exactly on 0 and pi, while the others approach them from both sides. Even
        // 1e-15 still changes pi, whose neighbouring doubles are about 4.4e-16 apart.
        for (double gamma : {offset, -offset, kPi - offset, kPi + offset}) {
            for (int trial = 0; trial < 10; ++trial) {
                // Elements of a braced list are evaluated left to right, so the three draws go to
                // the same parameters on each run.
                const QGate g(GateType::U4, {0}, {angle(rng), angle(rng), gamma, angle(rng)});
                const MatrixXcd m = acting(g);
                SCOPED_TRACE(testing::Message() << "gamma " << gamma);
                // Integer powers need no branch choice.
                EXPECT_TRUE(matrices_near(acting(g.power(1)), m, kPowerTol));
                // Moving an eigenvalue's angle by 2 pi changes its square by a full turn, so these
                // checks hold even with an eigenvalue at -1 and allow no stray global phase.
                EXPECT_TRUE(matrices_near(acting(g.power(2)), m * m, kPowerTol));
                // For a unitary matrix the inverse is the adjoint, which gives an expected value
                // without inverting anything.
                EXPECT_TRUE(matrices_near(acting(g.power(-1)), m.adjoint(), kPowerTol));
                EXPECT_TRUE(matrices_near(acting(g.power(0)), MatrixXcd::Identity(2, 2), kPowerTol));
                if (!eigenvalue_near_minus_one(m)) {
                    // The exponent runs from 0.37 to 1.27 over the ten trials, so it covers both
                    // sides of 1 without hitting an integer.
                    const double e = 0.37 + trial * 0.1;
                    EXPECT_TRUE(matrices_near_up_to_phase(acting(g.power(e)), fractional_power(m, e), 1e-11))
                        << "exponent " << e;
                }
            }
        }
    }
}

// sigma^p = (1 + e^{i pi p})/2 I + (1 - e^{i pi p})/2 sigma for a Hermitian involution.
TEST(GatePower, InvolutionsTakeThePrincipalRoot) {
    const struct {
        GateType kind;
        MatrixXcd sigma;
    } cases[] = {{GateType::X, pauli('X')},
                 {GateType::Y, pauli('Y')},
                 {GateType::Z, pauli('Z')},
                 {GateType::H, (pauli('X') + pauli('Z')) / std::sqrt(2.0)}};
    for (const auto& c : cases) {
        // These matrices have -1 as an exact eigenvalue, so this test pins the branch that the
        // random tests skip. For e = 0.5, w is i and X gives (1+i)/2 on the diagonal and (1-i)/2
        // off it; e = 1 gives w = -1 and sigma itself, and e = 2 gives the identity. The exponents
        // -0.5 and 1.5 differ by 2 and so share one expected matrix.
        for (double e : {0.5, 0.25, -0.5, 1.0, 2.0, 1.5}) {
            const cd w = std::polar(1.0, kPi * e);
            const MatrixXcd expected = (1.0 + w) / 2.0 * MatrixXcd::Identity(2, 2) + (1.0 - w) / 2.0 * c.sigma;
            const QGate r = QGate(c.kind, {4}, {}).power(e);
            EXPECT_TRUE(matrices_near(acting(r), expected, kPowerTol)) << r.name() << " " << int(c.kind) << "^" << e;
        }
    }
    const MatrixXcd half = acting(QGate(GateType::X, {0}, {}).power(0.5));
    EXPECT_TRUE(matrices_near(half * half, pauli('X'), kPowerTol));
    // A -1 stored with a negative zero imaginary part is still on the +pi side.
    MatrixXcd z = MatrixXcd::Identity(2, 2);
    // The angle of this value as std::arg reports it is -pi, which would lead to -i for the square
    // root. The expected matrix has +i there.
    z(1, 1) = cd(-1.0, -0.0);
    EXPECT_TRUE(matrices_near(acting(QGate(z, {0}).power(0.5)), phase(kPi / 2), kPowerTol));
}

TEST(GatePower, ResultIsAU4GateOnTheSameTarget) {
    // Even exponent 1 turns the gate into a U4 instead of handing the H back.
    const QGate r = QGate(GateType::H, {4}, {}).power(1);
    EXPECT_EQ(r.name(), "U4");
    EXPECT_EQ(r.gate_type(), GateType::U4);
    EXPECT_EQ(r.target_qubits(), std::vector<std::size_t>{4});
    EXPECT_TRUE(r.control_qubits().empty());
    EXPECT_FALSE(r.is_dagger());
    ASSERT_EQ(r.parameters().size(), 4u);
    // A diagonal power leaves delta at zero.
    const QGate rz = QGate(GateType::RZ, {1}, {0.9}).power(0.3);
    // This is an exact comparison, so a tiny rounding residue in the last parameter would fail it.
    EXPECT_EQ(rz.parameters()[3], 0.0);
    // RZ(0.9) to the power 0.3 is a rotation by 0.9 * 0.3 = 0.27. The global phase has to match
    // too.
    EXPECT_TRUE(matrices_near(acting(rz), rotation(pauli('Z'), 0.27), kPowerTol));
}

TEST(GatePower, KeepsDaggerAndControls) {
    const QGate sdg = QGate(GateType::S, {0}, {3, 1}, {}).dagger();
    const QGate r = sdg.power(0.5);
    // Because the flag stays set, the gate must store the root of S itself; its adjoint is then
    // the root of S dagger.
    EXPECT_TRUE(r.is_dagger());
    // The controls are compared in their given order, 3 before 1, so sorting them would fail.
    EXPECT_EQ(r.control_qubits(), (std::vector<std::size_t>{3, 1}));
    EXPECT_EQ(r.target_qubits(), std::vector<std::size_t>{0});
    // S dagger is diag(1, -i), whose second angle is -pi/2; half of it is -pi/4.
    const MatrixXcd root = phase(-kPi / 4);  // principal square root of S dagger
    EXPECT_TRUE(matrices_near(acting(r), root, kPowerTol));
    EXPECT_TRUE(matrices_near(r.matrix(true), embed(root, {0}, {3, 1}), kPowerTol));
    // Squaring the power of the daggered gate gives the daggered gate back.
    EXPECT_TRUE(matrices_near(r.matrix(true) * r.matrix(true), sdg.matrix(true), kPowerTol));
}

TEST(GatePower, GatesWithoutExactlyOneTargetComeBackUnchanged) {
    // The Q factor of a random matrix supplies an arbitrary two-qubit unitary.
    const MatrixXcd m = Eigen::HouseholderQR<MatrixXcd>(MatrixXcd::Random(4, 4)).householderQ();
    // The cases have two targets, two targets given by a matrix, three targets and none. For these
    // the exponent is ignored and no exception is raised.
    const QGate gates[] = {
        QGate(GateType::CNOT, {0, 1}, {2}, {}).dagger(),
        QGate(m, {2, 0}),
        QGate(GateType::BARRIER, {0, 1, 2}, {}),
        QGate(GateType::H, {}, {}),
    };
    for (const QGate& g : gates) {
        const QGate r = g.power(0.3);
        EXPECT_EQ(r.name(), g.name());
        EXPECT_EQ(r.gate_type(), g.gate_type());
        EXPECT_EQ(r.target_qubits(), g.target_qubits());
        EXPECT_EQ(r.control_qubits(), g.control_qubits());
        EXPECT_EQ(r.parameters(), g.parameters());
        EXPECT_EQ(r.is_dagger(), g.is_dagger());
    }
    // Equality without a tolerance: the matrix has to come back as it was, not be recomputed.
    EXPECT_EQ(QGate(m, {2, 0}).power(0.3).matrix(false), m);
}

TEST(GatePower, KindsWithoutMatrixPassTheirReportOn) {
    // Each gate here has exactly one target, so power does ask for its matrix, and the error
    // raised there must reach the caller. The three-target BARRIER in the previous test never gets
    // that far.
    const struct {
        QGate gate;
        std::string message;
        std::string line;
    } cases[] = {
        {QGate(GateType::MS, {0}, {0.1}), "invalid gate type : 28",
         "GateUnitaryMatrix.cpp 462 get_unitary_matrix invalid gate type : 28\n"},
        {QGate(GateType::BARRIER, {0}, {}), "QGate::matrix() error gate identifier.",
         "QGate.cpp 179 matrix_not_expanded QGate::matrix() error gate identifier.\n"},
    };
    for (const auto& c : cases) {
        // The capture must be ended on both paths, in the try block when nothing is thrown and in
        // the handler otherwise, because GoogleTest doesn't allow a second capture while one is
        // open.
        testing::internal::CaptureStderr();
        try {
            (void)c.gate.power(0.5);
            (void)testing::internal::GetCapturedStderr();
            ADD_FAILURE() << c.message;
        } catch (const std::runtime_error& e) {
            // The whole output is compared, including its numbers and the final newline, so a
            // second report or a changed digit fails.
            EXPECT_EQ(testing::internal::GetCapturedStderr(), c.line);
            EXPECT_EQ(std::string(e.what()), c.message);
        }
    }
    // An RX without its angle fails as well; just the exception type is checked.
    EXPECT_THROW((void)QGate(GateType::RX, {0}, {}).power(0.5), std::runtime_error);
}

}  // namespace
