// Complex matrix-vector products: Eigen's, or AVX2 + FMA and AVX-512F kernels
// that read each column of the matrix as runs of entries wherever they are
// stored. Large products are split by runs of rows over the team: every entry
// is still summed over the columns in the same order, so the result does not
// depend on the thread count, and each thread's share of a matrix used again
// stays in its own core's cache.
#include "MatVec.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "Core/QuantumMachine/CPUQVM/AmplitudeThreads.h"

#if defined(__GNUC__) && !defined(__clang__) && defined(__x86_64__)
#define KELVARA3_MATVEC_X86 1
#include <immintrin.h>
#endif

namespace Kelvara3 {
namespace QuantumInformation {

namespace {

using cd = std::complex<double>;
using Index = Eigen::Index;

// Column k of the matrix is `runs` runs of `run` entries, run r at
// base(k) + r * run_stride; together they are the column's rows in order.
struct Layout {
    Index run;
    Index runs;
    Index run_stride;
};

struct DenseColumns {
    const cd* m;
    Index rows;
    const cd* base(Index k) const { return m + rows * k; }
};

// The superoperator columns inside a Choi matrix with leading dimension
// d_out d_in: column j d_in + i is the d_out x d_out block (i, j).
struct ChoiColumns {
    const cd* c;
    Index d_out;
    Index d_in;
    const cd* base(Index k) const { return c + (k / d_in) * d_out * (d_out * d_in) + (k % d_in) * d_out; }
};

// The kernels below fill the runs [first, last) of out.

// sum += a b, written out: the operator's NaN recovery calls a library
// function for every product.
inline void add_product(cd& sum, const cd& a, const cd& b) {
    sum = cd(sum.real() + (a.real() * b.real() - a.imag() * b.imag()),
             sum.imag() + (a.real() * b.imag() + a.imag() * b.real()));
}

// Zeroes the runs [first, last) of out (all-zero bytes are 0.0 + 0.0i).
inline void clear_runs(cd* out, Index run, Index first, Index last) {
    std::memset(static_cast<void*>(out + first * run), 0, static_cast<std::size_t>((last - first) * run) * sizeof(cd));
}

// Columns [j, cols) added one at a time.
template <class Columns>
void add_columns_scalar(const Columns& columns, Index j, Index cols, const Layout& l, Index first, Index last,
                        const cd* v, cd* out) {
    for (; j < cols; ++j) {
        const cd* col = columns.base(j);
        for (Index r = first; r < last; ++r) {
            for (Index i = 0; i < l.run; ++i) add_product(out[r * l.run + i], col[r * l.run_stride + i], v[j]);
        }
    }
}

template <class Columns>
void multiply_scalar(const Columns& columns, Index cols, const Layout& l, Index first, Index last, const cd* v,
                     cd* out) {
    clear_runs(out, l.run, first, last);
    add_columns_scalar(columns, 0, cols, l, first, last, v, out);
}

#ifdef KELVARA3_MATVEC_X86
// 0 Eigen or the scalar loop, 1 AVX2 with FMA, 2 AVX-512F. KELVARA3_SIMD=generic
// or =avx2 caps it, so that every level can be checked on one machine.
int matvec_level() {
    static const int level = [] {
        __builtin_cpu_init();
        int best = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma") ? 1 : 0;
        if (best == 1 && __builtin_cpu_supports("avx512f")) best = 2;
        const char* cap = std::getenv("KELVARA3_SIMD");
        if (cap != nullptr && std::strcmp(cap, "generic") == 0) best = 0;
        if (cap != nullptr && std::strcmp(cap, "avx2") == 0 && best > 1) best = 1;
        return best;
    }();
    return level;
}

#pragma GCC push_options
#pragma GCC target("avx2,fma")
// Four columns at a time; a 256-bit register holds two complex entries (re,
// im, re, im) of the running sum. x v = x re(v) + swap(x) (-im(v), im(v)).
template <class Columns>
void multiply_avx2(const Columns& columns, Index cols, const Layout& l, Index first, Index last, const cd* v,
                   cd* out) {
    double* o = reinterpret_cast<double*>(out);
    const Index run = l.run;
    const Index stride = l.run_stride;
    clear_runs(out, run, first, last);
    Index j = 0;
    for (; j + 4 <= cols; j += 4) {
        __m256d re[4];
        __m256d im[4];
        const cd* base[4];
        for (int q = 0; q < 4; ++q) {
            const cd s = v[j + q];
            re[q] = _mm256_set1_pd(s.real());
            im[q] = _mm256_setr_pd(-s.imag(), s.imag(), -s.imag(), s.imag());
            base[q] = columns.base(j + q);
        }
        for (Index r = first; r < last; ++r) {
            const double* col[4];
            for (int q = 0; q < 4; ++q) col[q] = reinterpret_cast<const double*>(base[q] + r * stride);
            double* o_run = o + 2 * r * run;
            Index i = 0;
            for (; i + 2 <= run; i += 2) {
                __m256d acc = _mm256_loadu_pd(o_run + 2 * i);
                for (int q = 0; q < 4; ++q) {
                    const __m256d x = _mm256_loadu_pd(col[q] + 2 * i);
                    acc = _mm256_fmadd_pd(x, re[q], acc);
                    acc = _mm256_fmadd_pd(_mm256_permute_pd(x, 0x5), im[q], acc);
                }
                _mm256_storeu_pd(o_run + 2 * i, acc);
            }
            for (; i < run; ++i) {
                for (int q = 0; q < 4; ++q) add_product(out[r * run + i], base[q][r * stride + i], v[j + q]);
            }
        }
    }
    add_columns_scalar(columns, j, cols, l, first, last, v, out);
}
#pragma GCC pop_options

#pragma GCC push_options
#pragma GCC target("avx512f")
// kQ columns from column j added into the runs [first, last), four complex
// entries a register. The products with re(v) go into the running sum, those
// with (im(v), -im(v)) into a second sum that is swapped and added once per
// kQ columns: swap(x (b, -b)) is swap(x) (-b, b), so no lane permutation is
// needed per column.
template <int kQ, class Columns>
void add_columns_avx512(const Columns& columns, Index j, const Layout& l, Index first, Index last, const cd* v,
                        cd* out) {
    double* o = reinterpret_cast<double*>(out);
    const Index run = l.run;
    const Index stride = l.run_stride;
    __m512d re[kQ];
    __m512d im[kQ];
    const cd* base[kQ];
    for (int q = 0; q < kQ; ++q) {
        const cd s = v[j + q];
        re[q] = _mm512_set1_pd(s.real());
        im[q] = _mm512_setr_pd(s.imag(), -s.imag(), s.imag(), -s.imag(), s.imag(), -s.imag(), s.imag(), -s.imag());
        base[q] = columns.base(j + q);
    }
    for (Index r = first; r < last; ++r) {
        const double* col[kQ];
        for (int q = 0; q < kQ; ++q) col[q] = reinterpret_cast<const double*>(base[q] + r * stride);
        double* o_run = o + 2 * r * run;
        Index i = 0;
        for (; i + 4 <= run; i += 4) {
            __m512d acc = _mm512_loadu_pd(o_run + 2 * i);
            __m512d cross = _mm512_setzero_pd();
            for (int q = 0; q < kQ; ++q) {
                const __m512d x = _mm512_loadu_pd(col[q] + 2 * i);
                acc = _mm512_fmadd_pd(x, re[q], acc);
                cross = _mm512_fmadd_pd(x, im[q], cross);
            }
            _mm512_storeu_pd(o_run + 2 * i, _mm512_add_pd(acc, _mm512_shuffle_pd(cross, cross, 0x55)));
        }
        for (; i < run; ++i) {
            for (int q = 0; q < kQ; ++q) add_product(out[r * run + i], base[q][r * stride + i], v[j + q]);
        }
    }
}

template <class Columns>
void multiply_avx512(const Columns& columns, Index cols, const Layout& l, Index first, Index last, const cd* v,
                     cd* out) {
    clear_runs(out, l.run, first, last);
    Index j = 0;
    for (; j + 8 <= cols; j += 8) add_columns_avx512<8>(columns, j, l, first, last, v, out);
    // Narrow matrices (the k columns of a Kraus sum) and the rest of a wide one.
    for (; j + 4 <= cols; j += 4) add_columns_avx512<4>(columns, j, l, first, last, v, out);
    add_columns_scalar(columns, j, cols, l, first, last, v, out);
}
#pragma GCC pop_options
#endif

// Splits the runs over the team for products of a superoperator or larger;
// `level0` runs a share at level 0.
template <class Columns, class Level0>
void multiply(const Columns& columns, Index cols, const Layout& l, const cd* v, cd* out, Level0 level0) {
    const auto share = [&](Index first, Index last) {
#ifdef KELVARA3_MATVEC_X86
        const int level = matvec_level();
        if (level == 2) return multiply_avx512(columns, cols, l, first, last, v, out);
        if (level == 1) return multiply_avx2(columns, cols, l, first, last, v, out);
#endif
        level0(first, last);
    };
    // A matrix entry costs about what an amplitude of a gate does, and each
    // thread gets at least a threshold's worth: a 4-qubit superoperator took
    // 21 µs on one thread, 11 on four and 25 on eight of an 8-core machine.
    const auto entries = static_cast<std::size_t>(cols) * static_cast<std::size_t>(l.run * l.runs);
    if (entries < kThreadedAmplitudes) {
        // Kraus sums call this once per column of a matrix: no team to ask.
        share(0, l.runs);
        return;
    }
    const std::size_t most = std::max<std::size_t>(1, std::min<std::size_t>(l.runs, entries / kThreadedAmplitudes));
    const auto threads = static_cast<Index>(amplitude_team(entries, most));
    if (threads <= 1) {
        share(0, l.runs);
        return;
    }
#pragma omp parallel for schedule(static) num_threads(static_cast<int>(threads))
    for (Index t = 0; t < threads; ++t) share(l.runs * t / threads, l.runs * (t + 1) / threads);
}

}  // namespace

void multiply_vector(const Eigen::MatrixXcd& m, const cd* v, cd* out) {
    // Runs of 16 rows where they divide the column, the unit of a thread's
    // share, in products large enough for a team; one run elsewhere.
    constexpr Index kRun = 16;
    const bool split = m.rows() % kRun == 0 &&
                       static_cast<std::size_t>(m.rows()) * static_cast<std::size_t>(m.cols()) >= kThreadedAmplitudes;
    const Layout l = split ? Layout{kRun, m.rows() / kRun, kRun} : Layout{m.rows(), 1, 0};
    multiply(DenseColumns{m.data(), m.rows()}, m.cols(), l, v, out, [&](Index first, Index last) {
        const Index rows = (last - first) * l.run;
        const Index start = first * l.run;
        Eigen::Map<Eigen::VectorXcd>(out + start, rows).noalias() =
            m.middleRows(start, rows) * Eigen::Map<const Eigen::VectorXcd>(v, m.cols());
    });
}

void multiply_choi_vector(const Eigen::MatrixXcd& choi, std::size_t d_out, std::size_t d_in, const cd* v, cd* out) {
    const auto o = static_cast<Index>(d_out);
    const auto i = static_cast<Index>(d_in);
    const ChoiColumns columns{choi.data(), o, i};
    const Layout l{o, o, o * i};
    multiply(columns, i * i, l, v, out,
             [&](Index first, Index last) { multiply_scalar(columns, i * i, l, first, last, v, out); });
}

}  // namespace QuantumInformation
}  // namespace Kelvara3
