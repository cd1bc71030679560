// Storage, element access and arithmetic of the quantum-information matrix.
// Arithmetic reads each operand as one dense block (the storage itself in the
// usual case) and runs on Eigen; only the totals bound what an operation
// reads, entries written outside them are left where they are.
#include "QuantumInformation/MatrixInterface.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <iterator>
#include <limits>
#include <new>
#include <sstream>
#include <stdexcept>
#include <string>

#include <Eigen/SVD>

#include "FreshPages.h"

namespace Kelvara3 {
namespace QuantumInformation {

namespace {

// Eigen indexes with a signed type while totals are std::size_t. The cast is only meaningful up to
// Eigen's largest index, a bound that allocate_dense enforces before a block exists.
Eigen::Index idx(std::size_t i) { return static_cast<Eigen::Index>(i); }

// The entries [begin, end) from `first` on, as a column.
template <typename Scalar>
Eigen::Map<const Eigen::Matrix<Scalar, Eigen::Dynamic, 1>> entries_from(const Scalar* first, std::size_t begin,
                                                                        std::size_t end) {
    // A view, not a copy: it points into the caller's storage and is valid only while that storage
    // is. begin must not exceed end, since the unsigned difference would wrap.
    return Eigen::Map<const Eigen::Matrix<Scalar, Eigen::Dynamic, 1>>(first + begin, idx(end - begin));
}

// rows * cols, or nothing when it overflows.
bool checked_area(std::size_t rows, std::size_t cols, std::size_t& area) {
    // Dividing the limit avoids computing a product that could wrap; the rows != 0 test keeps the
    // division legal. With a 64-bit size_t, 2^32 x 2^32 is refused because 2^32 > (2^64 - 1) /
    // 2^32.
    if (rows != 0 && cols > std::numeric_limits<std::size_t>::max() / rows) {
        // area keeps its old value on this path, so a caller may use it only after a true result.
        return false;
    }
    area = rows * cols;
    return true;
}

std::string size_text(std::size_t rows, std::size_t cols) {
    return std::to_string(rows) + " x " + std::to_string(cols);
}

// Both parts within the tolerance, strictly; NaN never is.
template <typename Scalar>
bool close(const Scalar& a, const Scalar& b, double tolerance) {
    // Strict comparison means a tolerance of 0 accepts nothing, not even equal values. Two equal
    // infinities also fail, because their difference is NaN.
    return std::abs(a.real() - b.real()) < tolerance && std::abs(a.imag() - b.imag()) < tolerance;
}

}  // namespace

void throw_product_error() {
    std::ostringstream os;
    os << "Error.\n"
       << "\t<Code Pos> MatrixInterface matrix_multply_on_left\n"
       << "\t<Request> col_total() == other.row_total() \n"
       << "\t<Problem>Here,col_total() != other.row_total()\n";
    throw std::runtime_error(os.str());
}

// Raised both for a matrix that is not square and for a solver that does not report success, so
// the message alone does not tell the two apart.
void throw_eigen_solver_error() {
    std::ostringstream os;
    os << "Error: "
       << "\t<Code Pos> : MatrixInterface Matrix::get_eigen_solver()\n"
       << "\t<Problem>:Eigen::ComplexEigenSolver<Eigen::MatrixXcd> failed solving and preparing eigen "
          "val and eigen vector .\n";
    throw std::runtime_error(os.str());
}

// Compares each entry with the conjugate of its mirror. On the diagonal the real parts cancel and
// the imaginary difference is twice the imaginary part, so with a tolerance of 1e-8 a diagonal
// imaginary part must stay below 5e-9.
bool is_hermitian_dense(const Eigen::MatrixXcd& m, double tolerance) {
    if (m.rows() != m.cols()) return false;
    for (Eigen::Index j = 0; j < m.cols(); ++j) {
        for (Eigen::Index i = 0; i < m.rows(); ++i) {
            if (!close(m(i, j), std::conj(m(j, i)), tolerance)) return false;
        }
    }
    return true;
}

// With zero false the entries are uninitialised, and the caller must write every one before
// anything reads them. Failures of size and of memory both leave as std::runtime_error.
Eigen::MatrixXcd allocate_dense(std::size_t rows, std::size_t cols, bool zero) {
    std::size_t area = 0;
    constexpr auto kMaxIndex = static_cast<std::size_t>(std::numeric_limits<Eigen::Index>::max());
    // checked_area runs first so that area is set when the last test reads it. The separate row
    // and column limits matter for empty shapes: 0 x 2^63 has area 0 yet does not fit Eigen's
    // index. The last test bounds the byte count: 2^60 entries of 16 bytes would need 2^64 bytes.
    if (!checked_area(rows, cols, area) || rows > kMaxIndex || cols > kMaxIndex ||
        area > std::numeric_limits<std::size_t>::max() / sizeof(std::complex<double>)) {
        throw std::runtime_error("Error: a " + size_text(rows, cols) + " matrix is too large to hold.");
    }
    try {
        // Not Zero(): GCC turns an allocation followed by a clear into calloc,
        // on the path that needs no clear too, and a 1 MiB matrix about to be
        // overwritten then costs as much to clear as to fill.
        Eigen::MatrixXcd m(idx(rows), idx(cols));
        if (zero) {
            make_pages_writable(m.data(), area * sizeof(std::complex<double>));
            m.setZero();
        }
        return m;
    } catch (const std::bad_alloc&) {
        throw std::runtime_error("Error: cannot allocate a " + size_text(rows, cols) + " matrix.");
    }
}

// ---- construction -------------------------------------------------------------

std::uint64_t MatrixRevision::next() noexcept {
    // fetch_add returns the value before the increment, so the first number handed out is 1.
    // Relaxed order is enough because only the uniqueness of the number matters; no other data is
    // published through the counter.
    static std::atomic<std::uint64_t> counter{0};
    return counter.fetch_add(1, std::memory_order_relaxed) + 1;
}

template <typename Scalar>
Matrix<Scalar>::Matrix() = default;

template <typename Scalar>
Matrix<Scalar>::Matrix(std::size_t n) : m_row_total(n), m_col_total(n), m_shape(IDENTITY), m_dense_mode(false) {
    // Only the diagonal is written, so a large identity costs n map entries and not n * n numbers.
    for (std::size_t i = 0; i < n; ++i) {
        m_sparse.emplace(Key(i, i), Scalar(1.0, 0.0));
    }
    // n entries reach a quarter of n * n only up to n = 4: there 4 * 4 >= 16 turns dense, while n
    // = 5 gives 20 < 25 and stays in the map.
    densify_if_filled();
}

// The shape is judged from the contents: identity within 1e-12 is tried first, because an identity
// would otherwise be tagged merely SQUARE. The test reads entries, so it costs a pass that
// from_dense avoids.
template <typename Scalar>
Matrix<Scalar>::Matrix(const dense_type& data)
    : m_row_total(static_cast<std::size_t>(data.rows())),
      m_col_total(static_cast<std::size_t>(data.cols())),
      m_shape(data.isIdentity(1e-12) ? IDENTITY : (data.rows() == data.cols() ? SQUARE : GENERAL)),
      m_dense(data) {}

// The totals and the shape are read from data before it is moved from. Members are initialised in
// the order of their declaration, so m_dense has to stay declared after them.
template <typename Scalar>
Matrix<Scalar>::Matrix(dense_type&& data)
    : m_row_total(static_cast<std::size_t>(data.rows())),
      m_col_total(static_cast<std::size_t>(data.cols())),
      m_shape(data.isIdentity(1e-12) ? IDENTITY : (data.rows() == data.cols() ? SQUARE : GENERAL)),
      m_dense(std::move(data)) {}

namespace {

// Copies a large block in slices into uninitialised memory. Each slice writes its own range
// [begin, end) of the target, so no two workers share an entry.
template <typename Dense>
Dense copied_on_team(const Dense& from) {
    const auto count = static_cast<std::size_t>(from.size());
    // Below kFreshBufferBytes the ordinary Eigen copy is taken and no slices are set up.
    if (count * sizeof(typename Dense::Scalar) < kFreshBufferBytes) return from;
    Dense to = allocate_dense(static_cast<std::size_t>(from.rows()), static_cast<std::size_t>(from.cols()), false);
    const auto* source = from.data();
    auto* target = to.data();
    fill_fresh(target, count, [source, target](std::size_t begin, std::size_t end) {
        std::copy(source + begin, source + end, target + begin);
    });
    return to;
}

}  // namespace

// The copy keeps the storage mode and also the revision number, since its contents equal the
// source's. The first later change through set or set_totals renews the number on that object
// alone.
template <typename Scalar>
Matrix<Scalar>::Matrix(const Matrix& other)
    : m_row_total(other.m_row_total),
      m_col_total(other.m_col_total),
      m_shape(other.m_shape),
      m_dense_mode(other.m_dense_mode),
      m_dense(copied_on_team(other.m_dense)),
      m_sparse(other.m_sparse),
      m_revision(other.m_revision) {}

template <typename Scalar>
Matrix<Scalar>& Matrix<Scalar>::operator=(const Matrix& other) {
    // The full copy is built before anything here changes, so a failed allocation leaves this
    // matrix as it was. The temporary must bind to a move assignment; without one this line would
    // call itself without end.
    if (this != &other) *this = Matrix(other);
    return *this;
}

template <typename Scalar>
Matrix<Scalar>::Matrix(const std::vector<std::vector<Scalar>>& data, std::size_t row_total,
                       std::size_t col_total)
    : m_row_total(row_total), m_col_total(col_total), m_shape(GENERAL), m_dense_mode(false) {
    // Counts what the rows really hold, which may be ragged. At a quarter of the area or more, the
    // block is allocated up front so that the entries skip the map: for 3 x 3, three values give
    // 12 >= 9 and go dense, two give 8 and start sparse.
    std::size_t given = 0;
    for (const auto& row : data) given += row.size();
    std::size_t area = 0;
    if (checked_area(row_total, col_total, area) && given * 4 >= area) {
        densify();
    }
    // The data may reach past the totals; set keeps such entries in the map. Positions that data
    // does not cover read as 0.
    for (std::size_t i = 0; i < data.size(); ++i) {
        for (std::size_t j = 0; j < data[i].size(); ++j) set(i, j, data[i][j]);
    }
}

// Takes the shape as given, without inspecting the entries. It never sets the storage mode, so it
// relies on a default-constructed matrix being in dense mode.
template <typename Scalar>
Matrix<Scalar> Matrix<Scalar>::from_dense(dense_type data, int shape) {
    Matrix m;
    m.m_row_total = static_cast<std::size_t>(data.rows());
    m.m_col_total = static_cast<std::size_t>(data.cols());
    m.m_shape = shape;
    m.m_dense = std::move(data);
    return m;
}

// ---- storage ------------------------------------------------------------------

template <typename Scalar>
Scalar Matrix<Scalar>::sparse_at(std::size_t row, std::size_t col) const {
    // Spares building a key and searching when nothing is stored, which is common in dense mode
    // where the map holds only entries outside the totals.
    if (m_sparse.empty()) return Scalar(0.0, 0.0);
    const auto it = m_sparse.find(Key(row, col));
    return it == m_sparse.end() ? Scalar(0.0, 0.0) : it->second;
}

template <typename Scalar>
void Matrix<Scalar>::densify_if_filled() {
    std::size_t area = 0;
    // An area that overflows can never be held as a block, so such a matrix stays sparse whatever
    // is written to it.
    if (m_dense_mode || !checked_area(m_row_total, m_col_total, area)) return;
    // The count includes entries outside the totals. An area of 0 always passes, so an empty
    // matrix becomes dense with an empty block.
    if (m_sparse.size() * 4 >= area) densify();
}

template <typename Scalar>
void Matrix<Scalar>::densify() {
    // Allocation comes before the mode changes: if it throws, the matrix is still sparse and the
    // map complete. The block has to start at zero, because absorb_inside writes only the
    // positions found in the map.
    m_dense = allocate_dense(m_row_total, m_col_total);
    m_dense_mode = true;
    absorb_inside();
}

// Keeps the rule of dense mode that a position inside the totals lives in the block and never also
// in the map. Without the erase, passes that add up block and map would count it twice.
template <typename Scalar>
void Matrix<Scalar>::absorb_inside() {
    for (auto it = m_sparse.begin(); it != m_sparse.end();) {
        if (it->first.first < m_row_total && it->first.second < m_col_total) {
            m_dense(idx(it->first.first), idx(it->first.second)) = it->second;
            // erase returns the next iterator; incrementing the erased one would be invalid.
            it = m_sparse.erase(it);
        } else {
            ++it;
        }
    }
}

// Copies to the map the nonzero block entries that fall outside the given totals and leaves the
// block itself unchanged. Passing 0, 0 puts every entry outside and so saves the whole block.
template <typename Scalar>
void Matrix<Scalar>::spill_outside(std::size_t row_total, std::size_t col_total) {
    for (Eigen::Index c = 0; c < m_dense.cols(); ++c) {
        for (Eigen::Index r = 0; r < m_dense.rows(); ++r) {
            const auto ur = static_cast<std::size_t>(r);
            const auto uc = static_cast<std::size_t>(c);
            if ((ur >= row_total || uc >= col_total) && m_dense(r, c) != Scalar(0.0, 0.0)) {
                m_sparse[Key(ur, uc)] = m_dense(r, c);
            }
        }
    }
}

template <typename Scalar>
void Matrix<Scalar>::set(std::size_t row, std::size_t col, Scalar value) {
    // The number changes even when the value written equals the old one, so a new revision means a
    // possible change, not a certain one.
    m_revision.renew();
    if (m_dense_mode && row < m_row_total && col < m_col_total) {
        m_dense(idx(row), idx(col)) = value;
        return;
    }
    // Reached in sparse mode, or in dense mode for a position outside the totals. The totals do
    // not grow; the entry waits in the map until set_totals brings it inside.
    m_sparse[Key(row, col)] = value;
    densify_if_filled();
}

// The shape tag alone decides which coordinate the index is, so a matrix of n x 1 that was not
// tagged as a vector is refused.
template <typename Scalar>
void Matrix<Scalar>::set(std::size_t index, Scalar value) {
    switch (m_shape) {
        case COLUMN_VECTOR: set(index, 0, value); return;
        case ROW_VECTOR: set(0, index, value); return;
        default:
            throw std::runtime_error("Error: Matrix::set with one index needs a row or a column vector.");
    }
}

template <typename Scalar>
void Matrix<Scalar>::set_totals(std::size_t row_total, std::size_t col_total) {
    // Unchanged totals leave the revision alone.
    if (row_total == m_row_total && col_total == m_col_total) return;
    m_revision.renew();
    if (m_dense_mode) {
        // Written entries that leave the totals go to the map; a zero reads
        // the same whether kept or not.
        spill_outside(row_total, col_total);
        // The block is kept while the new area is at most four times the old or 4096 entries,
        // whichever is larger. From 4 x 4 the limit is 4096: 64 x 64 stays dense, 65 x 65 = 4225
        // goes to the map. The result for the old area needs no test, as a block of that size
        // already exists.
        std::size_t old_area = 0;
        std::size_t new_area = 0;
        checked_area(m_row_total, m_col_total, old_area);
        const bool fits = checked_area(row_total, col_total, new_area);
        if (fits && new_area <= std::max<std::size_t>(4 * old_area, 4096)) {
            dense_type d = allocate_dense(row_total, col_total);
            // Only the corner common to both sizes is copied; what is cut off was already spilled
            // into the map.
            const Eigen::Index r = std::min(m_dense.rows(), idx(row_total));
            const Eigen::Index c = std::min(m_dense.cols(), idx(col_total));
            d.topLeftCorner(r, c) = m_dense.topLeftCorner(r, c);
            m_dense = std::move(d);
            // The totals must change before absorb_inside, which decides by them what is inside.
            m_row_total = row_total;
            m_col_total = col_total;
            // Entries written outside the old totals may now be inside.
            absorb_inside();
            return;
        }
        // A large growth of a small matrix: keep what is written, sparsely.
        spill_outside(0, 0);
        // The block may be dropped only after the spill above, which was the last reader of it.
        m_dense = dense_type();
        m_dense_mode = false;
    }
    // In sparse mode a resize moves no entry: the map keys stay, and only the totals decide which
    // are visible. A shrink can therefore raise the filled share enough to turn dense.
    m_row_total = row_total;
    m_col_total = col_total;
    densify_if_filled();
}

template <typename Scalar>
typename Matrix<Scalar>::dense_type Matrix<Scalar>::to_eigen() const {
    if (m_dense_mode) return m_dense;
    dense_type d = allocate_dense(m_row_total, m_col_total);
    // Entries outside the totals are skipped; they have no position in the block and stay in the
    // map.
    for (const auto& entry : m_sparse) {
        if (entry.first.first < m_row_total && entry.first.second < m_col_total) {
            d(idx(entry.first.first), idx(entry.first.second)) = entry.second;
        }
    }
    return d;
}

// out must have room for rows * cols entries and is filled column by column, as Eigen stores them.
// All of it is written, zeros included, so it may start uninitialised.
template <typename Scalar>
void Matrix<Scalar>::write_entries_on_team(Scalar* out) const {
    const Scalar* from = m_dense_mode ? m_dense.data() : nullptr;
    fill_fresh(out, m_row_total * m_col_total, [out, from](std::size_t begin, std::size_t end) {
        if (from != nullptr) std::copy(from + begin, from + end, out + begin);
        else std::fill(out + begin, out + end, Scalar(0.0, 0.0));
    });
    // Runs after the whole buffer is zeroed, otherwise the fill would wipe these entries. Entry
    // (1, 2) of a matrix with 3 rows lands at 1 + 2 * 3 = 7.
    if (!m_dense_mode) {
        for (const auto& entry : m_sparse) {
            if (entry.first.first < m_row_total && entry.first.second < m_col_total) {
                out[entry.first.first + entry.first.second * m_row_total] = entry.second;
            }
        }
    }
}

// Replaces all entries inside the totals. The caller must pass a block of exactly the current
// totals, which are neither checked nor updated here.
template <typename Scalar>
void Matrix<Scalar>::take_entries(dense_type&& entries) {
    // Map entries inside the totals are superseded by the new block and have to go, or they would
    // be counted beside it. In dense mode the map holds none of them. Entries outside are kept.
    if (!m_dense_mode) {
        for (auto it = m_sparse.begin(); it != m_sparse.end();) {
            const bool inside = it->first.first < m_row_total && it->first.second < m_col_total;
            it = inside ? m_sparse.erase(it) : std::next(it);
        }
    }
    m_dense = std::move(entries);
    m_dense_mode = true;
    m_revision.renew();
}

// In dense mode the view points at m_dense, so it must not outlive this matrix or a change to its
// storage. In sparse mode the view is built from a fresh dense copy.
template <typename Scalar>
typename Matrix<Scalar>::DenseView Matrix<Scalar>::dense_view() const {
    if (m_dense_mode) return DenseView(&m_dense);
    return DenseView(to_eigen());
}

// ---- arithmetic ---------------------------------------------------------------

template <typename Scalar>
Matrix<Scalar> Matrix<Scalar>::matrix_multply_on_left(const Matrix& other) const {
    if (m_col_total != other.m_row_total) throw_product_error();
    // With an inner size of 0 every entry is an empty sum, so the block is cleared and the product
    // skipped: 2 x 0 times 0 x 3 gives a 2 x 3 zero matrix. Otherwise the product overwrites every
    // entry.
    dense_type product = allocate_dense(m_row_total, other.m_col_total, m_col_total == 0);
    if (m_col_total != 0 && m_row_total != 0 && other.m_col_total != 0) {
        // noalias lets Eigen write straight into product without a temporary, which is correct
        // only because product is a new block that neither operand shares.
        product.noalias() = *dense_view() * *other.dense_view();
    }
    return from_dense(std::move(product), UNSET);
}

template <typename Scalar>
Matrix<Scalar> Matrix<Scalar>::tensor_product_on_left(const Matrix& other) const {
    std::size_t rows = 0;
    std::size_t cols = 0;
    if (!checked_area(m_row_total, other.m_row_total, rows) || !checked_area(m_col_total, other.m_col_total, cols)) {
        throw std::runtime_error("Error: the tensor product of a " + size_text(m_row_total, m_col_total) +
                                 " and a " + size_text(other.m_row_total, other.m_col_total) +
                                 " matrix is too large to hold.");
    }
    // Needs no clearing, since the blocks written below tile the result exactly.
    dense_type result = allocate_dense(rows, cols, false);
    const DenseView a = dense_view();
    const DenseView b = other.dense_view();
    const Eigen::Index p = b->rows();
    const Eigen::Index q = b->cols();
    for (Eigen::Index j = 0; j < a->cols(); ++j) {
        for (Eigen::Index i = 0; i < a->rows(); ++i) {
            // This matrix is the left factor: its entry (i, j) scales a whole copy of other. For
            // two 2 x 2 matrices, entry (1, 0) fills rows 2 to 3 and columns 0 to 1.
            result.block(i * p, j * q, p, q) = (*a)(i, j) * *b;
        }
    }
    return from_dense(std::move(result), UNSET);
}

template <typename Scalar>
Matrix<Scalar> Matrix<Scalar>::transpose() const {
    if (m_dense_mode) {
        dense_type t = allocate_dense(m_col_total, m_row_total, false);
        t = m_dense.transpose();
        return from_dense(std::move(t), UNSET);
    }
    Matrix t;
    t.m_row_total = m_col_total;
    t.m_col_total = m_row_total;
    t.m_dense_mode = false;
    // Only entries inside the totals are carried over, so the transpose loses what was written
    // outside them. The dense branch drops them as well.
    for (const auto& entry : m_sparse) {
        if (entry.first.first < m_row_total && entry.first.second < m_col_total) {
            t.m_sparse.emplace(Key(entry.first.second, entry.first.first), entry.second);
        }
    }
    t.densify_if_filled();
    return t;
}

template <typename Scalar>
Matrix<Scalar> Matrix<Scalar>::hermitian_conjugate() const {
    Matrix h = transpose();
    if (h.m_dense_mode) {
        // Conjugation works entry by entry, so reading and writing the same block is harmless
        // here, unlike an in-place transpose.
        h.m_dense = h.m_dense.conjugate();
    } else {
        for (auto& entry : h.m_sparse) entry.second = std::conj(entry.second);
    }
    // transpose does not carry the shape over, so it is set here: the two vector shapes swap, and
    // others such as IDENTITY stay as they are.
    h.m_shape = m_shape == COLUMN_VECTOR ? ROW_VECTOR : (m_shape == ROW_VECTOR ? COLUMN_VECTOR : m_shape);
    return h;
}

template <typename Scalar>
bool Matrix<Scalar>::is_hermitian() const {
    // The conjugate transpose swaps the two vector shapes and the totals.
    if (m_shape == ROW_VECTOR || m_shape == COLUMN_VECTOR || m_row_total != m_col_total) return false;
    return is_hermitian_dense(*dense_view());
}

template <typename Scalar>
double Matrix<Scalar>::vector_squared_norm() const {
    return squared_norm_times<false>(1.0);
}

template <typename Scalar>
template <bool kScaled>
double Matrix<Scalar>::squared_norm_times(double scale) const {
    // Unscaled, the parts are summed as they are: the usual norm keeps its
    // bits and its speed. A power of two scales each part exactly.
    const auto times = [scale](const auto& parts) {
        if constexpr (kScaled) {
            return parts * scale;
        } else {
            (void)scale;
            return parts;
        }
    };
    const bool row = m_shape == ROW_VECTOR;
    const std::size_t n = dim();
    double sum = 0.0;
    // Eigen stores columns contiguously, so one row of a matrix with several rows is strided and
    // cannot be cut into the contiguous slices used below.
    if (m_dense_mode && row && m_row_total > 1 && m_col_total > 0) {
        sum = times(m_dense.row(0)).squaredNorm();
    } else if (m_dense_mode && (row ? m_row_total > 0 : m_col_total > 0)) {
        // Contiguous: summed slice by slice on the team and the slices added
        // in order, so the norm does not depend on the team.
        const Scalar* const first = m_dense.data();
        // The vector is row 0 or column 0, and either way starts at the first stored entry. The
        // number of slices is rounded up, so a last, shorter slice gets its own part.
        const std::size_t count = row ? m_col_total : m_row_total;
        std::vector<double> parts((count + kSliceEntries - 1) / kSliceEntries);
        double* const part = parts.data();
        // Two pointers make a body that std::function holds without an
        // allocation, which cost a 10-qubit norm 2 % of its time.
        if constexpr (kScaled) {
            each_slice_on_team(count, [first, part, scale](std::size_t begin, std::size_t end) {
                part[begin / kSliceEntries] = (entries_from(first, begin, end) * scale).squaredNorm();
            });
        } else {
            each_slice_on_team(count, [first, part](std::size_t begin, std::size_t end) {
                part[begin / kSliceEntries] = entries_from(first, begin, end).squaredNorm();
            });
        }
        for (const double p : parts) sum += p;
    }
    // In dense mode the map holds only entries outside the totals.
    for (const auto& entry : m_sparse) {
        const std::size_t along = row ? entry.first.second : entry.first.first;
        const std::size_t across = row ? entry.first.first : entry.first.second;
        if (across == 0 && along < n) sum += std::norm(times(entry.second));
    }
    return sum;
}

// Finds the largest absolute real or imaginary part, not the largest modulus. vector_norm uses it
// to choose a scale, for which the modulus is not needed: it exceeds the largest part by at most a
// factor of sqrt(2).
template <typename Scalar>
double Matrix<Scalar>::largest_vector_part() const {
    const bool row = m_shape == ROW_VECTOR;
    const std::size_t n = dim();
    double largest = 0.0;
    if (m_dense_mode && row && m_row_total > 1 && m_col_total > 0) {
        largest = std::max(m_dense.row(0).real().cwiseAbs().maxCoeff(), m_dense.row(0).imag().cwiseAbs().maxCoeff());
    } else if (m_dense_mode && (row ? m_row_total > 0 : m_col_total > 0)) {
        // The parts of each entry side by side, as std::complex lays them out.
        using Part = typename Scalar::value_type;
        const auto* const first = reinterpret_cast<const Part*>(m_dense.data());
        const std::size_t count = row ? m_col_total : m_row_total;
        std::vector<double> parts((count + kSliceEntries - 1) / kSliceEntries);
        each_slice_on_team(count, [&](std::size_t begin, std::size_t end) {
            parts[begin / kSliceEntries] =
                Eigen::Map<const Eigen::Array<Part, Eigen::Dynamic, 1>>(first + 2 * begin, idx(2 * (end - begin)))
                    .abs()
                    .maxCoeff();
        });
        for (const double part : parts) largest = std::max(largest, part);
    }
    for (const auto& entry : m_sparse) {
        const std::size_t along = row ? entry.first.second : entry.first.first;
        const std::size_t across = row ? entry.first.first : entry.first.second;
        if (across == 0 && along < n) {
            largest = std::max({largest, std::abs(entry.second.real()), std::abs(entry.second.imag())});
        }
    }
    return largest;
}

template <typename Scalar>
typename Matrix<Scalar>::ScaledNorm Matrix<Scalar>::vector_norm() const {
    // A square below the least normal double (a part below about 1.5e-154)
    // is rounded to a multiple of 2^-1074 or lost. In a sum of at least
    // 2^-970 each such loss is below 2^-104 of the sum, far inside the
    // sum's own rounding; in a smaller one, or one that overflows, the
    // parts are scaled first.
    constexpr double kLeastPlainSum = std::numeric_limits<double>::min() / std::numeric_limits<double>::epsilon();
    // The plain sum is tried first, so vectors of ordinary size need only one pass.
    const double sum = vector_squared_norm();
    if (sum >= kLeastPlainSum && sum <= std::numeric_limits<double>::max()) return {std::sqrt(sum), 0};
    // Returned before the search for the largest part, whose comparisons would not handle NaN
    // dependably.
    if (std::isnan(sum)) return {sum, 0};
    const double largest = largest_vector_part();
    // A zero vector has no exponent to scale by, and an infinite part makes the norm infinite at
    // any scale.
    if (largest == 0.0 || std::isinf(largest)) return {largest, 0};
    // For a single entry of 2^-600 the square underflows to 0. frexp gives 0.5 and exponent -599,
    // so the entry is scaled by 2^599 to 0.5 and the result is {0.5, -599}, meaning 0.5 * 2^-599 =
    // 2^-600.
    int exponent = 0;
    (void)std::frexp(largest, &exponent);
    // 2^-exponent must be a normal double itself: a largest part below
    // 2^-1022 is brought to at least 2^-53, one from 2^1021 on below 8.
    exponent = std::min(std::max(exponent, -1021), 1021);
    // The root belongs to the scaled vector; the true norm is root * 2^exponent, which the caller
    // has to put together, as it may not fit a double.
    return {std::sqrt(squared_norm_times<true>(std::ldexp(1.0, -exponent))), exponent};
}

// Hands body a pointer and a length for each slice of the block. Slices may run at the same time,
// so body may touch only its own range. The map is not visited and the revision is not renewed
// here.
template <typename Scalar>
void Matrix<Scalar>::each_dense_slice(const std::function<void(Scalar*, std::size_t)>& body) {
    Scalar* const first = m_dense.data();
    each_slice_on_team(static_cast<std::size_t>(m_dense.size()),
                       [&](std::size_t begin, std::size_t end) { body(first + begin, end - begin); });
}

// Gives the Euclidean norm for a matrix tagged as a vector and the largest singular value for
// other shapes.
template <typename Scalar>
Scalar Matrix<Scalar>::L2() const {
    if (m_shape == ROW_VECTOR || m_shape == COLUMN_VECTOR) {
        // Infinite only when the norm itself is beyond the doubles.
        const ScaledNorm norm = vector_norm();
        return Scalar(norm.exponent == 0 ? norm.root : std::ldexp(norm.root, norm.exponent), 0.0);
    }
    // An empty matrix has no singular value, so reading the first one below would be out of range.
    if (m_row_total == 0 || m_col_total == 0) return Scalar(0.0, 0.0);
    const DenseView view = dense_view();
    // The decomposition returns garbage, not NaN or infinity, for such input.
    if (!view->allFinite()) {
        return Scalar(view->hasNaN() ? std::numeric_limits<double>::quiet_NaN()
                                     : std::numeric_limits<double>::infinity(),
                      0.0);
    }
    // No singular vectors are requested. Eigen sorts the values in decreasing order, so the first
    // is the largest.
    const Eigen::BDCSVD<dense_type> svd(*view);
    return Scalar(svd.singularValues()(0), 0.0);
}

template <typename Scalar>
void Matrix<Scalar>::update_by_scalar_multply(Scalar factor) {
    m_revision.renew();
    if (!m_dense_mode && std::isfinite(factor.real()) && std::isfinite(factor.imag())) {
        // Unwritten positions stay 0 under a finite factor.
        for (auto& entry : m_sparse) {
            if (entry.first.first < m_row_total && entry.first.second < m_col_total) entry.second *= factor;
        }
        return;
    }
    // An infinite or NaN factor turns unwritten zeros into NaN, which the map cannot express by
    // absence, so the matrix goes dense first. Entries outside the totals are not scaled in either
    // mode.
    if (!m_dense_mode) densify();
    m_dense *= factor;
}

// A 2 x 2 identity on one line prints as "[ [1+0j 0+0j] [0+0j 1+0j] ] ", trailing space included.
// With rows_on_lines a line break follows each row in place of the space.
template <typename Scalar>
std::string Matrix<Scalar>::to_string(bool rows_on_lines) const {
    std::ostringstream os;
    os.precision(15);
    os << "[" << " ";
    for (std::size_t r = 0; r < m_row_total; ++r) {
        os << "[";
        for (std::size_t c = 0; c < m_col_total; ++c) {
            if (c != 0) os << " ";
            const Scalar v = at(r, c);
            os << v.real() << "+" << v.imag() << "j";
        }
        os << "]" << (rows_on_lines ? "\n" : " ");
    }
    os << "]" << " ";
    return os.str();
}

template <typename Scalar>
Eigen::ComplexEigenSolver<typename Matrix<Scalar>::dense_type> Matrix<Scalar>::get_eigen_solver() {
    if (m_row_total != m_col_total) throw_eigen_solver_error();
    // The flag true also computes the eigenvectors. The solver keeps its own results, so the view
    // may end with this statement.
    Eigen::ComplexEigenSolver<dense_type> solver(*dense_view(), true);
    if (solver.info() != Eigen::Success) throw_eigen_solver_error();
    return solver;
}

// Returns the rows as separate vectors, limited to the totals; entries written outside them do not
// appear.
template <typename Scalar>
std::vector<std::vector<Scalar>> Matrix<Scalar>::to_nested_vector() const {
    std::vector<std::vector<Scalar>> rows(m_row_total, std::vector<Scalar>(m_col_total));
    for (std::size_t r = 0; r < m_row_total; ++r) {
        for (std::size_t c = 0; c < m_col_total; ++c) rows[r][c] = at(r, c);
    }
    return rows;
}

template <typename Scalar>
bool Matrix<Scalar>::is_close_to(const Matrix& other, double tolerance) const {
    // The shape tags must match too: a product that equals the identity is tagged UNSET and is not
    // close to one built as IDENTITY. Equal totals also make the shared loop bounds below valid
    // for both views.
    if (m_shape != other.m_shape || m_row_total != other.m_row_total || m_col_total != other.m_col_total) {
        return false;
    }
    const DenseView a = dense_view();
    const DenseView b = other.dense_view();
    for (Eigen::Index j = 0; j < a->cols(); ++j) {
        for (Eigen::Index i = 0; i < a->rows(); ++i) {
            if (!close((*a)(i, j), (*b)(i, j), tolerance)) return false;
        }
    }
    return true;
}

// The member templates are defined in this source file, so other sources can link only against the
// instantiations named here; another scalar type needs its own line.
template class Matrix<std::complex<double>>;
template class SquareMatrix<std::complex<double>>;

}  // namespace QuantumInformation
}  // namespace Kelvara3
