// Dense products of fused gates (see GateFusion.h).
#include "Core/QuantumMachine/GateFusion.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace Kelvara3 {

namespace {

using cd = std::complex<double>;

// "CNOT" and "CU" take their first target (the control) as the high bit of
// their matrix's index, as their kernels do.
bool first_target_high(const FusionGate& gate) {
    return gate.targets.size() == 2 && (gate.type == GateType::CNOT || gate.type == GateType::CU);
}

// The gate's targets in the order of its matrix's index bits (bit m is
// entry m): see first_target_high for two targets; three targets and more
// index the ascending order, as the general kernel does; every other gate
// the order given.
std::vector<std::size_t> bit_order(const FusionGate& gate) {
    std::vector<std::size_t> order = gate.targets;
    if (first_target_high(gate)) {
        std::swap(order[0], order[1]);
    } else if (order.size() >= 3) {
        std::sort(order.begin(), order.end());
    }
    return order;
}

std::size_t local_position(const std::vector<std::size_t>& qubits, std::size_t q) {
    const auto it = std::lower_bound(qubits.begin(), qubits.end(), q);
    if (it == qubits.end() || *it != q) {
        throw std::logic_error("gate fusion: a gate's qubit is outside its block.");
    }
    return static_cast<std::size_t>(it - qubits.begin());
}

// m := G m, G acting on the local target bits (bit j of G's index is local
// bit targets[j]) where every local control bit is 1; m is d x d row-major,
// and G is applied to each column in turn. The products are written out
// (what the operators of std::complex compute for finite entries, without
// the test and branch of their NaN recovery at every product), so that the
// loops vectorise: a block is formed once per gate it takes, and at 10
// qubits forming blocks had cost four times their products on the state.
void apply_to_columns(std::vector<cd>& m, std::size_t d, const std::vector<std::size_t>& targets,
                      std::size_t controls, const std::vector<cd>& g) {
    // Gates of up to six qubits (every block width the executor uses) keep
    // their buffers on the stack; wider ones, which only direct callers
    // form, on the heap.
    constexpr std::size_t kStackSide = 64;
    const std::size_t k = targets.size();
    const std::size_t dk = std::size_t{1} << k;
    std::size_t stack_offset[kStackSide];
    double stack_values[4 * kStackSide];
    std::vector<std::size_t> heap_offset;
    std::vector<double> heap_values;
    std::size_t* offset = stack_offset;
    double* values = stack_values;
    if (dk > kStackSide) {
        heap_offset.resize(dk);
        heap_values.resize(4 * dk);
        offset = heap_offset.data();
        values = heap_values.data();
    }
    double* in_re = values;
    double* in_im = values + dk;
    double* out_re = values + 2 * dk;
    double* out_im = values + 3 * dk;
    std::size_t target_mask = 0;
    for (std::size_t r = 0; r < dk; ++r) offset[r] = 0;
    for (std::size_t j = 0; j < k; ++j) {
        target_mask |= std::size_t{1} << targets[j];
        for (std::size_t r = 0; r < dk; ++r) {
            if ((r >> j) & 1U) offset[r] |= std::size_t{1} << targets[j];
        }
    }
    for (std::size_t base = 0; base < d; ++base) {
        if ((base & target_mask) != 0 || (base & controls) != controls) continue;
        for (std::size_t c = 0; c < d; ++c) {
            for (std::size_t r = 0; r < dk; ++r) {
                const cd v = m[(base | offset[r]) * d + c];
                in_re[r] = v.real();
                in_im[r] = v.imag();
            }
            for (std::size_t r = 0; r < dk; ++r) {
                double re = 0.0, im = 0.0;
                for (std::size_t s = 0; s < dk; ++s) {
                    const cd e = g[r * dk + s];
                    re += e.real() * in_re[s] - e.imag() * in_im[s];
                    im += e.real() * in_im[s] + e.imag() * in_re[s];
                }
                out_re[r] = re;
                out_im[r] = im;
            }
            for (std::size_t r = 0; r < dk; ++r) m[(base | offset[r]) * d + c] = cd(out_re[r], out_im[r]);
        }
    }
}

// The (re, im) pairs of complex entries, which the standard lays out so. The
// helpers below read and write through them: GCC 12 builds each copied
// std::complex<double> from two stores and one wider load of a stack slot,
// which stalls store forwarding (a 4 x 4 Kronecker product took 230 ns so,
// 18 ns through the pairs).
const double* pairs(const cd* z) { return reinterpret_cast<const double*>(z); }
double* pairs(cd* z) { return reinterpret_cast<double*>(z); }

// out := high (x) low, 4 x 4 row-major, bit 0 of the index on `low`'s qubit.
void kron_pair(const std::array<cd, 4>& low, const std::array<cd, 4>& high, cd* out) {
    const double* l = pairs(low.data());
    const double* h = pairs(high.data());
    double* o = pairs(out);
    for (std::size_t r = 0; r < 4; ++r) {
        for (std::size_t c = 0; c < 4; ++c) {
            const double* a = h + 2 * ((r >> 1) * 2 + (c >> 1));
            const double* b = l + 2 * ((r & 1U) * 2 + (c & 1U));
            o[2 * (r * 4 + c)] = a[0] * b[0] - a[1] * b[1];
            o[2 * (r * 4 + c) + 1] = a[0] * b[1] + a[1] * b[0];
        }
    }
}

// m := a m, both 4 x 4 row-major. Pair blocks are formed once per gate on
// small states, where that costs about what the block's pass does: no
// allocation, and the products written out (skipping the zero entries of
// named gates cost more in mispredicted branches than it saved).
void left_multiply_pair(const cd* a, cd* m) {
    const double* x = pairs(a);
    double* y = pairs(m);
    double out[32];
    for (std::size_t r = 0; r < 4; ++r) {
        double re[4] = {}, im[4] = {};
        for (std::size_t s = 0; s < 4; ++s) {
            const double er = x[2 * (r * 4 + s)], ei = x[2 * (r * 4 + s) + 1];
            for (std::size_t c = 0; c < 4; ++c) {
                const double br = y[2 * (s * 4 + c)], bi = y[2 * (s * 4 + c) + 1];
                re[c] += er * br - ei * bi;
                im[c] += er * bi + ei * br;
            }
        }
        for (std::size_t c = 0; c < 4; ++c) {
            out[2 * (r * 4 + c)] = re[c];
            out[2 * (r * 4 + c) + 1] = im[c];
        }
    }
    std::copy(out, out + 32, y);
}

}  // namespace

double GateFusion::light_cost(const FusionGate& gate) {
    double share = 0.0;
    switch (gate.type) {
        case GateType::I: return 0.0;
        case GateType::X:
        case GateType::Y:
        case GateType::RZ:
        case GateType::Z1: share = 1.0; break;  // every amplitude
        case GateType::Z:
        case GateType::S:
        case GateType::T:
        case GateType::P:
        case GateType::U1:
        case GateType::CNOT:
        case GateType::SWAP:
        case GateType::ISWAP: share = 0.5; break;  // half of them
        case GateType::CZ:
        case GateType::CP: share = 0.25; break;  // those with both bits set
        default: return -1.0;
    }
    return std::ldexp(share, -static_cast<int>(gate.controls.size()));
}

void GateFusion::gate_qubits(const FusionGate& gate, std::vector<std::size_t>& out) {
    out.assign(gate.targets.begin(), gate.targets.end());
    out.insert(out.end(), gate.controls.begin(), gate.controls.end());
}

FusedBlock GateFusion::multiply(const std::vector<FusionGate>& gates, std::vector<std::size_t> qubits) {
    std::sort(qubits.begin(), qubits.end());
    const std::size_t d = std::size_t{1} << qubits.size();
    FusedBlock block;
    block.matrix.assign(d * d, cd(0.0, 0.0));
    for (std::size_t i = 0; i < d; ++i) block.matrix[i * d + i] = 1.0;

    std::vector<cd> g;
    std::vector<std::size_t> local;
    for (const FusionGate& gate : gates) {
        if (gate.type == GateType::I) continue;
        const std::vector<std::size_t> order = bit_order(gate);
        const std::size_t dk = std::size_t{1} << order.size();
        if (gate.matrix.size() != dk * dk) {
            throw std::logic_error("gate fusion: a gate's matrix does not match its targets.");
        }
        // The effective matrix: the conjugate transpose when daggered.
        g = gate.matrix;
        if (gate.dagger) {
            for (std::size_t r = 0; r < dk; ++r) {
                for (std::size_t c = 0; c < dk; ++c) g[r * dk + c] = std::conj(gate.matrix[c * dk + r]);
            }
        }
        local.clear();
        for (const std::size_t q : order) local.push_back(local_position(qubits, q));
        std::size_t controls = 0;
        for (const std::size_t q : gate.controls) controls |= std::size_t{1} << local_position(qubits, q);
        apply_to_columns(block.matrix, d, local, controls, g);
    }
    block.qubits = std::move(qubits);
    return block;
}

void GateFusion::multiply_pair(const FusionGate& gate, const std::array<cd, 4>& low,
                               const std::array<cd, 4>& high, FusedBlock& out) {
    if (gate.targets.size() != 2 || !gate.controls.empty() || gate.matrix.size() != 16) {
        throw std::logic_error("gate fusion: a pair block needs a two-target gate without controls.");
    }
    // Bit 0 of the gate's index stands for `first` (as in bit_order, without
    // its allocation); bit 0 of the block's for the lower qubit.
    const bool high_first = first_target_high(gate);
    const std::size_t first = gate.targets[high_first ? 1 : 0];
    const std::size_t second = gate.targets[high_first ? 0 : 1];
    const bool swapped = first > second;
    cd g[16];
    const double* in = pairs(gate.matrix.data());
    double* gp = pairs(g);
    for (std::size_t r = 0; r < 4; ++r) {
        const std::size_t lr = swapped ? ((r & 1U) << 1) | (r >> 1) : r;
        for (std::size_t c = 0; c < 4; ++c) {
            const std::size_t lc = swapped ? ((c & 1U) << 1) | (c >> 1) : c;
            const std::size_t from = gate.dagger ? c * 4 + r : r * 4 + c;
            gp[2 * (lr * 4 + lc)] = in[2 * from];
            gp[2 * (lr * 4 + lc) + 1] = gate.dagger ? -in[2 * from + 1] : in[2 * from + 1];
        }
    }
    out.qubits.resize(2);
    out.qubits[0] = std::min(first, second);
    out.qubits[1] = std::max(first, second);
    out.matrix.resize(16);
    kron_pair(low, high, out.matrix.data());
    left_multiply_pair(g, out.matrix.data());
}

void GateFusion::multiply_after(const FusedBlock& next, FusedBlock& block) {
    if (next.matrix.size() != 16 || block.matrix.size() != 16) {
        throw std::logic_error("gate fusion: pair blocks are 4 x 4.");
    }
    left_multiply_pair(next.matrix.data(), block.matrix.data());
}

void GateFusion::multiply_runs_after(const std::array<cd, 4>& low, const std::array<cd, 4>& high,
                                     FusedBlock& block) {
    if (block.matrix.size() != 16) throw std::logic_error("gate fusion: pair blocks are 4 x 4.");
    cd k[16];
    kron_pair(low, high, k);
    left_multiply_pair(k, block.matrix.data());
}

}  // namespace Kelvara3
