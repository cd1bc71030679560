// A small, slow, obviously correct state-vector reference for tests.
//
// States are std::vector<std::complex<double>> with bit q of the index being
// qubit q. A k-qubit matrix is 2^k x 2^k, row-major, and bit m of its row and
// column index stands for qubits[m] in the order the caller lists them: pass
// the qubits sorted ascending for the little-endian-over-sorted-qubits
// convention of full gate matrices, oracles and Kraus operators.
#pragma once

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstddef>
#include <cstdint>
#include <random>
#include <vector>

namespace dense {

using cvec = std::vector<std::complex<double>>;
using qlist = std::vector<std::size_t>;

// Row-major d x d matrix-vector product on each group, by brute force: every
// output index sums over every input index that agrees outside the qubits.
inline cvec apply(const cvec& state, const cvec& matrix, const qlist& qubits,
                  const qlist& controls = {}) {
    const std::size_t k = qubits.size();
    const std::size_t d = std::size_t{1} << k;
    cvec out(state.size());
    for (std::size_t i = 0; i < state.size(); ++i) {
        bool on = true;
        for (std::size_t c : controls) on = on && ((i >> c) & 1U);
        if (!on) {
            out[i] = state[i];
            continue;
        }
        std::size_t row = 0;
        std::size_t rest = i;
        for (std::size_t m = 0; m < k; ++m) {
            row |= ((i >> qubits[m]) & 1U) << m;
            rest &= ~(std::size_t{1} << qubits[m]);
        }
        std::complex<double> sum = 0.0;
        for (std::size_t col = 0; col < d; ++col) {
            std::size_t j = rest;
            for (std::size_t m = 0; m < k; ++m) j |= ((col >> m) & 1U) << qubits[m];
            sum += matrix[row * d + col] * state[j];
        }
        out[i] = sum;
    }
    return out;
}

// The same with the qubits taken in ascending order.
inline cvec apply_ascending(const cvec& state, const cvec& matrix, qlist qubits,
                            const qlist& controls = {}) {
    std::sort(qubits.begin(), qubits.end());
    return apply(state, matrix, qubits, controls);
}

// Conjugate transpose of a row-major d x d matrix.
inline cvec dagger(const cvec& m) {
    const auto d = static_cast<std::size_t>(std::llround(std::sqrt(static_cast<double>(m.size()))));
    cvec out(m.size());
    for (std::size_t r = 0; r < d; ++r)
        for (std::size_t c = 0; c < d; ++c) out[c * d + r] = std::conj(m[r * d + c]);
    return out;
}

// Row-major product a * b of d x d matrices.
inline cvec multiply(const cvec& a, const cvec& b) {
    const auto d = static_cast<std::size_t>(std::llround(std::sqrt(static_cast<double>(a.size()))));
    cvec out(a.size(), 0.0);
    for (std::size_t r = 0; r < d; ++r)
        for (std::size_t k = 0; k < d; ++k)
            for (std::size_t c = 0; c < d; ++c) out[r * d + c] += a[r * d + k] * b[k * d + c];
    return out;
}

inline double norm_squared(const cvec& v) {
    double s = 0.0;
    for (const auto& a : v) s += std::norm(a);
    return s;
}

// A normalised state of n qubits with Gaussian amplitudes.
inline cvec random_state(std::size_t n, std::mt19937_64& rng) {
    std::normal_distribution<double> g(0.0, 1.0);
    cvec v(std::size_t{1} << n);
    for (auto& a : v) a = {g(rng), g(rng)};
    const double s = std::sqrt(norm_squared(v));
    for (auto& a : v) a /= s;
    return v;
}

// A Haar-like random d x d unitary: Gram-Schmidt on Gaussian columns.
inline cvec random_unitary(std::size_t d, std::mt19937_64& rng) {
    std::normal_distribution<double> g(0.0, 1.0);
    std::vector<cvec> cols(d, cvec(d));
    for (std::size_t c = 0; c < d; ++c) {
        for (auto& a : cols[c]) a = {g(rng), g(rng)};
        for (std::size_t p = 0; p < c; ++p) {
            std::complex<double> dot = 0.0;
            for (std::size_t r = 0; r < d; ++r) dot += std::conj(cols[p][r]) * cols[c][r];
            for (std::size_t r = 0; r < d; ++r) cols[c][r] -= dot * cols[p][r];
        }
        double s = 0.0;
        for (const auto& a : cols[c]) s += std::norm(a);
        s = std::sqrt(s);
        for (auto& a : cols[c]) a /= s;
    }
    cvec m(d * d);
    for (std::size_t r = 0; r < d; ++r)
        for (std::size_t c = 0; c < d; ++c) m[r * d + c] = cols[c][r];
    return m;
}

// Largest absolute difference between two equally long vectors (infinity
// when the lengths differ).
template <class A, class B>
double max_diff(const std::vector<std::complex<A>>& a, const std::vector<std::complex<B>>& b) {
    if (a.size() != b.size()) return INFINITY;
    double m = 0.0;
    for (std::size_t i = 0; i < a.size(); ++i) {
        const std::complex<double> x(a[i].real(), a[i].imag());
        const std::complex<double> y(b[i].real(), b[i].imag());
        m = std::max(m, std::abs(x - y));
    }
    return m;
}

// `count` distinct qubits below n in random order.
inline qlist random_qubits(std::size_t n, std::size_t count, std::mt19937_64& rng) {
    qlist all(n);
    for (std::size_t q = 0; q < n; ++q) all[q] = q;
    std::shuffle(all.begin(), all.end(), rng);
    all.resize(count);
    return all;
}

}  // namespace dense
