// What a GPU kernel runs on one amplitude group: the trivially copyable
// parameters of a gate launch and the one non-virtual device functor that
// applies any gate kind to a group. nvcc compiles it for the device (the real
// runtime), g++ for the host (the emulation's launch loops), so both run the
// very same arithmetic.
//
// Amplitude order: bit q of an index is qubit q. A gate on k targets of an
// n-qubit state acts on 2^(n-k) groups; group g's base index is g with zero
// bits inserted at the ascending target positions. A group takes part when its
// base has every control bit set.
#pragma once

#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "Core/QuantumMachine/CPUQVM/AmplitudeIndex.h"

#if defined(__CUDACC__)
#define KELVARA3_HD __host__ __device__
#else
#define KELVARA3_HD
#endif

namespace QCuda {

// One double-precision complex amplitude, laid out as std::complex<double>.
struct Amplitude {
    double re;
    double im;
};

KELVARA3_HD inline Amplitude operator+(Amplitude a, Amplitude b) { return {a.re + b.re, a.im + b.im}; }
KELVARA3_HD inline Amplitude operator-(Amplitude a, Amplitude b) { return {a.re - b.re, a.im - b.im}; }
KELVARA3_HD inline Amplitude operator*(Amplitude a, Amplitude b) {
    return {a.re * b.re - a.im * b.im, a.re * b.im + a.im * b.re};
}
KELVARA3_HD inline Amplitude scaled(Amplitude a, double s) { return {a.re * s, a.im * s}; }
KELVARA3_HD inline double squared_modulus(Amplitude a) { return a.re * a.re + a.im * a.im; }

// One entry of a device's slice table: the slice of the state one device
// holds. A device reaches the slices of its peers through its own copy of the
// table; `next` is the device address of the table's next entry (null last).
struct device_data_ptr {
    std::uint64_t amplitude_count = 0;
    std::uint64_t first_index = 0;
    Amplitude* data = nullptr;
    device_data_ptr* next = nullptr;
};

// The whole state as one array of global indices: the local slice when one
// device holds everything, else a walk over the slice table.
struct AmplitudeView {
    Amplitude* local = nullptr;
    const device_data_ptr* table = nullptr;
    std::uint64_t slices = 0;

    KELVARA3_HD Amplitude& operator[](std::uint64_t i) const {
        if (table == nullptr) return local[i];
        std::uint64_t s = 0;
        // Slices ascend and cover every index; the last one takes what is left.
        while (s + 1 < slices && i - table[s].first_index >= table[s].amplitude_count) ++s;
        return table[s].data[i - table[s].first_index];
    }
};

// What a launch does to each group (or, for Collapse, to each pair).
enum class GateKernel : std::uint32_t {
    None,        // copies its operands, launches nothing (I, BARRIER)
    Single,      // the 2 x 2 matrix
    X,
    Y,
    Z,
    S,           // i (or -i daggered) on the 1 amplitude
    H,
    Phase,       // m3 on the 1 amplitude (T, U1, P)
    RZ,          // m0 and m3 on the diagonal
    Double,      // the 4 x 4 matrix, the first target as the low bit
    CNOT,        // the first target controls an X on the second
    CZ,
    CPhase,      // m15 on the 11 amplitude (CP, CR)
    SWAP,
    ISWAP,       // (a01, a10) := (m6 a10, m9 a01)
    ISWAPTheta,  // the 2 x 2 block (m5, m6, m9, m10) over (a01, a10)
    CU,          // the block (m10, m11, m14, m15) on the second where the first is 1
    Oracle,      // the 2^k x 2^k matrix over the ascending targets in the qubit buffer
    Collapse,    // after a measurement: keep one outcome, scaled, zero the other
};

// The parameters of one launch, copied whole into the kernel's parameter
// block: plain values and device pointers only.
struct GateParams {
    GateKernel kernel = GateKernel::None;
    bool dagger = false;
    bool outcome = false;                // Collapse: the outcome kept
    std::uint64_t control_mask = 0;      // OR of 2^c over the controls
    std::uint64_t target0 = 0;           // the (first) target
    std::uint64_t target1 = 0;           // the second target of a two-target gate
    std::uint64_t target_count = 0;      // k
    double coefficient = 0.0;            // Collapse: the factor of the kept amplitude
    AmplitudeView amps;
    const Amplitude* matrix = nullptr;   // the device's matrix buffer, row-major
    const std::uint64_t* qubits = nullptr;  // the device's qubit buffer: Oracle targets, ascending
    Amplitude* scratch = nullptr;        // Oracle with more than kLocalOracleSide members
    std::uint64_t scratch_first = 0;     // the group whose members start the scratch
};

static_assert(std::is_trivially_copyable<GateParams>::value, "kernel parameters are copied byte for byte");

// Oracle groups up to this size are gathered in registers; larger ones in the
// device's scratch buffer.
constexpr std::uint64_t kLocalOracleSide = 32;

// Sum of 2^targets[m] over the bits m set in j: the offset of member j of a
// group over ascending targets.
KELVARA3_HD inline std::uint64_t member_offset(std::uint64_t j, const std::uint64_t* targets, std::uint64_t k) {
    std::uint64_t offset = 0;
    for (std::uint64_t m = 0; m < k; ++m) {
        if ((j >> m) & 1U) offset |= std::uint64_t{1} << targets[m];
    }
    return offset;
}

// The device functor of every gate launch: applies the gate to group g.
struct GateOp {
    GateParams p;

    KELVARA3_HD void operator()(std::uint64_t g) const {
        switch (p.kernel) {
            case GateKernel::Double:
            case GateKernel::CNOT:
            case GateKernel::CZ:
            case GateKernel::CPhase:
            case GateKernel::SWAP:
            case GateKernel::ISWAP:
            case GateKernel::ISWAPTheta:
            case GateKernel::CU: two_targets(g); return;
            case GateKernel::Oracle: oracle(g); return;
            case GateKernel::None: return;
            default: one_target(g); return;
        }
    }

private:
    KELVARA3_HD void one_target(std::uint64_t g) const {
        const std::uint64_t base = Kelvara3::insert_zero_bit(g, p.target0);
        if (!Kelvara3::controls_set(base, p.control_mask)) return;
        Amplitude& a0 = p.amps[base];
        Amplitude& a1 = p.amps[base | (std::uint64_t{1} << p.target0)];
        const Amplitude* m = p.matrix;
        switch (p.kernel) {
            case GateKernel::Single: {
                const Amplitude x = a0, y = a1;
                a0 = m[0] * x + m[1] * y;
                a1 = m[2] * x + m[3] * y;
                return;
            }
            case GateKernel::X: {
                const Amplitude x = a0;
                a0 = a1;
                a1 = x;
                return;
            }
            case GateKernel::Y: {
                // (a0, a1) := (-i a1, i a0)
                const Amplitude x = a0, y = a1;
                a0 = {y.im, -y.re};
                a1 = {-x.im, x.re};
                return;
            }
            case GateKernel::Z: a1 = {-a1.re, -a1.im}; return;
            case GateKernel::S: {
                const Amplitude y = a1;
                a1 = p.dagger ? Amplitude{y.im, -y.re} : Amplitude{-y.im, y.re};
                return;
            }
            case GateKernel::H: {
                const double s = 0.7071067811865476;
                const Amplitude x = a0, y = a1;
                a0 = scaled(x + y, s);
                a1 = scaled(x - y, s);
                return;
            }
            case GateKernel::Phase: a1 = m[3] * a1; return;
            case GateKernel::RZ:
                a0 = m[0] * a0;
                a1 = m[3] * a1;
                return;
            case GateKernel::Collapse:
                if (p.outcome) {
                    a0 = {0.0, 0.0};
                    a1 = scaled(a1, p.coefficient);
                } else {
                    a0 = scaled(a0, p.coefficient);
                    a1 = {0.0, 0.0};
                }
                return;
            default: return;
        }
    }

    KELVARA3_HD void two_targets(std::uint64_t g) const {
        const std::uint64_t low = p.target0 < p.target1 ? p.target0 : p.target1;
        const std::uint64_t high = p.target0 < p.target1 ? p.target1 : p.target0;
        const std::uint64_t base = Kelvara3::insert_zero_bit(Kelvara3::insert_zero_bit(g, low), high);
        if (!Kelvara3::controls_set(base, p.control_mask)) return;
        const std::uint64_t first = std::uint64_t{1} << p.target0;
        const std::uint64_t second = std::uint64_t{1} << p.target1;
        // Named by (first, second) bits: a10 has the first target set.
        Amplitude& a00 = p.amps[base];
        Amplitude& a01 = p.amps[base | second];
        Amplitude& a10 = p.amps[base | first];
        Amplitude& a11 = p.amps[base | first | second];
        const Amplitude* m = p.matrix;
        switch (p.kernel) {
            case GateKernel::Double: {
                // Local index: the first target is bit 0, the second bit 1.
                const Amplitude in[4] = {a00, a10, a01, a11};
                Amplitude* out[4] = {&a00, &a10, &a01, &a11};
                for (int r = 0; r < 4; ++r) {
                    const Amplitude* row = m + 4 * r;
                    *out[r] = ((row[0] * in[0] + row[1] * in[1]) + row[2] * in[2]) + row[3] * in[3];
                }
                return;
            }
            case GateKernel::CNOT: {
                const Amplitude x = a10;
                a10 = a11;
                a11 = x;
                return;
            }
            case GateKernel::CZ: a11 = {-a11.re, -a11.im}; return;
            case GateKernel::CPhase: a11 = m[15] * a11; return;
            case GateKernel::SWAP: {
                const Amplitude x = a01;
                a01 = a10;
                a10 = x;
                return;
            }
            case GateKernel::ISWAP: {
                const Amplitude x = a01, y = a10;
                a01 = m[6] * y;
                a10 = m[9] * x;
                return;
            }
            case GateKernel::ISWAPTheta: {
                const Amplitude x = a01, y = a10;
                a01 = m[5] * x + m[6] * y;
                a10 = m[9] * x + m[10] * y;
                return;
            }
            case GateKernel::CU: {
                const Amplitude x = a10, y = a11;
                a10 = m[10] * x + m[11] * y;
                a11 = m[14] * x + m[15] * y;
                return;
            }
            default: return;
        }
    }

    KELVARA3_HD void oracle(std::uint64_t g) const {
        const std::uint64_t k = p.target_count;
        const std::uint64_t side = std::uint64_t{1} << k;
        std::uint64_t base = g;
        for (std::uint64_t m = 0; m < k; ++m) base = Kelvara3::insert_zero_bit(base, p.qubits[m]);
        if (!Kelvara3::controls_set(base, p.control_mask)) return;
        Amplitude local[kLocalOracleSide];
        Amplitude* in = side <= kLocalOracleSide ? local : p.scratch + (g - p.scratch_first) * side;
        for (std::uint64_t c = 0; c < side; ++c) in[c] = p.amps[base | member_offset(c, p.qubits, k)];
        // Each row summed in column order from zero, as the CPU backend does.
        for (std::uint64_t r = 0; r < side; ++r) {
            Amplitude sum{0.0, 0.0};
            const Amplitude* row = p.matrix + r * side;
            for (std::uint64_t c = 0; c < side; ++c) sum = sum + row[c] * in[c];
            p.amps[base | member_offset(r, p.qubits, k)] = sum;
        }
    }
};

// The reduction of a measurement or a Kraus operator's probability over the
// groups of one or two ascending targets: without a matrix, |a0|^2 of each
// pair (the probability of outcome 0); with one, ||M a||^2 of each group.
struct NormOp {
    AmplitudeView amps;
    const Amplitude* matrix = nullptr;
    std::uint64_t target0 = 0;  // the lower target
    std::uint64_t target1 = 0;  // the higher target (two targets)
    std::uint64_t target_count = 1;

    KELVARA3_HD double operator()(std::uint64_t g) const {
        if (target_count == 1) {
            const std::uint64_t base = Kelvara3::insert_zero_bit(g, target0);
            const Amplitude a0 = amps[base];
            if (matrix == nullptr) return squared_modulus(a0);
            const Amplitude a1 = amps[base | (std::uint64_t{1} << target0)];
            return squared_modulus(matrix[0] * a0 + matrix[1] * a1) +
                   squared_modulus(matrix[2] * a0 + matrix[3] * a1);
        }
        const std::uint64_t base = Kelvara3::insert_zero_bit(Kelvara3::insert_zero_bit(g, target0), target1);
        const std::uint64_t lo = std::uint64_t{1} << target0, hi = std::uint64_t{1} << target1;
        const Amplitude in[4] = {amps[base], amps[base | lo], amps[base | hi], amps[base | lo | hi]};
        double sum = 0.0;
        for (int r = 0; r < 4; ++r) {
            const Amplitude* row = matrix + 4 * r;
            sum += squared_modulus(((row[0] * in[0] + row[1] * in[1]) + row[2] * in[2]) + row[3] * in[3]);
        }
        return sum;
    }
};

static_assert(std::is_trivially_copyable<NormOp>::value, "kernel parameters are copied byte for byte");

// Threads per block and blocks of a launch over `groups` groups: one thread
// per 32 groups up to 1024 groups (the thread count computed in single
// precision), 1024 threads per block above.
struct LaunchShape {
    std::uint64_t blocks = 0;
    std::uint64_t threads = 0;
};

inline LaunchShape launch_shape(std::uint64_t groups) {
    LaunchShape s;
    if (groups == 0) return s;
    if (groups > 1024) {
        s.threads = 1024;
    } else {
        float t = static_cast<float>(groups) * 0.03125f;
        const auto whole = static_cast<std::uint64_t>(t);
        s.threads = static_cast<float>(whole) < t ? whole + 1 : whole;
    }
    s.blocks = (groups + s.threads - 1) / s.threads;
    return s;
}

}  // namespace QCuda
