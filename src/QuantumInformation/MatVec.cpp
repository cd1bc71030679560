// Complex matrix-vector products: Eigen's, or AVX2 + FMA and AVX-512F kernels
// that read each column of the matrix as runs of entries wherever they are
// stored.
#include "MatVec.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <vector>

#include <omp.h>

#include "Core/QuantumMachine/CPUQVM/TeamChoice.h"
#include "VectorLevel.h"

#if defined(__GNUC__) && !defined(__clang__) && defined(__x86_64__)
#define KELVARA3_MATVEC_X86 1
#include <immintrin.h>
#endif

namespace Kelvara3 {
namespace QuantumInformation {

namespace {

using cd = std::complex<double>;
using Index = Eigen::Index;

constexpr Index kLine = 64;
constexpr Index kEntriesPerLine = kLine / static_cast<Index>(sizeof(cd));
// Products large enough for the team (matrix_team) share their rows, each
// worker at least kRowsPerWorker rows, so that it reads whole lines.
// Measured on an 8-core Xeon: 256 x 256 took 11 us on one thread and 2.2 us
// for 32 rows, plus the team's start and join.
constexpr Index kRowsPerWorker = 32;

// Entries from p to the next 64-byte line boundary (0 on a boundary).
inline Index entries_before_line(const void* p) {
    const auto offset = static_cast<Index>(reinterpret_cast<std::uintptr_t>(p) % kLine);
    return (kLine - offset) % kLine / static_cast<Index>(sizeof(cd));
}

// Column k of the matrix is `runs` runs of `run` entries, run r at
// base(k) + r * run_stride; together they are the column's rows in order.
struct Layout {
    Index run;
    Index runs;
    Index run_stride;
};

struct DenseColumns {
    const cd* m;
    Index column_stride;
    const cd* base(Index k) const { return m + column_stride * k; }
};

// The superoperator columns inside a Choi matrix with leading dimension
// d_out d_in: column j d_in + i is the d_out x d_out block (i, j).
struct ChoiColumns {
    const cd* c;
    Index d_out;
    Index d_in;
    const cd* base(Index k) const { return c + (k / d_in) * d_out * (d_out * d_in) + (k % d_in) * d_out; }
};

// sum += a b, written out: the operator's NaN recovery calls a library
// function for every product.
inline void add_product(cd& sum, const cd& a, const cd& b) {
    sum = cd(sum.real() + (a.real() * b.real() - a.imag() * b.imag()),
             sum.imag() + (a.real() * b.imag() + a.imag() * b.real()));
}

// Zeroes the rows of out (all-zero bytes are 0.0 + 0.0i).
inline void clear_rows(cd* out, const Layout& l) {
    std::memset(static_cast<void*>(out), 0, static_cast<std::size_t>(l.run * l.runs) * sizeof(cd));
}

// Columns [j, cols) added one at a time.
template <class Columns>
void add_columns_scalar(const Columns& columns, Index j, Index cols, const Layout& l, const cd* v, cd* out) {
    for (; j < cols; ++j) {
        const cd* col = columns.base(j);
        for (Index r = 0; r < l.runs; ++r) {
            for (Index i = 0; i < l.run; ++i) add_product(out[r * l.run + i], col[r * l.run_stride + i], v[j]);
        }
    }
}

template <class Columns>
void multiply_scalar(const Columns& columns, Index cols, const Layout& l, const cd* v, cd* out) {
    clear_rows(out, l);
    add_columns_scalar(columns, 0, cols, l, v, out);
}

#ifdef KELVARA3_MATVEC_X86
#pragma GCC push_options
#pragma GCC target("avx2,fma")
// Four columns at a time; a 256-bit register holds two complex entries (re,
// im, re, im) of the running sum. x v = x re(v) + swap(x) (-im(v), im(v)).
template <class Columns>
void multiply_avx2(const Columns& columns, Index cols, const Layout& l, const cd* v, cd* out) {
    double* o = reinterpret_cast<double*>(out);
    const Index run = l.run;
    const Index stride = l.run_stride;
    clear_rows(out, l);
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
        for (Index r = 0; r < l.runs; ++r) {
            const double* col[4];
            for (int q = 0; q < 4; ++q) col[q] = reinterpret_cast<const double*>(base[q] + r * stride);
            double* o_run = o + 2 * r * run;
            // One entry at i in half a register, with the lane arithmetic of
            // a whole one.
            const auto one = [&](Index i) {
                __m128d acc = _mm_loadu_pd(o_run + 2 * i);
                for (int q = 0; q < 4; ++q) {
                    const __m128d x = _mm_loadu_pd(col[q] + 2 * i);
                    acc = _mm_fmadd_pd(x, _mm256_castpd256_pd128(re[q]), acc);
                    acc = _mm_fmadd_pd(_mm_permute_pd(x, 0x1), _mm256_castpd256_pd128(im[q]), acc);
                }
                _mm_storeu_pd(o_run + 2 * i, acc);
            };
            // As in the AVX-512 kernel: a run that starts 16 bytes past a
            // 32-byte boundary takes one entry first, so that no register
            // load splits across two cache lines.
            Index i = std::min<Index>(run, static_cast<Index>(reinterpret_cast<std::uintptr_t>(col[0]) % 32 / 16));
            if (i > 0) one(0);
            // Two registers of sums side by side, each a chain of eight
            // dependent FMAs (256 x 256 on one core of an AMD EPYC, Zen 1:
            // 33.0 against 34.3 us with one register at a time). Every entry
            // gets the same products in the same order as alone.
            for (; i + 4 <= run; i += 4) {
                __m256d acc0 = _mm256_loadu_pd(o_run + 2 * i);
                __m256d acc1 = _mm256_loadu_pd(o_run + 2 * i + 4);
                for (int q = 0; q < 4; ++q) {
                    const __m256d x0 = _mm256_loadu_pd(col[q] + 2 * i);
                    const __m256d x1 = _mm256_loadu_pd(col[q] + 2 * i + 4);
                    acc0 = _mm256_fmadd_pd(x0, re[q], acc0);
                    acc1 = _mm256_fmadd_pd(x1, re[q], acc1);
                    acc0 = _mm256_fmadd_pd(_mm256_permute_pd(x0, 0x5), im[q], acc0);
                    acc1 = _mm256_fmadd_pd(_mm256_permute_pd(x1, 0x5), im[q], acc1);
                }
                _mm256_storeu_pd(o_run + 2 * i, acc0);
                _mm256_storeu_pd(o_run + 2 * i + 4, acc1);
            }
            for (; i + 2 <= run; i += 2) {
                __m256d acc = _mm256_loadu_pd(o_run + 2 * i);
                for (int q = 0; q < 4; ++q) {
                    const __m256d x = _mm256_loadu_pd(col[q] + 2 * i);
                    acc = _mm256_fmadd_pd(x, re[q], acc);
                    acc = _mm256_fmadd_pd(_mm256_permute_pd(x, 0x5), im[q], acc);
                }
                _mm256_storeu_pd(o_run + 2 * i, acc);
            }
            if (i < run) one(i);
        }
    }
    add_columns_scalar(columns, j, cols, l, v, out);
}
#pragma GCC pop_options

#pragma GCC push_options
#pragma GCC target("avx512f")
// kQ columns from column j added into out, four complex
// entries a register. The products with re(v) go into the running sum, those
// with (im(v), -im(v)) into a second sum that is swapped and added once per
// kQ columns: swap(x (b, -b)) is swap(x) (-b, b), so no lane permutation is
// needed per column.
//
// Each run starts with the entries before the first column's next 64-byte
// boundary and ends with what is left after whole registers, both as masked
// registers: a matrix whose storage starts 16 bytes past a line (as a large
// one from malloc does) otherwise splits every load across two cache lines,
// which took a 4-qubit superoperator product from 13.7 to 20 µs. Every
// entry gets the same lane arithmetic wherever the run is split, so the sums
// do not depend on where the matrix lies.
template <int kQ, class Columns>
void add_columns_avx512(const Columns& columns, Index j, const Layout& l, const cd* v, cd* out) {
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
    for (Index r = 0; r < l.runs; ++r) {
        const double* col[kQ];
        for (int q = 0; q < kQ; ++q) col[q] = reinterpret_cast<const double*>(base[q] + r * stride);
        double* o_run = o + 2 * r * run;
        // Entries i .. i + count of the run (count at most 4), masked.
        const auto part = [&](Index i, Index count) {
            const auto mask = static_cast<__mmask8>((1U << (2 * count)) - 1U);
            __m512d acc = _mm512_maskz_loadu_pd(mask, o_run + 2 * i);
            __m512d cross = _mm512_setzero_pd();
            for (int q = 0; q < kQ; ++q) {
                const __m512d x = _mm512_maskz_loadu_pd(mask, col[q] + 2 * i);
                acc = _mm512_fmadd_pd(x, re[q], acc);
                cross = _mm512_fmadd_pd(x, im[q], cross);
            }
            _mm512_mask_storeu_pd(o_run + 2 * i, mask, _mm512_add_pd(acc, _mm512_shuffle_pd(cross, cross, 0x55)));
        };
        Index i = std::min<Index>(run, entries_before_line(col[0]));
        if (i > 0) part(0, i);
        // Whole registers, each step's entries loaded one step ahead: the
        // products then wait on no load, and loads from the second-level
        // cache overlap the products instead of following them (9.5 against
        // 12 us for 256 x 256 on one core of the Xeon). Same lane arithmetic
        // as part().
        const Index whole = (run - i) / 4;
        if (whole > 0) {
            __m512d next[kQ];
            for (int q = 0; q < kQ; ++q) next[q] = _mm512_loadu_pd(col[q] + 2 * i);
            const auto step = [&](bool ahead) {
                __m512d acc = _mm512_loadu_pd(o_run + 2 * i);
                __m512d cross = _mm512_setzero_pd();
                for (int q = 0; q < kQ; ++q) {
                    const __m512d x = next[q];
                    if (ahead) next[q] = _mm512_loadu_pd(col[q] + 2 * (i + 4));
                    acc = _mm512_fmadd_pd(x, re[q], acc);
                    cross = _mm512_fmadd_pd(x, im[q], cross);
                }
                _mm512_storeu_pd(o_run + 2 * i, _mm512_add_pd(acc, _mm512_shuffle_pd(cross, cross, 0x55)));
                i += 4;
            };
            for (Index s = 1; s < whole; ++s) step(true);
            step(false);
        }
        if (i < run) part(i, run - i);
    }
}

template <class Columns>
void multiply_avx512(const Columns& columns, Index cols, const Layout& l, const cd* v, cd* out) {
    clear_rows(out, l);
    Index j = 0;
    for (; j + 8 <= cols; j += 8) add_columns_avx512<8>(columns, j, l, v, out);
    // Narrow matrices (the k columns of a Kraus sum) and the rest of a wide one.
    for (; j + 4 <= cols; j += 4) add_columns_avx512<4>(columns, j, l, v, out);
    add_columns_scalar(columns, j, cols, l, v, out);
}
#pragma GCC pop_options
#endif

// Runs the product at the widest level the processor has; `level0` runs it
// at level 0.
template <class Columns, class Level0>
void multiply(const Columns& columns, Index cols, const Layout& l, const cd* v, cd* out, Level0 level0) {
#ifdef KELVARA3_MATVEC_X86
    const int level = vector_level();
    if (level == 2) return multiply_avx512(columns, cols, l, v, out);
    if (level == 1) return multiply_avx2(columns, cols, l, v, out);
#endif
    level0();
}

}  // namespace

void multiply_vector(const Eigen::Ref<const Eigen::MatrixXcd>& m, const cd* v, cd* out) {
    const Index rows = m.rows();
    const Index cols = m.cols();
    // Rows [r0, r1) of the product into to[0, r1 - r0).
    const auto rows_of = [&](Index r0, Index r1, cd* to) {
        const Layout l{r1 - r0, 1, 0};
        multiply(DenseColumns{m.data() + r0, m.outerStride()}, cols, l, v, to, [&] {
            Eigen::Map<Eigen::VectorXcd>(to, r1 - r0).noalias() =
                m.middleRows(r0, r1 - r0) * Eigen::Map<const Eigen::VectorXcd>(v, cols);
        });
    };
    TeamChoice team = matrix_team(product_work(static_cast<std::uint64_t>(rows * cols)));
    team.threads = std::min(team.threads, static_cast<std::size_t>(rows / kRowsPerWorker));
    TeamRegionTimer timer(team);
    if (team.threads <= 1) {
        rows_of(0, rows, out);
        timer.finish();
        return;
    }
    // Slices start on cache lines of the matrix's columns (all columns share
    // their offset from a line when the leading dimension is a multiple of a
    // line): a slice starting inside a line loads a part of a register at
    // both of its ends in every column, which took a 32-row slice of a
    // 4-qubit superoperator from 1.7 to 2.4-3.1 µs. Each worker sums its rows
    // in a buffer of its own and writes them out once: summed in place, the
    // lines of `out` next to a slice's ends (fetched ahead by the
    // prefetchers, read and written at every group of columns) bounced
    // between the workers' caches, and no team was faster than one thread.
    const Index head = std::min<Index>(rows, entries_before_line(m.data()));
    const Index lines = (rows - head) / kEntriesPerLine;
    std::atomic<bool> failed{false};
#pragma omp parallel num_threads(static_cast<int>(team.threads))
    {
        const TeamRegionTimer::Share timed(timer);
        const auto t = static_cast<Index>(omp_get_thread_num());
        const auto n = static_cast<Index>(omp_get_num_threads());
        const Index r0 = t == 0 ? 0 : head + kEntriesPerLine * (lines * t / n);
        const Index r1 = t + 1 == n ? rows : head + kEntriesPerLine * (lines * (t + 1) / n);
        try {
            thread_local std::vector<cd> sums;
            if (sums.size() < static_cast<std::size_t>(r1 - r0)) sums.resize(static_cast<std::size_t>(r1 - r0));
            rows_of(r0, r1, sums.data());
            std::copy(sums.data(), sums.data() + (r1 - r0), out + r0);
        } catch (...) {
            // No exception may leave a parallel region; the rows are redone
            // below, where it can.
            failed.store(true, std::memory_order_relaxed);
        }
    }
    timer.finish();
    if (failed.load(std::memory_order_relaxed)) rows_of(0, rows, out);
}

void multiply_choi_vector(const Eigen::MatrixXcd& choi, std::size_t d_out, std::size_t d_in, const cd* v, cd* out) {
    const auto o = static_cast<Index>(d_out);
    const auto i = static_cast<Index>(d_in);
    const ChoiColumns columns{choi.data(), o, i};
    const Layout l{o, o, o * i};
    multiply(columns, i * i, l, v, out, [&] { multiply_scalar(columns, i * i, l, v, out); });
}

}  // namespace QuantumInformation
}  // namespace Kelvara3
