// The channel product kernel: the same bits wherever the matrix lies and on
// any team, since runs split at cache-line boundaries and rows shared among
// workers must not change any entry's sum.
#include <gtest/gtest.h>

#include <complex>
#include <cstdint>
#include <random>
#include <vector>

#include <Eigen/Dense>
#include <omp.h>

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

// Large products share their rows among the team; each worker's slice
// starts on a cache line of the columns, so the slices differ with the
// matrix's place and the team's size, and the sums must not.
TEST(ChannelEvolutionProduct, SameBitsOnAnyTeam) {
    std::mt19937_64 rng(9);
    std::normal_distribution<double> g;
    struct Case {
        Eigen::Index rows, cols, parent_rows, first_row;
    };
    // Products large enough for a team: rows on whole lines; rows that end
    // inside a line and columns left over after the groups of eight; a view
    // whose columns start at different offsets from a line (leading
    // dimension 1539).
    for (const Case c : {Case{1536, 1024, 1536, 0}, Case{1501, 1031, 1501, 0}, Case{1536, 1024, 1539, 1}}) {
        SCOPED_TRACE(testing::Message() << c.rows << " x " << c.cols << " in " << c.parent_rows);
        Eigen::MatrixXcd parent(c.parent_rows, c.cols);
        for (Eigen::Index j = 0; j < c.cols; ++j)
            for (Eigen::Index r = 0; r < c.parent_rows; ++r) parent(r, j) = cd(g(rng), g(rng));
        const auto m = parent.middleRows(c.first_row, c.rows);
        std::vector<cd> v(static_cast<std::size_t>(c.cols));
        for (cd& x : v) x = cd(g(rng), g(rng));
        const Eigen::VectorXcd expected = m * Eigen::Map<const Eigen::VectorXcd>(v.data(), c.cols);

        const int threads = omp_get_max_threads();
        std::vector<cd> alone;
        for (const int team : {1, 2, 3, 8, 13}) {
            omp_set_num_threads(team);
            std::vector<cd> out(static_cast<std::size_t>(c.rows), cd(7.0, 7.0));
            multiply_vector(m, v.data(), out.data());
            if (team == 1) {
                for (Eigen::Index r = 0; r < c.rows; ++r) {
                    EXPECT_NEAR(std::abs(out[static_cast<std::size_t>(r)] - expected(r)), 0.0, 1e-12);
                }
                alone = out;
            } else {
                EXPECT_EQ(out, alone) << "team " << team;
            }
        }
        omp_set_num_threads(threads);
    }
}

}  // namespace
