// The channel product kernel: the same bits wherever the matrix lies, since
// runs split at cache-line boundaries must not change any entry's sum.
#include <gtest/gtest.h>

#include <complex>
#include <cstdint>
#include <random>
#include <vector>

#include <Eigen/Dense>

#include "MatVec.h"

namespace {

using cd = std::complex<double>;
using Kelvara3::QuantumInformation::multiply_vector;

TEST(ChannelEvolutionProduct, SameBitsWhereverTheMatrixLies) {
    std::mt19937_64 rng(5);
    std::normal_distribution<double> g;
    // Rows: a superoperator column, runs shorter than a register, odd ones;
    // columns: whole groups of eight and four, and what is left over.
    for (const Eigen::Index rows : {256, 17, 16, 3, 1}) {
        for (const Eigen::Index cols : {8, 4, 11, 1}) {
            SCOPED_TRACE(testing::Message() << rows << " x " << cols);
            Eigen::MatrixXcd m(rows, cols);
            for (Eigen::Index c = 0; c < cols; ++c)
                for (Eigen::Index r = 0; r < rows; ++r) m(r, c) = cd(g(rng), g(rng));
            std::vector<cd> v(static_cast<std::size_t>(cols));
            for (cd& x : v) x = cd(g(rng), g(rng));
            const Eigen::VectorXcd expected = m * Eigen::Map<const Eigen::VectorXcd>(v.data(), cols);

            std::vector<cd> first;
            std::vector<cd> storage(static_cast<std::size_t>(rows * cols + 8));
            // 0, 16, 32 and 48 bytes past a 64-byte boundary.
            const auto address = reinterpret_cast<std::uintptr_t>(storage.data());
            const std::size_t to_line = (64 - address % 64) % 64 / sizeof(cd);
            for (std::size_t shift = 0; shift < 4; ++shift) {
                cd* at = storage.data() + to_line + shift;
                Eigen::Map<Eigen::MatrixXcd>(at, rows, cols) = m;
                std::vector<cd> out(static_cast<std::size_t>(rows), cd(7.0, 7.0));
                multiply_vector(Eigen::Map<const Eigen::MatrixXcd>(at, rows, cols), v.data(), out.data());
                for (Eigen::Index r = 0; r < rows; ++r) {
                    EXPECT_NEAR(std::abs(out[static_cast<std::size_t>(r)] - expected(r)), 0.0, 1e-13);
                }
                if (shift == 0) {
                    first = out;
                } else {
                    EXPECT_EQ(out, first) << "shift " << shift;
                }
            }
        }
    }
}

}  // namespace
