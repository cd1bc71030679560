// Vectorised amplitude kernels of the CPU backend (private to the backend).
//
// A kernel is described by a Plan: its targets in matrix-bit order, the bits
// that must be 1 (controls), and what it does to each group. The kernels
// process whole vectors of consecutive amplitudes; target and control bits
// that fall inside one vector are handled with lane permutations and blends,
// so low qubit positions stream through memory as fast as high ones.
//
// Results are bit-identical to the scalar group loops: every lane performs
// the same IEEE multiplications and additions in the same order (complex
// products as re = mr*ar + (-mi)*ai, im = mr*ai + mi*ar, sums in column
// order), lanes outside the control rule keep their bits, and no fused
// multiply-add is ever formed by the compiler (the vector code is built for
// SSE2, AVX2 and AVX-512F without FMA contraction, selected at run time).
// The one exception is asked for by name: the products of fused gate blocks
// (FusedDense) add every real product into the running sum with one rounding,
// as the scalar loop does through std::fma.
#pragma once

#include <cstddef>
#include <cstdint>

namespace Kelvara3 {
namespace amplitude_simd {

enum class Op {
    Dense,          // new r = sum over c of M(r, c) * old c, column order
    DenseFromZero,  // the same sum started from zero: 0 + p0 + p1 + ...
    Diag,           // new r = M(r, r) * old r (no targets: M(0, 0) * old)
    // new r = 0 + M(r, r) * old r: what DenseFromZero gives for a matrix
    // whose entries off the diagonal are zeros (of either sign) and finite
    // amplitudes, whose zero products add nothing but the sign of a zero sum.
    DiagFromZero,
    Select,         // new r = old perm[r], bit for bit
    Hadamard,       // new 0 = (old 0 + old 1) * h, new 1 = (old 0 - old 1) * h
    // new 0 = -i * old 1, new 1 = i * old 0 (Y), as exchanges of the parts
    // and changes of one sign, bit for bit.
    PauliY,
    Negate,         // new = -old (no targets)
    // new = i * old where h > 0, -i * old where h < 0, as an exchange of the
    // parts and a change of one sign, bit for bit (no targets).
    Quarter,
    // new r = sum over c of M(r, c) * old c, column order, each real product
    // added with one rounding: re = fma(-mi, ai, fma(mr, ar, re)),
    // im = fma(mi, ar, fma(mr, ai, im)), the first column's leading products
    // plain (re = mr*ar, im = mr*ai). Ascending targets; controls and zeros
    // only outside a vector.
    FusedDense,
};

template <class T>
struct Plan {
    Op op = Op::Dense;
    std::size_t n = 0;             // qubits of the state
    std::uint64_t controls = 0;    // bits that must all be 1 in a group
    // Bits that must all be 0 in a group: FusedDense only, and only bits
    // outside a vector (a plan with one inside is declined).
    std::uint64_t zeros = 0;
    std::size_t k = 0;             // number of targets
    const std::size_t* targets = nullptr;  // bit m of the member number is qubit targets[m]
    const T* matrix = nullptr;     // 2^k x 2^k row-major, interleaved (re, im)
    // FusedDense: where set, a second such matrix for the amplitudes whose bit
    // `select` is 1, `matrix` being for those where it is 0. Only a bit inside
    // a vector, which no target or control holds (other plans are declined):
    // each lane then takes its own matrix's coefficients in the one pass.
    const T* second = nullptr;
    std::size_t select = 0;
    const int* perm = nullptr;     // Select: 2^k entries
    T h = 0;                       // Hadamard factor
    // This call's share of the groups: slice `part` of `parts` consecutive,
    // equal slices (one thread's part of a loop run by several).
    std::uint64_t part = 0;
    std::uint64_t parts = 1;
};

// Largest target count the vector kernels take; more go to the scalar loops.
constexpr std::size_t kMaxTargets = 6;

// Applies the plan to the interleaved amplitudes; false when the plan is
// outside what the vector kernels handle (the caller then runs its scalar
// loop, which gives the same bits).
bool run(const Plan<float>& plan, float* amps);
bool run(const Plan<double>& plan, double* amps);

// True when the processor adds a product with one rounding in hardware: only
// then is FusedDense fast (elsewhere std::fma is emulated in software). The
// answer does not depend on KELVARA3_SIMD, so capped vector levels give the
// same bits.
bool fused_multiply_add();

}  // namespace amplitude_simd
}  // namespace Kelvara3
