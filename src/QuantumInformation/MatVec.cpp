// Complex matrix-vector products: Eigen's, or an AVX2 + FMA kernel that reads
// each column of the matrix as runs of entries wherever they are stored.
#include "MatVec.h"

#include <cstdlib>
#include <cstring>

#if defined(__GNUC__) && !defined(__clang__) && defined(__x86_64__)
#define KELVARA3_MATVEC_AVX2 1
#include <immintrin.h>
#endif

namespace Kelvara3 {
namespace QuantumInformation {

namespace {

using cd = std::complex<double>;
using Index = Eigen::Index;

// Where column k of the matrix lies: `runs` runs of `run` entries, run r at
// base(k) + r * run_stride, together the column's rows in order.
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

template <class Columns>
void multiply_scalar(const Columns& columns, Index cols, Index run, Index runs, Index run_stride, const cd* v,
                     cd* out) {
    for (Index i = 0; i < run * runs; ++i) out[i] = 0.0;
    for (Index k = 0; k < cols; ++k) {
        const cd s = v[k];
        const cd* col = columns.base(k);
        for (Index r = 0; r < runs; ++r) {
            for (Index i = 0; i < run; ++i) out[r * run + i] += col[r * run_stride + i] * s;
        }
    }
}

#ifdef KELVARA3_MATVEC_AVX2
bool use_avx2() {
    static const bool use = [] {
        __builtin_cpu_init();
        const char* cap = std::getenv("KELVARA3_SIMD");
        if (cap != nullptr && std::strcmp(cap, "generic") == 0) return false;
        return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
    }();
    return use;
}

#pragma GCC push_options
#pragma GCC target("avx2,fma")
// Four columns at a time; a 256-bit register holds two complex entries (re,
// im, re, im) of the running sum. x v = x re(v) + swap(x) (-im(v), im(v)).
template <class Columns>
void multiply_avx2(const Columns& columns, Index cols, Index run, Index runs, Index run_stride, const cd* v,
                   cd* out) {
    double* o = reinterpret_cast<double*>(out);
    for (Index i = 0; i < run * runs; ++i) out[i] = 0.0;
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
        for (Index r = 0; r < runs; ++r) {
            const double* col[4];
            for (int q = 0; q < 4; ++q) col[q] = reinterpret_cast<const double*>(base[q] + r * run_stride);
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
                for (int q = 0; q < 4; ++q) out[r * run + i] += base[q][r * run_stride + i] * v[j + q];
            }
        }
    }
    for (; j < cols; ++j) {
        const cd* col = columns.base(j);
        for (Index r = 0; r < runs; ++r) {
            for (Index i = 0; i < run; ++i) out[r * run + i] += col[r * run_stride + i] * v[j];
        }
    }
}
#pragma GCC pop_options
#endif

}  // namespace

void multiply_vector(const Eigen::MatrixXcd& m, const cd* v, cd* out) {
#ifdef KELVARA3_MATVEC_AVX2
    if (use_avx2()) {
        multiply_avx2(DenseColumns{m.data(), m.rows()}, m.cols(), m.rows(), 1, 0, v, out);
        return;
    }
#endif
    Eigen::Map<Eigen::VectorXcd>(out, m.rows()).noalias() = m * Eigen::Map<const Eigen::VectorXcd>(v, m.cols());
}

void multiply_choi_vector(const Eigen::MatrixXcd& choi, std::size_t d_out, std::size_t d_in, const cd* v, cd* out) {
    const auto o = static_cast<Index>(d_out);
    const auto i = static_cast<Index>(d_in);
    const ChoiColumns columns{choi.data(), o, i};
#ifdef KELVARA3_MATVEC_AVX2
    if (use_avx2()) {
        multiply_avx2(columns, i * i, o, o, o * i, v, out);
        return;
    }
#endif
    multiply_scalar(columns, i * i, o, o, o * i, v, out);
}

}  // namespace QuantumInformation
}  // namespace Kelvara3
