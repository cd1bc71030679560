// The packed rows of a Hermitian-preserving superoperator, and the product
// through them.
#include "HermitianRows.h"

#include <algorithm>

#include "FreshPages.h"
#include "MatVec.h"
#include "VectorLevel.h"

#if defined(__x86_64__)
#include <emmintrin.h>
#endif

namespace Kelvara3 {
namespace QuantumInformation {

namespace {

using cd = std::complex<double>;
using Index = Eigen::Index;

// Whether the d x d blocks x and y (columns c + d_in e and e + d_in c of S)
// satisfy x(a, b) == conj(y(b, a)) for every a, b. One of the two is read
// across its columns whichever way the loops run; on x86-64 an entry is
// compared in one 128-bit step (21 against 37 us for a 4-qubit S on one core
// of a Xeon).
bool conjugate_transposes(const cd* x, const cd* y, Index d) {
#if defined(__x86_64__)
    const __m128d flip = _mm_set_pd(-0.0, 0.0);
    __m128d differ = _mm_setzero_pd();
    for (Index b = 0; b < d; ++b) {
        for (Index a = 0; a < d; ++a) {
            const __m128d u = _mm_loadu_pd(reinterpret_cast<const double*>(x + a + d * b));
            const __m128d w = _mm_xor_pd(_mm_loadu_pd(reinterpret_cast<const double*>(y + b + d * a)), flip);
            differ = _mm_or_pd(differ, _mm_cmpneq_pd(u, w));
        }
    }
    return _mm_movemask_pd(differ) == 0;
#else
    bool differ = false;
    for (Index b = 0; b < d; ++b) {
        for (Index a = 0; a < d; ++a) differ |= x[a + d * b] != std::conj(y[b + d * a]);
    }
    return !differ;
#endif
}

// Calls f(c, e) for every column c + d_in e with c >= e, whose partner is
// column e + d_in c (itself when c = e), while f returns true.
template <class F>
bool each_column_pair(Index d_in, F f) {
    for (Index e = 0; e < d_in; ++e) {
        for (Index c = e; c < d_in; ++c) {
            if (!f(c, e)) return false;
        }
    }
    return true;
}

bool preserves_hermitian(const Eigen::MatrixXcd& s, Index d_out, Index d_in) {
    const cd* const columns = s.data();
    const Index stride = s.outerStride();
    return each_column_pair(d_in, [=](Index c, Index e) {
        return conjugate_transposes(columns + stride * (c + d_in * e), columns + stride * (e + d_in * c), d_out);
    });
}

std::shared_ptr<HermitianRows> record(std::uint64_t revision, std::size_t d_out, std::size_t d_in, bool preserves) {
    auto rows = std::make_shared<HermitianRows>();
    rows->revision = revision;
    rows->d_out = d_out;
    rows->d_in = d_in;
    rows->preserves_hermitian = preserves;
    return rows;
}

}  // namespace

void make_hermitian_preserving(Eigen::MatrixXcd& s, Index d_out, Index d_in) {
    each_column_pair(d_in, [&](Index c, Index e) {
        const cd* x = s.col(c + d_in * e).data();
        cd* y = s.col(e + d_in * c).data();
        for (Index b = 0; b < d_out; ++b) {
            // A column that is its own partner (c = e) holds both entries of
            // each pair: the one below the diagonal sets the one above.
            for (Index a = c == e ? b + 1 : 0; a < d_out; ++a) y[b + d_out * a] = std::conj(x[a + d_out * b]);
        }
        if (c == e) {
            for (Index a = 0; a < d_out; ++a) y[a + d_out * a] = cd(y[a + d_out * a].real(), 0.0);
        }
        return true;
    });
}

bool keeps_rows(const Matrix<cd>& superop, std::size_t d_out, std::size_t d_in) {
    return d_out >= 8 && d_out <= 16 && d_in >= 8 && d_in <= 16 && superop.row_total() == d_out * d_out &&
           superop.col_total() == d_in * d_in;
}

std::shared_ptr<const HermitianRows> hermitian_preserving_rows(std::uint64_t revision, std::size_t d_out,
                                                               std::size_t d_in) {
    return record(revision, d_out, d_in, true);
}

std::shared_ptr<const HermitianRows> rows_of(const Matrix<cd>& superop, std::uint64_t revision, std::size_t d_out,
                                             std::size_t d_in, const std::shared_ptr<const HermitianRows>& kept) {
    const auto o = static_cast<Index>(d_out);
    if (kept == nullptr || kept->revision != revision || kept->d_out != d_out || kept->d_in != d_in) {
        const auto view = superop.dense_view();
        auto rows = record(revision, d_out, d_in, preserves_hermitian(*view, o, static_cast<Index>(d_in)));
        rows->pack_next = true;
        return rows;
    }
    if (!kept->preserves_hermitian || kept->upper.size() != 0 || vector_level() == 0) return kept;
    if (!kept->pack_next) {
        auto rows = std::make_shared<HermitianRows>(*kept);
        rows->pack_next = true;
        return rows;
    }
    const auto view = superop.dense_view();
    const Eigen::MatrixXcd& s = *view;
    auto rows = std::make_shared<HermitianRows>(*kept);
    const Index packed = o * (o + 1) / 2;
    rows->upper = allocate_dense(static_cast<std::size_t>(packed), static_cast<std::size_t>(s.cols()), false);
    make_pages_writable(rows->upper.data(), static_cast<std::size_t>(rows->upper.size()) * sizeof(cd));
    for (Index col = 0; col < s.cols(); ++col) {
        const cd* from = s.col(col).data();
        cd* to = rows->upper.col(col).data();
        for (Index b = 0; b < o; ++b) to = std::copy(from + o * b, from + o * b + b + 1, to);
    }
    return rows;
}

void multiply_hermitian(const HermitianRows& rows, const Eigen::MatrixXcd& superop, const cd* v, cd* out) {
    const auto o = static_cast<Index>(rows.d_out);
    if (rows.upper.size() == 0) {
        multiply_vector(superop, v, out);
    } else {
        // The packed sums first, then spread from the last column back: each
        // column's entries on and above the diagonal move to their place
        // after every later one was placed, so the sums can land in `out`.
        multiply_vector(rows.upper, v, out);
        Index k = o * (o + 1) / 2;
        for (Index b = o - 1; b >= 0; --b) {
            k -= b + 1;
            for (Index a = b; a >= 0; --a) out[a + o * b] = out[k + a];
        }
    }
    // The diagonal of the exact image is real: what its sums leave in the
    // imaginary part is rounding, and dropping it makes the image exactly
    // Hermitian, so that it evolves on through the same path.
    for (Index b = 0; b < o; ++b) {
        out[b + o * b] = cd(out[b + o * b].real(), 0.0);
        for (Index a = b + 1; a < o; ++a) out[a + o * b] = std::conj(out[b + o * a]);
    }
}

}  // namespace QuantumInformation
}  // namespace Kelvara3
