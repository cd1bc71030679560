// Reshape index maps and the Reshuffle rearrangement, against plain index
// arithmetic.
#include <gtest/gtest.h>

#include <complex>
#include <random>
#include <string>
#include <vector>

#include <Eigen/Dense>

#include "QuantumInformation/MatrixInterface.h"
#include "QuantumInformation/Reshape.h"
#include "QuantumInformation/Reshuffle.h"
#include "support/ExpectError.h"

namespace {

using namespace Kelvara3::QuantumInformation;
using cd = std::complex<double>;
using CMatrix = Matrix<cd>;
using Eigen::MatrixXcd;
using Sizes = std::vector<std::size_t>;

const std::string kInitError =
    "Warrning: {Position:QuantumInformation > CSquareMatrix > Reshape > init }, {Problem: The input "
    "parameters are incorrect. > src_total must equal dst_total}";
const std::string kIndexError =
    "Warrning: {Position:QuantumInformation > CSquareMatrix > Reshape >get_src_idxs }, {Problem: The input "
    "parameters are incorrect. > dst_idxs.size() must equal m_dst_sizes.size()}";

TEST(Reshape, MapsFlatPositionsInBothOrders) {
    const Reshape r({2, 3}, {3, 2});
    // Row-major, {1, 1} in a 3 x 2 shape is flat position 1 * 2 + 1 = 3, and 3 in a 2 x 3 shape is
    // row 1, column 0.
    EXPECT_EQ(r.get_src_idxs({1, 1}, Reshape::ROW_MAJOR), (Sizes{1, 0}));
    // The order applies to the destination only. Column-major, {1, 1} is 1 + 3 * 1 = 4, and the
    // source indices are still split row-major: 4 / 3 = 1 and 4 % 3 = 1.
    EXPECT_EQ(r.get_src_idxs({1, 1}, Reshape::COL_MAJOR), (Sizes{1, 1}));
    EXPECT_EQ(r.get_src_idxs({2, 1}, Reshape::ROW_MAJOR), (Sizes{1, 2}));
    EXPECT_EQ(r.get_src_idxs({2, 1}, static_cast<Reshape::Order>(7)), (Sizes{1, 2}));  // flat 2 + 3 * 1

    // Random shapes against flattening by hand.
    std::mt19937_64 rng(5);
    // Both shapes must hold the same number of positions: 4 * 6 * 5 and 2 * 3 * 4 * 5 are both
    // 120.
    const Reshape big({4, 6, 5}, {2, 3, 4, 5});
    for (int trial = 0; trial < 50; ++trial) {
        const Sizes dst{rng() % 2, rng() % 3, rng() % 4, rng() % 5};
        const std::size_t row_flat = ((dst[0] * 3 + dst[1]) * 4 + dst[2]) * 5 + dst[3];
        const std::size_t col_flat = dst[0] + 2 * (dst[1] + 3 * (dst[2] + 4 * dst[3]));
        for (const auto& [order, flat] : {std::pair{Reshape::ROW_MAJOR, row_flat}, std::pair{Reshape::COL_MAJOR, col_flat}}) {
            // The source shape is {4, 6, 5}, so one step of its first index covers 6 * 5 = 30
            // positions and one step of the second covers 5. The same split is expected for both
            // orders.
            EXPECT_EQ(big.get_src_idxs(dst, order), (Sizes{flat / 30, flat / 5 % 6, flat % 5}));
        }
    }
}

TEST(Reshape, RefusesMismatchedTotalsWrongLengthsAndEmptyShapes) {
    expect_runtime_error([] { Reshape({2, 2}, {3}); }, kInitError);
    // The product 2^40 * 2^40 wraps to 0 in 64 bits and would then equal the destination total of
    // 0. The mismatch has to be found in spite of that.
    const std::size_t big = std::size_t{1} << 40;
    expect_runtime_error([&] { Reshape({big, big}, {0}); }, kInitError);
    const Reshape r({2, 2}, {4});
    expect_runtime_error([&] { r.get_src_idxs({1, 2, 3}, Reshape::ROW_MAJOR); }, kIndexError);
    // Shapes with a size of 0 have no positions to map.
    const Reshape empty({0, 3}, {3, 0});
    // The number of indices is right here, but splitting a position by a size of 0 would divide by
    // zero. The refusal uses the same message as a wrong length.
    expect_runtime_error([&] { empty.get_src_idxs({0, 0}, Reshape::COL_MAJOR); }, kIndexError);
    expect_runtime_error([&] { empty.get_src_idxs({0, 0}, Reshape::ROW_MAJOR); }, kIndexError);
}

TEST(Reshuffle, ExchangesTheFirstAndLastTensorIndex) {
    // Seen as a tensor, the identity is 1 where j3 = j5 and j4 = j6. The entry then moves to row 2
    // * j6 + j4 and column 2 * j5 + j3, which are each 0 or 3, hence the four corners.
    const CMatrix once = Reshuffle(4, 4, 2, 2, 2, 2)(CMatrix(std::size_t{4}));
    MatrixXcd expected = MatrixXcd::Zero(4, 4);
    expected(0, 0) = expected(0, 3) = expected(3, 0) = expected(3, 3) = 1;
    EXPECT_EQ(once.to_eigen(), expected);
    EXPECT_EQ(once.shape(), UNSET);
    // Exchanging two indices twice restores the start; the same sizes can be reused because all
    // four are 2.
    EXPECT_EQ(Reshuffle(4, 4, 2, 2, 2, 2)(once).to_eigen(), MatrixXcd::Identity(4, 4));

    // The input need not be d3 * d4 by d5 * d6: 2 x 8 is accepted since both hold 16 entries, and
    // the output is d4 * d6 by d3 * d5. With a last size of 3 the product is 24 and the
    // constructor itself throws.
    const CMatrix wide(MatrixXcd::Ones(2, 8));
    const CMatrix square = Reshuffle(2, 8, 2, 2, 2, 2)(wide);
    EXPECT_EQ(square.row_total(), 4U);
    EXPECT_EQ(square.col_total(), 4U);
    expect_runtime_error([] { Reshuffle(4, 4, 2, 2, 2, 3); }, kInitError);
}

TEST(Reshuffle, MatchesTheTensorFormulaOnRandomSizes) {
    std::mt19937_64 rng(9);
    std::normal_distribution<double> g;
    std::vector<Sizes> cases;
    for (int trial = 0; trial < 20; ++trial) cases.push_back({1 + rng() % 3, 1 + rng() % 3, 1 + rng() % 3, 1 + rng() % 3});
    // From 1 MiB of output the columns are copied on the team: a 4-qubit
    // channel, and sizes that share the columns unevenly.
    cases.push_back({16, 16, 16, 16});
    // These sizes give an output of 64 * 9 = 576 rows by 5 * 27 = 135 columns, about 1.2 MiB, and
    // 135 columns do not divide evenly among two, four or eight threads.
    cases.push_back({5, 64, 27, 9});
    for (const Sizes& sizes : cases) {
        const std::size_t d3 = sizes[0], d4 = sizes[1], d5 = sizes[2], d6 = sizes[3];
        const std::size_t d1 = d3 * d4, d2 = d5 * d6;
        MatrixXcd m(static_cast<Eigen::Index>(d1), static_cast<Eigen::Index>(d2));
        for (Eigen::Index i = 0; i < m.size(); ++i) m(i) = cd(g(rng), g(rng));
        const CMatrix out = Reshuffle(d1, d2, d3, d4, d5, d6)(CMatrix(m));
        // A wrong size ends the test here, before the loops below report a failure for each of
        // many thousand entries.
        ASSERT_EQ(out.row_total(), d4 * d6);
        ASSERT_EQ(out.col_total(), d3 * d5);
        for (std::size_t j3 = 0; j3 < d3; ++j3)
            for (std::size_t j4 = 0; j4 < d4; ++j4)
                for (std::size_t j5 = 0; j5 < d5; ++j5)
                    for (std::size_t j6 = 0; j6 < d6; ++j6) {
                        // Row-major over (d3, d4) x (d5, d6) is the tensor T[j3][j4][j5][j6].
                        const cd t = m(static_cast<Eigen::Index>(j3 * d4 + j4), static_cast<Eigen::Index>(j5 * d6 + j6));
                        // The entries are copied and not computed, so equality is exact, and
                        // random values make a misplaced entry visible.
                        EXPECT_EQ(out.at(j6 * d4 + j4, j5 * d3 + j3), t);
                    }
    }
}

}  // namespace
