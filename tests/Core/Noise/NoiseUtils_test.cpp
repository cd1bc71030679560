// Flat-matrix helpers checked against Eigen's dense products, and the
// probability and Pauli-map helpers against hand-derived values.
#include "Core/Noise/NoiseUtils.h"

#include <gtest/gtest.h>

#include "support/ExpectError.h"

#include <Eigen/Dense>
#include <cmath>
#include <limits>
#include <random>
#include <stdexcept>
#include <string>

namespace {

using Kelvara3::NoiseUtils::FlatMatrices;
using Kelvara3::NoiseUtils::FlatMatrix;
namespace nu = Kelvara3::NoiseUtils;
using cd = std::complex<double>;

// Takes the side from the entry count, 16 entries giving 4, with lround absorbing any rounding in
// the square root. The count must be a perfect square: 3 entries would round to side 2 and read
// past the end.
Eigen::MatrixXcd to_eigen(const FlatMatrix& m) {
    const auto d = static_cast<Eigen::Index>(std::lround(std::sqrt(m.size())));
    Eigen::MatrixXcd out(d, d);
    for (Eigen::Index r = 0; r < d; ++r) {
        for (Eigen::Index c = 0; c < d; ++c) {
            out(r, c) = m[static_cast<std::size_t>(r * d + c)];
        }
    }
    return out;
}

// Real and imaginary parts are drawn independently, so the matrices have no symmetry that could
// hide a swapped index or a missing term. The generator is passed by reference, so successive
// calls give different matrices.
FlatMatrix random_matrix(std::mt19937& rng, std::size_t d) {
    std::normal_distribution<double> n;
    FlatMatrix m(d * d);
    for (auto& z : m) {
        z = {n(rng), n(rng)};
    }
    return m;
}

// Returns sum K^dag K for operators of any side. The size comes from the first one, so the list
// must not be empty and all operators must have the same size.
Eigen::MatrixXcd completeness(const FlatMatrices& ks) {
    const auto d = static_cast<Eigen::Index>(std::lround(std::sqrt(ks.front().size())));
    Eigen::MatrixXcd sum = Eigen::MatrixXcd::Zero(d, d);
    for (const auto& k : ks) {
        const auto e = to_eigen(k);
        sum += e.adjoint() * e;
    }
    return sum;
}

// 2^-23 is about 1.19e-7, so a deviation of 1e-7 passes and 2e-7 fails. An empty list sums to 0
// and is refused. A NaN makes the sum NaN, which a check that only asks whether the deviation is
// too large would accept.
TEST(NoiseUtils, ProbabilitySumToleranceIsTwoToMinus23) {
    EXPECT_NO_THROW(nu::assert_probs_equal_to_one({0.5, 0.5}));
    EXPECT_NO_THROW(nu::assert_probs_equal_to_one({1.0 - 1e-7}));
    const char* message = "The sum of probabilities is not equal to 1";
    expect_runtime_error([] { nu::assert_probs_equal_to_one({1.0 - 2e-7}); }, message);
    expect_runtime_error([] { nu::assert_probs_equal_to_one({}); }, message);
    expect_runtime_error(
        [] { nu::assert_probs_equal_to_one({std::numeric_limits<double>::quiet_NaN(), 1.0}); },
        message);
}

TEST(NoiseUtils, TensorProbsAreAllPairwiseProducts) {
    // The first list varies slowest, so entry i * 2 + j is a[i] * b[j]: p[2] is 0.75 * 0.5 =
    // 0.375.
    const auto p = nu::get_tensor_probs({0.25, 0.75}, {0.5, 0.5});
    ASSERT_EQ(p.size(), 4u);
    EXPECT_DOUBLE_EQ(p[0], 0.125);
    EXPECT_DOUBLE_EQ(p[1], 0.125);
    EXPECT_DOUBLE_EQ(p[2], 0.375);
    EXPECT_DOUBLE_EQ(p[3], 0.375);
    // Both lists sum to 1 here, so the differing lengths alone cause the error.
    expect_runtime_error([] { nu::get_tensor_probs({1.0}, {0.5, 0.5}); }, "probs size error");
    // The lengths differ here too, yet the message is about the sum, so the sums must be checked
    // before the sizes.
    expect_runtime_error([] { nu::get_tensor_probs({0.5}, {0.5, 0.5}); },
                         "The sum of probabilities is not equal to 1");
}

TEST(NoiseUtils, ProductAndKroneckerMatchEigen) {
    // The fixed seed gives the same matrices on each run, so a failure can be repeated.
    std::mt19937 rng(7);
    for (std::size_t d : {2u, 4u}) {
        const auto a = random_matrix(rng, d);
        const auto b = random_matrix(rng, d);
        EXPECT_TRUE(to_eigen(nu::operator*(a, b)).isApprox(to_eigen(a) * to_eigen(b), 1e-12));
    }
    // Kronecker product with the first factor on the high index.
    const auto a = random_matrix(rng, 2);
    // Factors of different size expose a swapped order or a stride taken from the wrong factor,
    // which two 2x2 matrices could hide.
    const auto b = random_matrix(rng, 4);
    const auto ea = to_eigen(a);
    const auto eb = to_eigen(b);
    Eigen::MatrixXcd expected(8, 8);
    for (int r = 0; r < 2; ++r) {
        for (int c = 0; c < 2; ++c) {
            // Block (r, c) of the 8x8 result is the 4x4 second factor scaled by entry (r, c) of
            // the first.
            expected.block(4 * r, 4 * c, 4, 4) = ea(r, c) * eb;
        }
    }
    EXPECT_TRUE(to_eigen(nu::tensor(a, b)).isApprox(expected, 1e-12));
}

TEST(NoiseUtils, MismatchedSizesAreRejectedNotReadPastTheEnd) {
    const FlatMatrix two(4, cd(1.0));
    const FlatMatrix four(16, cd(1.0));
    // Three entries form no square matrix. Two such operands have equal sizes, so comparing the
    // sizes with each other is not enough to refuse them.
    const FlatMatrix three_entries(3, cd(1.0));
    expect_runtime_error([&] { nu::operator*(two, four); }, "matrix multiply size error");
    // Both orders are tried because a loop sized by the left operand would overrun only when the
    // right one is smaller.
    expect_runtime_error([&] { nu::operator*(four, two); }, "matrix multiply size error");
    expect_runtime_error([&] { nu::operator*(three_entries, three_entries); },
                         "matrix multiply size error");
    expect_runtime_error([&] { nu::tensor(two, three_entries); }, "matrix tensor size error");
    expect_runtime_error([&] { nu::get_compose_karus_matrices({two}, {four}); },
                         "karus matrices size error");
    expect_runtime_error([&] { nu::get_tensor_matrices({two}, {four}); },
                         "karus matrices size error");
}

// The count follows from the number of entries: 4 entries are a 2x2 operator on one qubit, 16 a
// 4x4 operator on two. All operators in a list must agree.
TEST(NoiseUtils, KarusQubitCount) {
    const FlatMatrix one(4);
    const FlatMatrix two(16);
    EXPECT_EQ(nu::get_karus_error_qubit_num({one, one}), 1u);
    EXPECT_EQ(nu::get_karus_error_qubit_num({two}), 2u);
    expect_runtime_error([] { nu::get_karus_error_qubit_num({}); }, "karus matrices is empty");
    expect_runtime_error([&] { nu::get_karus_error_qubit_num({one, two}); },
                         "matrices param error");
    // Only one- and two-qubit operators are meaningful.
    expect_runtime_error([] { nu::get_karus_error_qubit_num({FlatMatrix(9)}); },
                         "karus matrices size error");
}

TEST(NoiseUtils, OptimizeDropsZerosAndMergesPositiveMultiples) {
    const FlatMatrix u{cd(0.6), cd(0, 1), cd(0.5), cd(-0.2)};  // largest modulus 1
    auto scaled = [](const FlatMatrix& m, cd s) {
        FlatMatrix out = m;
        for (auto& z : out) {
            z *= s;
        }
        return out;
    };

    // Merging must keep sum K^dag K: the factors 2 and 3 contribute 4 + 9 = 13 times u^dag u, so
    // the single operator left is sqrt(13) * u.
    FlatMatrices merged{scaled(u, 2.0), scaled(u, 3.0)};
    // The list is changed in place and may become shorter, so indices taken before the call no
    // longer hold.
    nu::optimize_karus_matrices(merged);
    ASSERT_EQ(merged.size(), 1u);
    EXPECT_TRUE(nu::matrix_equal(merged[0], scaled(u, std::sqrt(13.0))));

    FlatMatrices with_zero{FlatMatrix(4), u};
    nu::optimize_karus_matrices(with_zero);
    ASSERT_EQ(with_zero.size(), 1u);
    EXPECT_TRUE(nu::matrix_equal(with_zero[0], u));

    // A sign (or any phase) is not a positive multiple: both stay.
    FlatMatrices opposite{u, scaled(u, -1.0)};
    nu::optimize_karus_matrices(opposite);
    ASSERT_EQ(opposite.size(), 2u);
    EXPECT_TRUE(nu::matrix_equal(opposite[1], scaled(u, -1.0)));
}

TEST(NoiseUtils, ComposeKeepsCompletenessAndCopiesALoneList) {
    // Amplitude damping composed with itself: sum K^dag K must stay I.
    const double g = 0.3;
    const FlatMatrices damp{{1, 0, 0, std::sqrt(1 - g)}, {0, std::sqrt(g), 0, 0}};
    const auto composed = nu::get_compose_karus_matrices(damp, damp);
    EXPECT_TRUE(completeness(composed).isApprox(Eigen::MatrixXcd::Identity(2, 2), 1e-12));
    // K1 * K1 is zero and dropped; K0 * K1 and K1 * K0 are both multiples of
    // |0><1| and merge, leaving diag(1, 1 - g) and sqrt(g (2 - g)) |0><1|.
    ASSERT_EQ(composed.size(), 2u);
    // K0 * K0 squares the lower entry: sqrt(0.7) * sqrt(0.7) = 0.7, which is 1 - g.
    EXPECT_TRUE(nu::matrix_equal(composed[0], {1, 0, 0, 1 - g}));
    // The merged terms have the squared weights g = 0.3 and g * (1 - g) = 0.21, which sum to 0.51
    // = 0.3 * 1.7.
    EXPECT_TRUE(nu::matrix_equal(composed[1], {0, std::sqrt(g * (2 - g)), 0, 0}));

    const FlatMatrices with_zero{FlatMatrix(4), {1, 0, 0, 1}};
    const auto copied = nu::get_compose_karus_matrices({}, with_zero);
    // If one list is empty the other is returned unchanged: the zero operator, which composing two
    // lists would drop, is still there.
    EXPECT_EQ(copied, with_zero);
    EXPECT_EQ(nu::get_compose_karus_matrices(with_zero, {}), with_zero);
}

TEST(NoiseUtils, TensorMatricesOfPaulis) {
    const FlatMatrix x{0, 1, 1, 0};
    const FlatMatrix z{1, 0, 0, -1};
    const auto xz = nu::get_tensor_matrices({x}, {z});
    ASSERT_EQ(xz.size(), 1u);
    // X has its ones off the diagonal, so Z fills the upper right and lower left 2x2 blocks. With
    // the factors swapped, the nonzero entries would sit in the diagonal blocks.
    const FlatMatrix expected{0, 0, 1, 0, 0, 0, 0, -1, 1, 0, 0, 0, 0, -1, 0, 0};
    EXPECT_TRUE(nu::matrix_equal(xz[0], expected));
}

TEST(NoiseUtils, UniqueVectorAndTensorMap) {
    std::vector<std::size_t> v{3, 1, 3, 2};
    // Besides removing duplicates this sorts the vector, so the original order of its entries is
    // lost.
    nu::unique_vector(v);
    EXPECT_EQ(v, (std::vector<std::size_t>{1, 2, 3}));

    // Keys are joined with the first map's letter in front and the weights are multiplied: "XZ"
    // gets 0.1 * 0.2 = 0.02. Since both inputs sum to 1, the four products do as well.
    const auto m = nu::tensor_map({{"X", 0.1}, {"I", 0.9}}, {{"Z", 0.2}, {"I", 0.8}});
    ASSERT_EQ(m.size(), 4u);
    EXPECT_DOUBLE_EQ(m.at("XZ"), 0.02);
    EXPECT_DOUBLE_EQ(m.at("XI"), 0.08);
    EXPECT_DOUBLE_EQ(m.at("IZ"), 0.18);
    EXPECT_DOUBLE_EQ(m.at("II"), 0.72);
}

TEST(NoiseUtils, RotationKinds) {
    using Kelvara3::GateType;
    for (auto t : {GateType::RX, GateType::RY, GateType::RZ, GateType::CP}) {
        EXPECT_TRUE(nu::is_rotation_gate(t));
    }
    // CP counts as a rotation while RXX, U1 and P do not, so the result cannot be used to tell
    // whether a gate takes an angle.
    for (auto t : {GateType::H, GateType::RXX, GateType::U1, GateType::P}) {
        EXPECT_FALSE(nu::is_rotation_gate(t));
    }
}

TEST(NoiseUtils, ReadOutMatrixValidation) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        // Nested vectors are used because they can also express the wrong shapes that the check
        // has to refuse.
        std::vector<std::vector<double>> m;
        bool valid;
    };
    // The third case is off by 5e-7 and still valid, so the row sum is judged more loosely here
    // than in assert_probs_equal_to_one, which refuses 2e-7.
    const Case cases[] = {
        {{{0.9, 0.1}, {0.2, 0.8}}, true},
        {{{1.0, 0.0}, {0.0, 1.0}}, true},
        {{{0.9, 0.1 + 5e-7}, {0.0, 1.0}}, true},
        {{{0.9, 0.2}, {0.2, 0.8}}, false},       // row sum 1.1
        {{{1.5, -0.5}, {0.0, 1.0}}, false},      // sums to 1, entries outside [0, 1]
        {{{0.9, 0.1}}, false},                   // one row
        {{{0.9, 0.1}, {0.2, 0.8}, {1, 0}}, false},
        {{{0.9, 0.1, 0.0}, {0.2, 0.8}}, false},  // three entries
        {{{nan, 1.0}, {0.0, 1.0}}, false},
    };
    // The failure text reads the first entry of the first row, so a case added to the table needs
    // at least that one entry.
    for (const auto& c : cases) {
        EXPECT_EQ(nu::is_valid_read_out_matrix(c.m), c.valid)
            << c.m.size() << " rows, first " << c.m[0][0];
    }
}

}  // namespace
