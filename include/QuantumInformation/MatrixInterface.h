// The one matrix type of the quantum-information library: a complex matrix
// with row and column totals and a shape code, whose entries read 0 unless
// written. States, unitaries, Kraus operators and channel matrices all live in
// it.
//
// Storage: entries inside the totals are kept in dense column-major storage
// as soon as a fair share of them is written (products, conversions and data
// constructors produce it directly), so arithmetic runs on Eigen. Until then,
// and for any entry written outside the totals, entries sit in a small ordered
// map: a basis state of 30 qubits costs what it holds, and a write beyond the
// totals is kept and read back as before. Whether an entry is "stored" is not
// observable; every read of an unwritten position gives 0.
#pragma once

#include <atomic>
#include <complex>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include <Eigen/Core>
#include <Eigen/Eigenvalues>

namespace Kelvara3 {
namespace QuantumInformation {

// What a matrix is known to be. Equality tests compare it as a whole.
enum MatrixShape : int {
    ROW_VECTOR = 0,
    COLUMN_VECTOR = 1,
    SQUARE = 2,
    GENERAL = 3,
    IDENTITY = 4,
    UNSET = 5,
};

// A number for the entries of one matrix: a copy shares it, and any change
// of an entry or a total, or a move away, gives a number no matrix had
// before. Whatever is computed once from the entries and kept keys on it.
// A change only forgets the number and the next read takes a new one, so
// that writing a matrix entry by entry costs no shared counter per entry.
class MatrixRevision {
public:
    MatrixRevision() noexcept = default;
    MatrixRevision(const MatrixRevision& other) noexcept : m_value(other.m_value.load(std::memory_order_relaxed)) {}
    MatrixRevision& operator=(const MatrixRevision& other) noexcept {
        m_value.store(other.m_value.load(std::memory_order_relaxed), std::memory_order_relaxed);
        return *this;
    }
    MatrixRevision(MatrixRevision&& other) noexcept : MatrixRevision(other) { other.renew(); }
    MatrixRevision& operator=(MatrixRevision&& other) noexcept {
        *this = other;
        other.renew();
        return *this;
    }
    ~MatrixRevision() = default;

    void renew() noexcept { m_value.store(0, std::memory_order_relaxed); }
    // Safe from several threads at once, like any other read of a matrix.
    std::uint64_t value() const noexcept {
        std::uint64_t current = m_value.load(std::memory_order_relaxed);
        if (current != 0) return current;
        const std::uint64_t fresh = next();
        return m_value.compare_exchange_strong(current, fresh, std::memory_order_relaxed) ? fresh : current;
    }

private:
    // Never 0, which stands for "not taken since the last change".
    static std::uint64_t next() noexcept;
    mutable std::atomic<std::uint64_t> m_value{0};
};

template <typename Scalar>
class Matrix {
public:
    using value_type = Scalar;
    using dense_type = Eigen::Matrix<Scalar, Eigen::Dynamic, Eigen::Dynamic>;

    // Read access to the entries inside some totals as one dense matrix: the
    // storage itself when it already holds exactly them, otherwise a copy.
    class DenseView {
    public:
        const dense_type& operator*() const { return m_ref != nullptr ? *m_ref : m_copy; }
        const dense_type* operator->() const { return &**this; }

    private:
        friend class Matrix;
        explicit DenseView(const dense_type* ref) : m_ref(ref) {}
        explicit DenseView(dense_type copy) : m_ref(nullptr), m_copy(std::move(copy)) {}
        const dense_type* m_ref;
        dense_type m_copy;
    };

    // Empty, 0 x 0, shape UNSET.
    Matrix();
    // The n x n identity, shape IDENTITY.
    explicit Matrix(std::size_t n);
    // Every entry of the dense matrix; shape IDENTITY when it passes the
    // identity test (relative precision 1e-12, any shape), else SQUARE or
    // GENERAL.
    explicit Matrix(const dense_type& data);
    // The same, taking over the storage of `data`.
    explicit Matrix(dense_type&& data);
    // Totals from the two numbers, shape GENERAL; element j of inner vector i
    // goes to (i, j) for every element given, inside the totals or not.
    Matrix(const std::vector<std::vector<Scalar>>& data, std::size_t row_total,
           std::size_t col_total);

    // A matrix holding `data` as it is, with the given shape (no identity test).
    static Matrix from_dense(dense_type data, int shape);

    // A large matrix's entries are copied on the team (FreshPages.h): a
    // state of 24 qubits is 256 MiB, whose fresh pages one thread would
    // bring in and fill alone.
    Matrix(const Matrix& other);
    Matrix(Matrix&&) noexcept = default;
    Matrix& operator=(const Matrix& other);
    Matrix& operator=(Matrix&&) noexcept = default;
    ~Matrix() = default;

    std::size_t row_total() const { return m_row_total; }
    std::size_t col_total() const { return m_col_total; }
    // The column total for a ROW_VECTOR, else the row total.
    std::size_t dim() const { return m_shape == ROW_VECTOR ? m_col_total : m_row_total; }
    int shape() const { return m_shape; }
    void set_shape(int shape) { m_shape = shape; }
    // Changes the totals only: every entry keeps its position, so positions
    // that come inside read what was written there (0 if nothing was).
    void set_totals(std::size_t row_total, std::size_t col_total);

    // The value at (row, col), 0 when nothing was written there. No bounds check.
    Scalar at(std::size_t row, std::size_t col) const {
        if (m_dense_mode && row < m_row_total && col < m_col_total) {
            return m_dense(static_cast<Eigen::Index>(row), static_cast<Eigen::Index>(col));
        }
        return sparse_at(row, col);
    }
    // Element (index, 0).
    Scalar at(std::size_t index) const { return at(index, 0); }
    // Stores the value at (row, col), inside the totals or not.
    void set(std::size_t row, std::size_t col, Scalar value);
    // Vectors only: (index, 0) of a COLUMN_VECTOR, (0, index) of a ROW_VECTOR.
    void set(std::size_t index, Scalar value);

    // this x other. Throws the product error when the inner totals differ.
    Matrix matrix_multply_on_left(const Matrix& other) const;
    // this (x) other, this being the outer (left) factor.
    Matrix tensor_product_on_left(const Matrix& other) const;
    Matrix transpose() const;
    Matrix T() const { return transpose(); }
    Matrix hermitian_conjugate() const;
    Matrix adjoint() const { return hermitian_conjugate(); }
    // Equal to its conjugate transpose in shape, totals and every element
    // (1e-4 on the real and imaginary parts); vectors never are.
    bool is_hermitian() const;
    // Euclidean norm of a vector, largest singular value of anything else, 0
    // for a matrix without entries; imaginary part 0.
    Scalar L2() const;
    void update_by_scalar_multply(Scalar factor);
    // "[ " then one "[a+bj ...]" per row, each followed by "\n" (true) or " "
    // (false), then "] "; numbers as a stream writes them with precision 15.
    std::string to_string(bool rows_on_lines) const;
    Eigen::ComplexEigenSolver<dense_type> get_eigen_solver();
    std::vector<std::vector<Scalar>> to_nested_vector() const;
    // The gate matrix given on the ordered qubit list `self` placed onto the
    // ordered list `target` (identity on the other qubits). On both lists the
    // first listed qubit is the most significant bit of an index.
    Matrix convert(const std::vector<std::size_t>& self, const std::vector<std::size_t>& target) const;

    // A dense copy of the entries inside the totals.
    dense_type to_eigen() const;
    DenseView dense_view() const;
    // Same shape and totals, and every element within `tolerance` (strictly)
    // in both the real and the imaginary part; NaN is never within.
    bool is_close_to(const Matrix& other, double tolerance) const;

protected:
    // Writes the entries inside the totals by columns into `out` (fresh
    // storage of row total x column total entries) on the team, so that its
    // pages come in where the passes over it run, not on one thread
    // (FreshPages.h); for a matrix held in the map, zeros and then the
    // stored entries, so that a basis state of 2^n amplitudes costs no dense
    // copy of its own. The caller has checked that the totals multiply
    // without overflow.
    void write_entries_on_team(Scalar* out) const;
    // Takes `entries` (row total x column total, by columns) as the entries
    // inside the totals, without a copy; entries written outside the totals
    // stay.
    void take_entries(dense_type&& entries);

    // Sum of |a|^2 over row 0 (ROW_VECTOR) or column 0 (otherwise) up to
    // dim(), as `at` reads them, visiting only what is stored: a vector of 2^60
    // positions holding one amplitude costs one term.
    double vector_squared_norm() const;

    // The Euclidean norm of the vector that vector_squared_norm sums, as
    // root x 2^exponent. Where that sum is a normal double large enough that
    // no square lost below the normal range can have moved it (a norm
    // between about 1e-146 and 1e154) the root is its square root and the
    // exponent 0, as the plain formula gives. Otherwise the parts are summed
    // again divided by a power of two that brings the largest into
    // [0.5, 1): the same bits as the plain formula on the scaled vector, a
    // finite nonzero root for every finite nonzero vector. The root is 0 for
    // the zero vector, infinite when a part is, NaN when one is NaN.
    struct ScaledNorm {
        double root;
        int exponent;
    };
    ScaledNorm vector_norm() const;

    // See MatrixRevision.
    std::uint64_t revision() const { return m_revision.value(); }

    // Applies f to every entry inside the totals in place. Positions never
    // written may be skipped, so f must map 0 to 0; it must not throw (a
    // large matrix is transformed on the team).
    template <class F>
    void transform_inside(F f) {
        m_revision.renew();
        if (m_dense_mode) {
            each_dense_slice([&f](Scalar* entries, std::size_t count) {
                for (std::size_t i = 0; i < count; ++i) entries[i] = f(entries[i]);
            });
            return;
        }
        for (auto& entry : m_sparse) {
            if (entry.first.first < m_row_total && entry.first.second < m_col_total) entry.second = f(entry.second);
        }
    }

private:
    using Key = std::pair<std::size_t, std::size_t>;

    // Runs body(first, count) over the dense storage in fixed slices, on the
    // team where it is large.
    void each_dense_slice(const std::function<void(Scalar*, std::size_t)>& body);

    // vector_squared_norm of the vector times `scale` (a power of two), or
    // of the vector itself.
    template <bool kScaled>
    double squared_norm_times(double scale) const;
    // The largest magnitude of a real or imaginary part among the entries
    // vector_squared_norm reads, none of them NaN.
    double largest_vector_part() const;

    Scalar sparse_at(std::size_t row, std::size_t col) const;
    // Moves to dense storage once the map holds a quarter of the positions.
    void densify_if_filled();
    void densify();
    // Moves the map's entries inside the totals into the dense storage.
    void absorb_inside();
    // Copies the nonzero dense entries outside the given totals into the map.
    void spill_outside(std::size_t row_total, std::size_t col_total);

    std::size_t m_row_total = 0;
    std::size_t m_col_total = 0;
    int m_shape = UNSET;
    // True: m_dense is m_row_total x m_col_total and holds every entry inside
    // the totals, and m_sparse only entries outside them. False: m_dense is
    // empty and m_sparse holds every entry.
    bool m_dense_mode = true;
    dense_type m_dense;
    std::map<Key, Scalar> m_sparse;
    MatrixRevision m_revision;
};

// A matrix known to be square; no data or operations of its own.
template <typename Scalar>
class SquareMatrix : public Matrix<Scalar> {
public:
    using Matrix<Scalar>::Matrix;
    SquareMatrix() = default;
    explicit SquareMatrix(const Matrix<Scalar>& m) : Matrix<Scalar>(m) {}
    explicit SquareMatrix(Matrix<Scalar>&& m) : Matrix<Scalar>(std::move(m)) {}
};

extern template class Matrix<std::complex<double>>;
extern template class SquareMatrix<std::complex<double>>;

// Dense storage of rows x cols, zero-filled; throws std::runtime_error when
// the size overflows or cannot be allocated.
Eigen::MatrixXcd allocate_dense(std::size_t rows, std::size_t cols, bool zero = true);

// Square and equal to its conjugate transpose within the tolerance (strictly,
// in the real and the imaginary part); with 1e-4 the test of
// Matrix::is_hermitian on dense data.
bool is_hermitian_dense(const Eigen::MatrixXcd& m, double tolerance = 1e-4);

// The failures of matrix_multply_on_left and get_eigen_solver, for the same
// steps computed on dense data outside the matrix type.
[[noreturn]] void throw_product_error();
[[noreturn]] void throw_eigen_solver_error();

}  // namespace QuantumInformation
}  // namespace Kelvara3
