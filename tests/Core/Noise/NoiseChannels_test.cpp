// Standard channels against their textbook Kraus forms and Pauli weights, the
// physical meaning of T1 and T2, and parameter validation.
#include "Core/Noise/NoiseChannels.h"

#include <gtest/gtest.h>

#include <Eigen/Dense>
#include <cmath>
#include <functional>
#include <limits>
#include <stdexcept>
#include <string>

namespace {

using Kelvara3::NoiseOpType;
using Kelvara3::QuantumError;
using Kelvara3::NoiseUtils::FlatMatrices;
using Kelvara3::NoiseUtils::FlatMatrix;
using cd = std::complex<double>;

// Entries are row-major: the comma initializer fills row by row, so m[1] lands at (0, 1) and m[2]
// at (1, 0). It reads exactly four entries, so it serves one-qubit operators only.
Eigen::Matrix2cd to_matrix2(const FlatMatrix& m) {
    Eigen::Matrix2cd out;
    out << m[0], m[1], m[2], m[3];
    return out;
}

// The channel's action rho -> sum K rho K^dag.
Eigen::Matrix2cd apply_channel(const FlatMatrices& ks, const Eigen::Matrix2cd& rho) {
    Eigen::Matrix2cd out = Eigen::Matrix2cd::Zero();
    for (const auto& k : ks) {
        const auto e = to_matrix2(k);
        out += e * rho * e.adjoint();
    }
    return out;
}

Eigen::Matrix2cd completeness2(const FlatMatrices& ks) {
    Eigen::Matrix2cd sum = Eigen::Matrix2cd::Zero();
    for (const auto& k : ks) {
        const auto e = to_matrix2(k);
        sum += e.adjoint() * e;
    }
    return sum;
}

TEST(NoiseChannels, AmplitudeDampingTextbookForm) {
    // Both ends of the range are legal inputs. For g = 0.25 the operators are diag(1, sqrt(0.75))
    // and a single entry 0.5 at (0, 1).
    for (double g : {0.0, 0.25, 0.5, 1.0}) {
        const auto e = Kelvara3::amplitude_damping_error(g);
        EXPECT_EQ(e.error_type(), NoiseOpType::KARUS_MATRICES);
        EXPECT_EQ(e.qubit_num(), 1u);
        const FlatMatrices expected{{1, 0, 0, std::sqrt(1 - g)}, {0, std::sqrt(g), 0, 0}};
        // The comparison is exact, without a tolerance, so rewriting the square roots in another
        // algebraically equal form may fail here by one last bit.
        EXPECT_EQ(e.karus_matrices(), expected) << g;  // the zero K1 at g = 0 stays
        EXPECT_TRUE(completeness2(e.karus_matrices()).isApprox(Eigen::Matrix2cd::Identity(), 1e-14));
    }
}

TEST(NoiseChannels, DecoherenceRelaxesPopulationByT1AndCoherenceByT2) {
    // |+><+|: population 1/2 in |1>, coherence 1/2.
    Eigen::Matrix2cd plus;
    plus << 0.5, 0.5, 0.5, 0.5;
    // The rows cover T2 between T1 and 2 * T1, T2 at its limit 2 * T1, T2 far below T1, and zero
    // time, where the state must come back unchanged. For {10, 15, 2} the population falls to 0.5
    // * exp(-0.2), about 0.409, and the coherence to about 0.438.
    const struct {
        double t1, t2, t;
    } cases[] = {{10.0, 15.0, 2.0}, {5.0, 10.0, 1.0}, {3.0, 0.5, 0.7}, {1.0, 1.0, 0.0}};
    for (const auto& c : cases) {
        const auto e = Kelvara3::decoherence_error(c.t1, c.t2, c.t);
        ASSERT_EQ(e.karus_matrices().size(), 4u);
        EXPECT_TRUE(completeness2(e.karus_matrices()).isApprox(Eigen::Matrix2cd::Identity(), 1e-14));
        const auto out = apply_channel(e.karus_matrices(), plus);
        EXPECT_NEAR(out(1, 1).real(), 0.5 * std::exp(-c.t / c.t1), 1e-14) << c.t1 << " " << c.t2;
        // Only the modulus of the off-diagonal entry is checked, so a phase on the coherence would
        // go unnoticed.
        EXPECT_NEAR(std::abs(out(0, 1)), 0.5 * std::exp(-c.t / c.t2), 1e-14) << c.t1 << " " << c.t2;
        EXPECT_NEAR(std::abs(out(1, 0)), 0.5 * std::exp(-c.t / c.t2), 1e-14);
    }
    // With T2 = 2 T1 there is no pure dephasing: the two dephasing terms are zero.
    const auto pure = Kelvara3::decoherence_error(4.0, 8.0, 1.0);
    // The zero operators keep their places, so the list still has four entries and the positions
    // stay meaningful. With T1 = 4 and T2 = 8 both 1/T2 and 1/(2 * T1) are exactly 0.125 in
    // binary, which suits an exact comparison with zero.
    EXPECT_EQ(pure.karus_matrices()[1], FlatMatrix(4));
    EXPECT_EQ(pure.karus_matrices()[3], FlatMatrix(4));
}

TEST(NoiseChannels, PauliWeights) {
    // Phase damping is stored as a Z flip of weight (1 - sqrt(1 - d)) / 2: d = 0.75 gives (1 -
    // 0.5) / 2 = 0.25, and d = 1 gives 0.5, not 1.
    const struct {
        const char* name;
        QuantumError error;
        const char* letter;
        double weight;
    } cases[] = {
        {"x 0.3", Kelvara3::pauli_x_error(0.3), "X", 0.3},
        {"y 0.2", Kelvara3::pauli_y_error(0.2), "Y", 0.2},
        {"z 1.0", Kelvara3::pauli_z_error(1.0), "Z", 1.0},
        {"phase damping 0", Kelvara3::phase_damping_error(0.0), "Z", 0.0},
        {"phase damping 1", Kelvara3::phase_damping_error(1.0), "Z", 0.5},
        {"phase damping 0.75", Kelvara3::phase_damping_error(0.75), "Z", 0.25},
    };
    for (const auto& c : cases) {
        const auto& ops = c.error.pauli_ops();
        EXPECT_EQ(c.error.error_type(), NoiseOpType::PAULI_OPS) << c.name;
        ASSERT_EQ(ops.size(), 2u) << c.name;
        EXPECT_DOUBLE_EQ(ops.at(c.letter), c.weight) << c.name;
        EXPECT_DOUBLE_EQ(ops.at("I"), 1.0 - c.weight) << c.name;
    }
    for (double p : {0.0, 0.4, 1.0}) {
        // The map is copied because the error is a temporary that ends with this statement; a
        // reference into it would dangle.
        const auto ops = Kelvara3::depolarizing_error(p).pauli_ops();
        ASSERT_EQ(ops.size(), 4u);
        for (const char* letter : {"X", "Y", "Z"}) {
            EXPECT_DOUBLE_EQ(ops.at(letter), p / 4);
        }
        EXPECT_DOUBLE_EQ(ops.at("I"), 1.0 - 3.0 * p / 4);
    }
}

TEST(NoiseChannels, OutOfRangeParametersAreRejected) {
    // Ordered comparisons with NaN are all false, so a range test that only looks for p < 0 or p >
    // 1 would let it through.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    using Kelvara3::decoherence_error;
    // Each call is wrapped in a lambda so that it throws inside the loop's try block and not while
    // the table is built. The depolarizing case 4/3 is refused although the identity weight 1 -
    // 3p/4 would still be zero there.
    const struct {
        std::function<void()> call;
        std::string message;
    } cases[] = {
        {[] { Kelvara3::amplitude_damping_error(-0.1); },
         "amplitude_damping_error damping must be in [0, 1]."},
        {[] { Kelvara3::amplitude_damping_error(1.5); },
         "amplitude_damping_error damping must be in [0, 1]."},
        {[=] { Kelvara3::pauli_x_error(nan); }, "pauli_x_error probability must be in [0, 1]."},
        {[] { Kelvara3::pauli_y_error(1.01); }, "pauli_y_error probability must be in [0, 1]."},
        {[] { Kelvara3::pauli_z_error(-1e-9); }, "pauli_z_error probability must be in [0, 1]."},
        {[] { Kelvara3::phase_damping_error(2.0); }, "phase_damping_error damping must be in [0, 1]."},
        {[] { Kelvara3::depolarizing_error(4.0 / 3.0); },
         "depolarizing_error probability must be in [0, 1]."},
        {[] { decoherence_error(0.0, 1.0, 0.1); }, "decoherence_error T1 and T2 must be positive."},
        {[] { decoherence_error(1.0, -1.0, 0.1); }, "decoherence_error T1 and T2 must be positive."},
        {[] { decoherence_error(1.0, 2.5, 0.1); }, "decoherence_error T2 must not exceed 2 * T1."},
        {[] { decoherence_error(1.0, 1.0, -0.1); },
         "decoherence_error gate time must be finite and non-negative."},
        {[=] { decoherence_error(1.0, 1.0, inf); },
         "decoherence_error gate time must be finite and non-negative."},
    };
    for (const auto& c : cases) {
        // Only std::runtime_error is caught; an exception of another type leaves the loop and
        // fails the test without trying the remaining rows.
        try {
            c.call();
            ADD_FAILURE() << "no exception, expected: " << c.message;
        } catch (const std::runtime_error& e) {
            EXPECT_EQ(e.what(), c.message);
        }
    }
}

TEST(NoiseChannels, NoiseKindNames) {
    using Kelvara3::NOISE_MODEL;
    const auto& names = Kelvara3::noise_model_name_map();
    ASSERT_EQ(names.size(), 7u);
    EXPECT_EQ(names.at(NOISE_MODEL::BITFLIP_KRAUS_OPERATOR), "BITFLIP_KRAUS_OPERATOR");
    EXPECT_EQ(names.at(NOISE_MODEL::BIT_PHASE_FLIP_OPRATOR), "BIT_PHASE_FLIP_OPRATOR");
    // Looking the entry up by number pins the enumerator's value 3 as well as its name, so
    // reordering the enumeration fails here.
    EXPECT_EQ(names.at(static_cast<NOISE_MODEL>(3)), "DECOHERENCE_KRAUS_OPERATOR");
    EXPECT_EQ(names.at(NOISE_MODEL::PHASE_DAMPING_OPRATOR), "PHASE_DAMPING_OPRATOR");
}

}  // namespace
