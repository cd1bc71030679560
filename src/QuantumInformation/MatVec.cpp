// Complex matrix-vector product: Eigen's, or an AVX2 + FMA kernel.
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
void multiply_avx2(const cd* m, Index rows, Index cols, const cd* v, cd* out) {
    double* o = reinterpret_cast<double*>(out);
    for (Index i = 0; i < rows; ++i) out[i] = 0.0;
    Index j = 0;
    for (; j + 4 <= cols; j += 4) {
        __m256d re[4];
        __m256d im[4];
        const double* col[4];
        for (int q = 0; q < 4; ++q) {
            const cd s = v[j + q];
            re[q] = _mm256_set1_pd(s.real());
            im[q] = _mm256_setr_pd(-s.imag(), s.imag(), -s.imag(), s.imag());
            col[q] = reinterpret_cast<const double*>(m + rows * (j + q));
        }
        Index i = 0;
        for (; i + 2 <= rows; i += 2) {
            __m256d acc = _mm256_loadu_pd(o + 2 * i);
            for (int q = 0; q < 4; ++q) {
                const __m256d x = _mm256_loadu_pd(col[q] + 2 * i);
                acc = _mm256_fmadd_pd(x, re[q], acc);
                acc = _mm256_fmadd_pd(_mm256_permute_pd(x, 0x5), im[q], acc);
            }
            _mm256_storeu_pd(o + 2 * i, acc);
        }
        for (; i < rows; ++i) {
            for (int q = 0; q < 4; ++q) out[i] += m[rows * (j + q) + i] * v[j + q];
        }
    }
    for (; j < cols; ++j) {
        for (Index i = 0; i < rows; ++i) out[i] += m[rows * j + i] * v[j];
    }
}
#pragma GCC pop_options
#endif

}  // namespace

void multiply_vector(const Eigen::MatrixXcd& m, const cd* v, cd* out) {
#ifdef KELVARA3_MATVEC_AVX2
    if (use_avx2()) {
        multiply_avx2(m.data(), m.rows(), m.cols(), v, out);
        return;
    }
#endif
    Eigen::Map<Eigen::VectorXcd>(out, m.rows()).noalias() = m * Eigen::Map<const Eigen::VectorXcd>(v, m.cols());
}

}  // namespace QuantumInformation
}  // namespace Kelvara3
