// The Pauli-basis changes against 2^-n B M B-dagger with B built row by row
// from Kronecker products of the textbook Pauli matrices, their inverse
// property, the closed forms of small cases, and their refusals.
#include <gtest/gtest.h>

#include <complex>
#include <random>
#include <string>

#include <omp.h>

#include "QuantumInformation/QuantumChannel.h"
#include "support/ChannelReference.h"
#include "support/ExpectError.h"

namespace {

using namespace Kelvara3::QuantumInformation;
using channel_reference::max_diff;
using Eigen::MatrixXcd;
using cd = std::complex<double>;
using CMatrix = Matrix<cd>;

const std::string kProductError =
    "Error.\n\t<Code Pos> MatrixInterface matrix_multply_on_left\n"
    "\t<Request> col_total() == other.row_total() \n\t<Problem>Here,col_total() != other.row_total()\n";
const std::string kToPauliError = "\nError: \t<Code Pos> : QuantumChannel to_pauli()\n\t<Problem>:Not an n-qubit channel.\n";

// Row k is P_k flattened row by row.
MatrixXcd basis(std::size_t n) {
    // An n-qubit space has d = 2^n states and d * d = 4^n Pauli products, so the basis is a square
    // matrix of side 4^n.
    const Eigen::Index d = Eigen::Index{1} << n;
    MatrixXcd b(d * d, d * d);
    for (Eigen::Index k = 0; k < d * d; ++k) {
        const MatrixXcd p = channel_reference::pauli(n, static_cast<std::size_t>(k));
        // Entry (r, c) of the product goes to column r * d + c, the row-by-row flattening that
        // to_pauli() and from_pauli() are held to.
        for (Eigen::Index r = 0; r < d; ++r)
            for (Eigen::Index c = 0; c < d; ++c) b(k, r * d + c) = p(r, c);
    }
    return b;
}

TEST(PauliTransform, MatchesTheBasisProductsAndInverts) {
    std::mt19937_64 rng(11);
    for (std::size_t n = 0; n <= 4; ++n) {
        SCOPED_TRACE(n);
        const MatrixXcd b = basis(n);
        // Two different Pauli products are orthogonal and each has squared length 2^n, so B times
        // B-dagger is 2^n times the identity. With a factor 2^-n on both changes, one undoes the
        // other exactly: the two factors cancel the two products of B with its adjoint.
        const double scale = 1.0 / static_cast<double>(std::size_t{1} << n);
        const MatrixXcd m = channel_reference::gaussian(b.rows(), b.rows(), rng);
        const CMatrix to = to_pauli(n, CMatrix(m));
        const CMatrix from = from_pauli(n, CMatrix(m));
        EXPECT_LT(max_diff(to.to_eigen(), scale * b * m * b.adjoint()), 1e-12);
        EXPECT_LT(max_diff(from.to_eigen(), scale * b.adjoint() * m * b), 1e-12);
        EXPECT_LT(max_diff(from_pauli(n, to).to_eigen(), m), 1e-12);
        EXPECT_LT(max_diff(to_pauli(n, from).to_eigen(), m), 1e-12);
        EXPECT_EQ(to.shape(), UNSET);
        EXPECT_EQ(from.shape(), UNSET);
    }
}

// Every entry gets the same steps whatever the team that shares them out.
TEST(PauliTransform, SameBitsOnAnyTeam) {
    std::mt19937_64 rng(12);
    // 5 qubits: a 4-qubit channel's passes are too small for a team.
    const MatrixXcd m = channel_reference::gaussian(1024, 1024, rng);
    // The team size is a setting that outlives this test, so it is saved here and put back at the
    // end for the tests that run after it.
    const int threads = omp_get_max_threads();
    omp_set_num_threads(1);
    const MatrixXcd to = to_pauli(5, CMatrix(m)).to_eigen();
    const MatrixXcd from = from_pauli(5, CMatrix(m)).to_eigen();
    for (const int team : {2, 3, 8}) {
        omp_set_num_threads(team);
        // Compared exactly, not within a tolerance: a sum split differently between threads would
        // already change the last bits.
        EXPECT_EQ(to_pauli(5, CMatrix(m)).to_eigen(), to) << "team " << team;
        EXPECT_EQ(from_pauli(5, CMatrix(m)).to_eigen(), from) << "team " << team;
    }
    omp_set_num_threads(threads);
}

TEST(PauliTransform, SmallClosedForms) {
    const MatrixXcd x = channel_reference::pauli(1, 1);
    const MatrixXcd z = channel_reference::pauli(1, 3);
    MatrixXcd e = MatrixXcd::Zero(4, 4);  // the one-qubit identity channel's Choi matrix
    e(0, 0) = e(0, 3) = e(3, 0) = e(3, 3) = 1.0;
    // This Choi matrix is v v-transposed with v = (1, 0, 0, 1), and B v lists the traces of I, X,
    // Y and Z: 2, 0, 0, 0. Half of 2 * 2 leaves a single 2 at the corner.
    MatrixXcd two = MatrixXcd::Zero(4, 4);
    two(0, 0) = 2.0;
    const auto diag = [](cd a, cd b, cd c, cd d) { return MatrixXcd(Eigen::Vector4cd(a, b, c, d).asDiagonal()); };
    struct Case {
        const char* name;
        std::size_t n;
        MatrixXcd in, expected;
    };
    const Case cases[] = {
        {"identity", 1, MatrixXcd::Identity(4, 4), MatrixXcd::Identity(4, 4)},
        {"identity channel's Choi", 1, e, two},
        {"X (x) X", 1, Eigen::kroneckerProduct(x, x).eval(), diag(1, 1, -1, -1)},
        {"Z (x) Z", 1, Eigen::kroneckerProduct(z, z).eval(), diag(1, -1, -1, 1)},
        {"three-qubit identity", 3, MatrixXcd::Identity(64, 64), MatrixXcd::Identity(64, 64)},
        {"no qubit", 0, MatrixXcd::Constant(1, 1, cd(0.25, -2)), MatrixXcd::Constant(1, 1, cd(0.25, -2))},
    };
    for (const auto& c : cases) {
        EXPECT_LT(max_diff(to_pauli(c.n, CMatrix(c.in)).to_eigen(), c.expected), 1e-14) << c.name;
        // Each case is also run backwards, from the expected matrix to the input, so the table
        // covers both directions.
        EXPECT_LT(max_diff(from_pauli(c.n, CMatrix(c.expected)).to_eigen(), c.in), 1e-14) << c.name;
    }
    EXPECT_LT(max_diff(from_pauli(1, CMatrix(MatrixXcd::Identity(4, 4))).to_eigen(), MatrixXcd::Identity(4, 4)), 1e-15);
}

TEST(PauliTransform, SparseInputGivesDenseOutput) {
    CMatrix m;
    // The totals are set first because a write does not enlarge them; without this call the matrix
    // would still be 0 x 0.
    m.set_totals(4, 4);
    m.set(0, 0, 1.0);  // a matrix with a single written entry
    const CMatrix to = to_pauli(1, m);
    EXPECT_EQ(to.row_total(), 4u);
    EXPECT_EQ(to.col_total(), 4u);
    // Column 0 of the basis holds the (0, 0) entries of I, X, Y and Z, which are 1, 0, 0, 1. One
    // written entry thus turns into four entries of 0.5, at the corners of the 4 x 4 result.
    EXPECT_LT(max_diff(to.to_eigen(), 0.5 * basis(1).col(0) * basis(1).col(0).adjoint()), 1e-15);
}

TEST(PauliTransform, Refusals) {
    const CMatrix sixteen(MatrixXcd::Identity(16, 16));
    // to_pauli() reports a wrong number of rows with its own message, while from_pauli() answers
    // the same matrix with the error of a matrix product.
    expect_runtime_error([&] { to_pauli(1, sixteen); }, kToPauliError);
    expect_runtime_error([&] { from_pauli(1, sixteen); }, kProductError);
    // Here the 4 rows are right for one qubit and only the 16 columns are wrong, and both
    // functions give the product's error.
    const CMatrix wide(MatrixXcd::Zero(4, 16));
    expect_runtime_error([&] { to_pauli(1, wide); }, kProductError);
    expect_runtime_error([&] { from_pauli(1, wide); }, kProductError);
    // The side 4^40 = 2^80 does not fit in 64 bits, so a side computed with wrap-around must not
    // be taken as a match or used to allocate.
    expect_runtime_error([&] { to_pauli(40, sixteen); }, kToPauliError);
}

}  // namespace
