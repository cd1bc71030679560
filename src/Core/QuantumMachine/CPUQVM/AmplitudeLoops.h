// Loop skeletons of the CPU amplitude kernels (private to the backend).
//
// Amplitudes are addressed as interleaved (re, im) pairs of the element type,
// and every complex product is written out by hand: re = ar*br - ai*bi,
// im = ar*bi + ai*br. That is exactly what std::complex multiplication gives
// for finite values, without the slow NaN-recovery branch that blocks
// vectorisation under default flags.
//
// A controlled gate never visits groups whose control bits are not all set:
// targets and controls together form the "fixed" bits of an index, the
// controls are forced to 1, and the remaining free bits are enumerated in
// ascending order. Groups are independent, so skipping the others leaves
// every visited amplitude bit-identical to a loop that tests each group.
#pragma once

#include <cstddef>
#include <cstdint>

#include "Core/QuantumMachine/CPUQVM/AmplitudeIndex.h"

namespace Kelvara3 {
namespace amplitude_loops {

// One thread's share of a loop: part `part` of `parts` equal, consecutive
// slices (the first count % parts slices one longer, as OpenMP's static
// schedule splits a loop).
struct Share {
    std::uint64_t part = 0;
    std::uint64_t parts = 1;

    // First index of this share of [0, count).
    constexpr std::uint64_t begin(std::uint64_t count) const {
        const std::uint64_t q = count / parts, r = count % parts;
        return q * part + (part < r ? part : r);
    }
    constexpr std::uint64_t end(std::uint64_t count) const {
        return Share{part + 1, parts}.begin(count);
    }
};

// The index whose bits outside `fixed` are, from the lowest up, those of i.
inline std::uint64_t deposit_free(std::uint64_t i, std::uint64_t fixed) {
    std::uint64_t out = 0;
    for (std::uint64_t bit = 1; i != 0; bit <<= 1) {
        if ((fixed & bit) != 0) continue;
        if ((i & 1) != 0) out |= bit;
        i >>= 1;
    }
    return out;
}

// Calls body(base, len) for every run of len consecutive group bases, in
// ascending order. Bits of `fixed` are 0 in a base except those of `set`,
// which are 1. A run spans the free bits below the lowest fixed bit. With a
// share, only that slice of the bases is visited: of the runs when there are
// enough of them, else of every run.
template <class Body>
inline void for_each_run(std::size_t n, std::uint64_t fixed, std::uint64_t set, Body&& body,
                         Share share = {}) {
    const std::size_t m = static_cast<std::size_t>(__builtin_popcountll(fixed));
    const std::size_t f0 = fixed != 0 ? static_cast<std::size_t>(__builtin_ctzll(fixed)) : n;
    const std::uint64_t len = std::uint64_t{1} << f0;
    const std::uint64_t runs = std::uint64_t{1} << (n - m - f0);
    const std::uint64_t low = len - 1;
    if (runs >= share.parts) {
        const std::uint64_t first = share.begin(runs), last = share.end(runs);
        std::uint64_t b = deposit_free(first << f0, fixed);
        for (std::uint64_t r = first; r < last; ++r) {
            body(b | set, len);
            b = next_free_index(b, fixed, low);
        }
        return;
    }
    const std::uint64_t from = share.begin(len), count = share.end(len) - from;
    if (count == 0) return;
    std::uint64_t b = 0;
    for (std::uint64_t r = 0; r < runs; ++r) {
        body((b | set) + from, count);
        b = next_free_index(b, fixed, low);
    }
}

// Pairs (A0, A1) of one target t: A0 at base g, A1 at g + 2^t. op(x, y) gets
// pointers to the interleaved (re, im) of A0 and A1.
template <class T, class Op>
inline void for_each_pair(T* amps, std::size_t n, std::size_t t, std::uint64_t controls, Op op,
                          Share share = {}) {
    const std::uint64_t st = std::uint64_t{1} << t;
    if (controls == 0 && t == 0) {
        // Adjacent partners: one flat loop keeps the work vectorisable.
        const std::uint64_t pairs = std::uint64_t{1} << (n - 1);
        const std::uint64_t last = share.end(pairs);
        for (std::uint64_t g = share.begin(pairs); g < last; ++g) op(amps + 4 * g, amps + 4 * g + 2);
        return;
    }
    for_each_run(
        n, controls | st, controls,
        [&](std::uint64_t base, std::uint64_t len) {
            T* x = amps + 2 * base;
            T* y = amps + 2 * (base + st);
            for (std::uint64_t j = 0; j < len; ++j) op(x + 2 * j, y + 2 * j);
        },
        share);
}

// Every amplitude whose bits in `fixed` equal those in `set`; op(x) gets the
// pointer to its interleaved (re, im). Diagonal kernels touch only these.
template <class T, class Op>
inline void for_each_amplitude(T* amps, std::size_t n, std::uint64_t fixed, std::uint64_t set,
                               Op op, Share share = {}) {
    for_each_run(
        n, fixed, set,
        [&](std::uint64_t base, std::uint64_t len) {
            T* x = amps + 2 * base;
            for (std::uint64_t j = 0; j < len; ++j) op(x + 2 * j);
        },
        share);
}

// Groups of two targets p and q: op(a0, a1, a2, a3) gets the members
// g, g + 2^p, g + 2^q, g + 2^p + 2^q (p is bit 0 of the member number).
template <class T, class Op>
inline void for_each_quad(T* amps, std::size_t n, std::size_t p, std::size_t q,
                          std::uint64_t controls, Op op, Share share = {}) {
    const std::uint64_t sp = std::uint64_t{1} << p;
    const std::uint64_t sq = std::uint64_t{1} << q;
    for_each_run(
        n, controls | sp | sq, controls,
        [&](std::uint64_t base, std::uint64_t len) {
            T* a0 = amps + 2 * base;
            T* a1 = amps + 2 * (base + sp);
            T* a2 = amps + 2 * (base + sq);
            T* a3 = amps + 2 * (base + sp + sq);
            for (std::uint64_t j = 0; j < len; ++j) {
                op(a0 + 2 * j, a1 + 2 * j, a2 + 2 * j, a3 + 2 * j);
            }
        },
        share);
}

// (ar + i ai)(br + i bi), accumulated as the full complex product.
template <class T>
struct Cx {
    T re;
    T im;
};

template <class T>
inline Cx<T> mul(T mr, T mi, const T* a) {
    return {mr * a[0] - mi * a[1], mr * a[1] + mi * a[0]};
}

}  // namespace amplitude_loops
}  // namespace Kelvara3
