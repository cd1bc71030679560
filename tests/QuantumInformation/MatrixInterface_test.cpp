// The quantum-information matrix: construction and shapes, reads and writes
// inside and outside the totals, arithmetic against dense Eigen on random
// shapes, norms against the largest singular value, hermiticity, text forms.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include <Eigen/Dense>
#include <unsupported/Eigen/KroneckerProduct>

#include "QuantumInformation/MatrixInterface.h"
#include "support/ExpectError.h"

namespace {

using Kelvara3::QuantumInformation::Matrix;
using namespace Kelvara3::QuantumInformation;
using cd = std::complex<double>;
using CMatrix = Matrix<cd>;
using Eigen::MatrixXcd;

// Shared by the tests whose inner totals differ. Spacing, tabs and line breaks are part of the
// expected text.
const std::string kProductError =
    "Error.\n\t<Code Pos> MatrixInterface matrix_multply_on_left\n"
    "\t<Request> col_total() == other.row_total() \n\t<Problem>Here,col_total() != other.row_total()\n";

MatrixXcd random_dense(Eigen::Index rows, Eigen::Index cols, std::mt19937_64& rng) {
    std::normal_distribution<double> g;
    MatrixXcd m(rows, cols);
    // A single index runs down the columns, as Eigen stores matrices column by column by default.
    // Real and imaginary parts are drawn separately, so the matrix has no symmetry to hide a
    // missing conjugate.
    for (Eigen::Index i = 0; i < m.size(); ++i) m(i) = cd(g(rng), g(rng));
    return m;
}

// Every position inside the totals, read with at().
MatrixXcd read_all(const CMatrix& m) {
    MatrixXcd d(static_cast<Eigen::Index>(m.row_total()), static_cast<Eigen::Index>(m.col_total()));
    // The loops stop at the totals, so an entry written beyond them does not show up in the
    // result. Reading through at() rather than to_eigen() also puts element reads to the test in
    // the arithmetic checks.
    for (std::size_t r = 0; r < m.row_total(); ++r)
        for (std::size_t c = 0; c < m.col_total(); ++c)
            d(static_cast<Eigen::Index>(r), static_cast<Eigen::Index>(c)) = m.at(r, c);
    return d;
}

double max_diff(const MatrixXcd& a, const MatrixXcd& b) {
    // Eigen asserts on subtracting matrices of different sizes. Returning infinity instead makes
    // an EXPECT_LT on the result fail in the ordinary way.
    if (a.rows() != b.rows() || a.cols() != b.cols()) return INFINITY;
    // maxCoeff() may not be called on an empty matrix, so two empty matrices of equal size are
    // given the difference 0.
    return a.size() == 0 ? 0.0 : (a - b).cwiseAbs().maxCoeff();
}

// Shape is worked out from the entries when a dense matrix is given without one: an error of 1e-13
// on the diagonal still counts as IDENTITY, one of 1e-7 does not. The empty 0 x 3 matrix is
// IDENTITY too, having no entry that contradicts it. In this table dim() is the smaller of the two
// totals, for example 3 for 3 x 5.
TEST(Matrix, ConstructorsGiveTheirTotalsAndShapes) {
    MatrixXcd two_by_three = MatrixXcd::Zero(2, 3);
    two_by_three(0, 0) = two_by_three(1, 1) = 1.0;
    MatrixXcd almost = two_by_three;
    almost(0, 0) = 1.0 + 1e-7;
    MatrixXcd tiny_off = MatrixXcd::Identity(2, 2);
    tiny_off(1, 1) = 1.0 + 1e-13;
    struct Case {
        const char* name;
        CMatrix m;
        std::size_t rows, cols, dim;
        int shape;
    };
    const Case cases[] = {
        {"default", CMatrix(), 0, 0, 0, UNSET},
        {"identity 3", CMatrix(std::size_t{3}), 3, 3, 3, IDENTITY},
        {"dense 2x3 identity", CMatrix(two_by_three), 2, 3, 2, IDENTITY},
        {"dense 2x3 off by 1e-7", CMatrix(almost), 2, 3, 2, GENERAL},
        {"dense 2x2 off by 1e-13", CMatrix(tiny_off), 2, 2, 2, IDENTITY},
        {"dense square", CMatrix(MatrixXcd::Constant(2, 2, 0.5)), 2, 2, 2, SQUARE},
        {"dense empty", CMatrix(MatrixXcd(0, 3)), 0, 3, 0, IDENTITY},
        {"nested", CMatrix({{1.0, 2.0}, {3.0}}, 3, 5), 3, 5, 3, GENERAL},
        {"dense, moved in", CMatrix(MatrixXcd(MatrixXcd::Identity(3, 3))), 3, 3, 3, IDENTITY},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.m.row_total(), c.rows) << c.name;
        EXPECT_EQ(c.m.col_total(), c.cols) << c.name;
        EXPECT_EQ(c.m.dim(), c.dim) << c.name;
        EXPECT_EQ(c.m.shape(), c.shape) << c.name;
    }
    // For a matrix marked as a vector, dim() is its length: 1 x 4 gives 4, where the rule of the
    // smaller total would give 1.
    CMatrix row = CMatrix::from_dense(MatrixXcd::Zero(1, 4), ROW_VECTOR);
    EXPECT_EQ(row.dim(), 4U);
    EXPECT_EQ(CMatrix::from_dense(MatrixXcd::Zero(4, 1), COLUMN_VECTOR).dim(), 4U);
}

TEST(Matrix, UnwrittenPositionsReadZeroAndWritesAreKeptAnywhere) {
    CMatrix m(std::size_t{3});
    EXPECT_EQ(m.at(0, 1), cd(0.0));
    EXPECT_EQ(m.at(2, 2), cd(1.0));
    // Writing a 0 over an unwritten position must not change what is read there, whether or not
    // the zero is stored.
    m.set(0, 1, 0.0);
    EXPECT_EQ(m.at(0, 1), cd(0.0));
    // Outside the totals: kept, read back, and no part of the arithmetic.
    m.set(7, 9, cd(2, 3));
    EXPECT_EQ(m.at(7, 9), cd(2, 3));
    // A write at (7, 9) does not enlarge the totals; only set_totals() does that. The transpose
    // below therefore still sees a 3 x 3 identity.
    EXPECT_EQ(m.row_total(), 3U);
    EXPECT_EQ(read_all(m.transpose()), MatrixXcd::Identity(3, 3));
    EXPECT_EQ(m.at(1000, 1000), cd(0.0));
    // The one-index read is (i, 0), 0 when nothing was written there.
    CMatrix v = CMatrix::from_dense(MatrixXcd::Zero(2, 1), COLUMN_VECTOR);
    // On a column the one-index write goes to (i, 0), the same place the one-index read looks.
    v.set(1, cd(0, 1));
    EXPECT_EQ(v.at(1), cd(0, 1));
    EXPECT_EQ(v.at(5), cd(0.0));
    // Row 2 holds (2, 2) only: its column 0 reads 0 like any unwritten position.
    EXPECT_EQ(m.at(2), cd(0.0));
    CMatrix r = CMatrix::from_dense(MatrixXcd::Zero(1, 3), ROW_VECTOR);
    // On a row vector the one-index write goes to (0, i), while the one-index read stays at (i,
    // 0). The value is therefore read back with two indices.
    r.set(2, cd(5.0));
    EXPECT_EQ(r.at(0, 2), cd(5.0));
    // A 2 x 2 identity is neither a row nor a column, so a single index names no position to write
    // and the call throws.
    EXPECT_THROW(CMatrix(std::size_t{2}).set(1, cd(1.0)), std::runtime_error);
}

TEST(Matrix, GrowingTheTotalsRevealsWhatWasWrittenBeyondThem) {
    // Totals of 4 can be held densely, while 2^20 x 2^20 complex numbers would take 16 TiB. The
    // second pass can only work if the matrix keeps just its written entries, and both passes must
    // read alike.
    for (std::size_t grow : {std::size_t{4}, std::size_t{1} << 20}) {
        CMatrix m(MatrixXcd::Constant(2, 2, 1.0));
        m.set(3, 3, cd(9.0));
        m.set_totals(grow, grow);
        EXPECT_EQ(m.at(1, 1), cd(1.0)) << grow;
        EXPECT_EQ(m.at(3, 3), cd(9.0)) << grow;
        EXPECT_EQ(m.at(2, 2), cd(0.0)) << grow;
        // Shrinking the totals hides entries without erasing them: (1, 1) still reads 1 although
        // to_eigen() now gives a 1 x 1 matrix.
        m.set_totals(1, 1);
        EXPECT_EQ(m.at(1, 1), cd(1.0)) << grow;
        EXPECT_EQ(m.to_eigen(), MatrixXcd::Constant(1, 1, 1.0)) << grow;
    }
}

TEST(Matrix, HugeSparseMatricesCostWhatTheyHold) {
    // Held densely, 2^30 complex numbers would take 16 GiB, so the vector below has to live in
    // storage that grows with its written entries.
    const std::size_t n = std::size_t{1} << 30;
    CMatrix v = CMatrix::from_dense(MatrixXcd(0, 0), COLUMN_VECTOR);
    v.set_totals(n, 1);
    v.set(n - 1, 0, cd(3, 4));
    // The single entry 3 + 4i has modulus 5. Halving it gives 1.5 + 2i, and the conjugate
    // transpose then moves it to (0, n - 1) with the imaginary part negated.
    EXPECT_EQ(v.L2(), cd(5.0));
    v.update_by_scalar_multply(cd(0.5));
    EXPECT_EQ(v.at(n - 1), cd(1.5, 2));
    const CMatrix h = v.hermitian_conjugate();
    EXPECT_EQ(h.shape(), ROW_VECTOR);
    EXPECT_EQ(h.at(0, n - 1), cd(1.5, -2));
    const std::size_t side = std::size_t{1} << 16;
    // An identity of side 2^16 has 2^32 positions, or 64 GiB if written out, yet its last diagonal
    // entry must be readable.
    EXPECT_EQ(CMatrix(side).at(side - 1, side - 1), cd(1.0));
    // The inner totals agree, both being 1, so the refusal comes from the size of the result and
    // not from a mismatch.
    EXPECT_THROW(v.matrix_multply_on_left(h), std::runtime_error);  // 2^60 entries
}

TEST(Matrix, ArithmeticMatchesDenseEigenOnRandomShapes) {
    std::mt19937_64 rng(11);
    std::uniform_int_distribution<int> size(1, 9);
    for (int trial = 0; trial < 40; ++trial) {
        // The sizes chain as a x b, b x c and c x d, so that both x * y and y * z are defined and
        // the shapes are mostly rectangular.
        const int a = size(rng), b = size(rng), c = size(rng), d = size(rng);
        const MatrixXcd x = random_dense(a, b, rng);
        const MatrixXcd y = random_dense(b, c, rng);
        const MatrixXcd z = random_dense(c, d, rng);
        const CMatrix mx(x), my(y), mz(z);

        // Despite the method's name, the object itself is the left factor: the product is compared
        // with x * y.
        const CMatrix product = mx.matrix_multply_on_left(my);
        EXPECT_EQ(product.shape(), UNSET);
        EXPECT_LT(max_diff(read_all(product), x * y), 1e-12);
        const MatrixXcd kron = Eigen::kroneckerProduct(x, z).eval();
        EXPECT_LT(max_diff(read_all(mx.tensor_product_on_left(mz)), kron), 1e-12);
        // Transposing and conjugating only move entries and flip signs, so these comparisons are
        // exact, unlike the products above.
        EXPECT_EQ(read_all(mx.transpose()), MatrixXcd(x.transpose()));
        EXPECT_EQ(read_all(mx.T()), MatrixXcd(x.transpose()));
        EXPECT_EQ(read_all(mx.hermitian_conjugate()), MatrixXcd(x.adjoint()));
        EXPECT_EQ(read_all(mx.adjoint()), MatrixXcd(x.adjoint()));

        const double largest = Eigen::JacobiSVD<MatrixXcd>(x).singularValues()(0);
        // The norm of a matrix is its largest singular value, which Eigen lists first. The
        // tolerance is relative, as the value grows with the random size.
        EXPECT_NEAR(mx.L2().real(), largest, 1e-10 * largest);
        EXPECT_EQ(mx.L2().imag(), 0.0);

        CMatrix scaled(x);
        scaled.update_by_scalar_multply(cd(0.5, -2));
        EXPECT_LT(max_diff(read_all(scaled), cd(0.5, -2) * x), 1e-12);
        // The transpose of z is d x c, so the product with the a x b matrix is refused exactly
        // when b and d differ.
        if (b != d) {
            expect_runtime_error([&] { mx.matrix_multply_on_left(mz.transpose()); }, kProductError);
        }
    }
}

TEST(Matrix, EdgeProducts) {
    const CMatrix a(MatrixXcd::Ones(2, 3));
    expect_runtime_error([&] { a.matrix_multply_on_left(a); }, kProductError);
    const CMatrix p = a.matrix_multply_on_left(CMatrix(MatrixXcd::Ones(3, 4)));
    EXPECT_EQ(p.row_total(), 2U);
    EXPECT_EQ(p.col_total(), 4U);
    // Each entry sums three products of 1 by 1, one for each step along the inner total of 3.
    EXPECT_EQ(read_all(p), MatrixXcd::Constant(2, 4, 3.0));
    // An inner total of 0 gives zeros.
    const CMatrix z = CMatrix(MatrixXcd(2, 0)).matrix_multply_on_left(CMatrix(MatrixXcd(0, 3)));
    EXPECT_EQ(read_all(z), MatrixXcd::Zero(2, 3));

    MatrixXcd m(2, 2);
    m << 1, 2, 3, 4;
    // Entry (2r + i, 2c + j) is m(r, c) times I(i, j), so the object itself supplies the high
    // digits. Position (0, 2) is m(0, 1) = 2, (2, 0) is m(1, 0) = 3, and (0, 1) falls on a zero of
    // the identity.
    const CMatrix k = CMatrix(m).tensor_product_on_left(CMatrix(std::size_t{2}));
    EXPECT_EQ(k.at(0, 0), cd(1.0));
    EXPECT_EQ(k.at(1, 1), cd(1.0));
    EXPECT_EQ(k.at(0, 2), cd(2.0));
    EXPECT_EQ(k.at(2, 0), cd(3.0));
    EXPECT_EQ(k.at(3, 3), cd(4.0));
    EXPECT_EQ(k.at(0, 1), cd(0.0));
}

TEST(Matrix, ConjugateTransposeSwapsVectorShapes) {
    MatrixXcd v(4, 1);
    v << cd(1, 1), cd(2, -1), 0, cd(0, 3);
    const CMatrix h = CMatrix::from_dense(v, COLUMN_VECTOR).hermitian_conjugate();
    EXPECT_EQ(h.shape(), ROW_VECTOR);
    EXPECT_EQ(h.row_total(), 1U);
    EXPECT_EQ(read_all(h), MatrixXcd(v.adjoint()));
    EXPECT_EQ(h.hermitian_conjugate().shape(), COLUMN_VECTOR);
    // Only the two vector shapes have a counterpart to swap to; the transpose of this 2 x 3 matrix
    // comes back as UNSET.
    EXPECT_EQ(CMatrix(MatrixXcd::Ones(2, 3)).transpose().shape(), UNSET);
    EXPECT_FALSE(CMatrix::from_dense(v, COLUMN_VECTOR).is_hermitian());
    EXPECT_FALSE(h.is_hermitian());
}

TEST(Matrix, HermiticityToleratesLessThan1e4) {
    MatrixXcd close(2, 2), far(2, 2), nan(2, 2);
    // The entry 1e-5i is compared with the conjugate of -2e-5i, which is 2e-5i, so the difference
    // is 1e-5 and within the tolerance. In the next matrix 2e-4 stands against 0 and is outside
    // it.
    close << 1, cd(0, 1e-5), cd(0, -2e-5), 1;
    far << 1, 2e-4, 0, 1;
    // Comparisons with NaN are false, so a check that only looks for differences above the
    // tolerance would let this matrix pass. It has to be refused.
    nan << 1, 0, 0, std::numeric_limits<double>::quiet_NaN();
    EXPECT_TRUE(CMatrix(close).is_hermitian());
    EXPECT_FALSE(CMatrix(far).is_hermitian());
    EXPECT_FALSE(CMatrix(nan).is_hermitian());
    EXPECT_FALSE(CMatrix(MatrixXcd::Identity(2, 3)).is_hermitian());
    // A matrix with no entries has no pair that disagrees and counts as hermitian.
    EXPECT_TRUE(CMatrix().is_hermitian());
}

TEST(Matrix, NormsOfVectorsAndMatrices) {
    const MatrixXcd v{{3.0}, {cd(0, 4)}};
    EXPECT_EQ(CMatrix::from_dense(v, COLUMN_VECTOR).L2(), cd(5.0));
    // Transposing without conjugating leaves the moduli alone, so the row has the same norm,
    // sqrt(9 + 16) = 5.
    EXPECT_EQ(CMatrix::from_dense(v.transpose(), ROW_VECTOR).L2(), cd(5.0));
    MatrixXcd d = MatrixXcd::Zero(2, 2);
    // The diagonal 2, -7 tells several norms apart: the largest singular value is 7, the largest
    // eigenvalue is 2, and the root of the summed squares is sqrt(53), about 7.28.
    d(0, 0) = 2;
    d(1, 1) = -7;
    EXPECT_NEAR(CMatrix::from_dense(d, SQUARE).L2().real(), 7.0, 1e-12);
    EXPECT_EQ(CMatrix().L2(), cd(0.0));
    EXPECT_EQ(CMatrix(MatrixXcd(3, 0)).L2(), cd(0.0));
}

// (3, 4i) x 10^-162 and x 10^200 have norms 5e-162 and 5e200 in every
// storage of a vector (a column, a row of a taller matrix, the map), though
// their squares leave the doubles; so do the largest singular values.
TEST(Matrix, NormsOfTinyAndHugeVectorsAndMatrices) {
    for (const double unit : {1e-162, 1e200}) {
        const cd a(3 * unit, 0.0);
        const cd b(0.0, 4 * unit);
        const double want = 5 * unit;
        MatrixXcd column(2, 1);
        column << a, b;
        // Only the first row belongs to the vector once this is marked ROW_VECTOR. In a two-row
        // matrix stored by columns, the entries of that row are not next to each other in memory.
        MatrixXcd rows = MatrixXcd::Zero(2, 2);
        rows.row(0) << a, b;
        CMatrix sparse = CMatrix::from_dense(MatrixXcd(0, 0), COLUMN_VECTOR);
        sparse.set_totals(std::size_t{1} << 20, 1);
        sparse.set(7, 0, a);
        sparse.set(9, 0, b);
        for (const CMatrix& v : {CMatrix::from_dense(column, COLUMN_VECTOR), CMatrix::from_dense(rows, ROW_VECTOR), sparse}) {
            // Doubles near a value v lie between about 1.1e-16 v and 2.2e-16 v apart, so 2e-16 of
            // the wanted norm allows an error of one unit in the last place at most.
            EXPECT_NEAR(v.L2().real(), want, 2e-16 * want) << unit << " shape " << v.shape();
            EXPECT_EQ(v.L2().imag(), 0.0);
        }
        MatrixXcd d = MatrixXcd::Zero(2, 2);
        d(0, 0) = a;
        d(1, 1) = b;
        // The singular values are the moduli 3 and 4 times the unit, and the larger one is the
        // norm.
        EXPECT_NEAR(CMatrix::from_dense(d, SQUARE).L2().real(), 4 * unit, 1e-12 * unit) << unit;
    }
}

TEST(Matrix, NormsOfNonFiniteMatricesAreNotFinite) {
    const double inf = std::numeric_limits<double>::infinity();
    MatrixXcd m = MatrixXcd::Identity(3, 3);
    // One infinite entry makes the norm infinite. Once a NaN is added as well, the NaN must win
    // over the infinity, and in both cases the imaginary part stays 0.
    m(1, 2) = cd(0, inf);
    EXPECT_EQ(CMatrix(m).L2(), cd(inf));
    m(2, 0) = std::numeric_limits<double>::quiet_NaN();
    EXPECT_TRUE(std::isnan(CMatrix(m).L2().real()));
    EXPECT_EQ(CMatrix(m).L2().imag(), 0.0);
}

TEST(Matrix, TextFormsWriteEveryPosition) {
    MatrixXcd m(2, 2);
    m << 1, 0.5, cd(-2, -1), 0;
    // The plus sign is written whatever follows it, so a negative imaginary part appears as +-1j.
    // With true as the argument, a line break follows each row.
    EXPECT_EQ(CMatrix(m).to_string(false), "[ [1+0j 0.5+0j] [-2+-1j 0+0j] ] ");
    EXPECT_EQ(CMatrix(std::size_t{2}).to_string(true), "[ [1+0j 0+0j]\n[0+0j 1+0j]\n] ");
    EXPECT_EQ(CMatrix().to_string(true), "[ ] ");
    EXPECT_EQ(CMatrix().to_string(false), "[ ] ");
    MatrixXcd third(1, 1);
    third << cd(1.0 / 3.0, 1e-20);
    // Numbers carry 15 significant digits, so one third ends after fifteen 3s, and small parts
    // switch to an exponent.
    EXPECT_EQ(CMatrix(third).to_string(false), "[ [0.333333333333333+1e-20j] ] ");
}

TEST(Matrix, EigenSolverAndNestedCopies) {
    MatrixXcd m(2, 2);
    m << 2, 0, 0, 3;
    CMatrix a(m);
    const auto solver = a.get_eigen_solver();
    // The sum of the eigenvalues is the trace, 2 + 3, which holds in whatever order the solver
    // lists them.
    EXPECT_NEAR(solver.eigenvalues().real().sum(), 5.0, 1e-12);
    CMatrix rect(MatrixXcd::Ones(2, 3));
    EXPECT_THROW(rect.get_eigen_solver(), std::runtime_error);
    // Rows shorter than the column total, an empty one included, are read as if filled up with
    // zeros.
    const auto nested = CMatrix({{1.0}, {}}, 2, 2).to_nested_vector();
    ASSERT_EQ(nested.size(), 2U);
    EXPECT_EQ(nested[0], (std::vector<cd>{1.0, 0.0}));
    EXPECT_EQ(nested[1], (std::vector<cd>{0.0, 0.0}));
}

TEST(Matrix, CloseComparesShapeTotalsAndElements) {
    const CMatrix identity(std::size_t{4});
    const CMatrix square = CMatrix::from_dense(MatrixXcd::Identity(4, 4), SQUARE);
    // The two matrices hold the same entries, but one is marked IDENTITY and the other SQUARE, and
    // the shape alone makes them differ.
    EXPECT_FALSE(identity.is_close_to(square, 1e-4));
    MatrixXcd shifted = MatrixXcd::Identity(4, 4);
    shifted(1, 2) = cd(0, 0.5e-4);
    EXPECT_TRUE(square.is_close_to(CMatrix::from_dense(shifted, SQUARE), 1e-4));
    // A difference equal to the tolerance already counts as too far: the comparison is strict, so
    // 0.5e-4 passes and 1e-4 does not.
    shifted(1, 2) = cd(1e-4, 0);
    EXPECT_FALSE(square.is_close_to(CMatrix::from_dense(shifted, SQUARE), 1e-4));
}

}  // namespace
