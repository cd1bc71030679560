// Gate fusion of the program executor: consecutive gates on few qubits are
// collected into blocks and each block is applied to the state as one dense
// matrix, in one pass over the amplitudes instead of one pass per gate.
//
// Pending blocks act on pairwise disjoint qubit sets, so they commute and may
// be applied in any order. A new gate joins the blocks it shares qubits with
// when their qubits together stay within the width; otherwise the largest of
// those blocks are applied first until it fits. A block of one gate is handed
// back as that gate, so its own kernel (which may touch only part of the
// state) applies it, and so is a block of exchanges and phases only. Results
// equal the gate-by-gate run up to rounding.
#pragma once

#include <complex>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "Core/QuantumCircuit/QuantumGate/GateType.h"

namespace Kelvara3 {

// Fusion pays from states of this many qubits on (measured: below it a pass
// over the state costs less than building the fused matrix).
constexpr std::size_t kFusionMinQubits = 14;

// Widest block, in qubits, for a state walked by `threads` threads. A block
// of k qubits costs 2^k complex products per amplitude: one thread is bound
// by that arithmetic beyond 3 qubits, a team still waits on memory at 4
// (measured on the brick circuit at 20 and 24 qubits; 5 qubits was slower
// at every thread count).
std::size_t fusion_width(std::size_t threads);

// One gate as the executor hands it to the backend: its kind, bare matrix
// (row-major, dagger not applied), targets in the gate's order and the
// complete, ascending control list.
struct FusionGate {
    GateType type = GateType::GATE_UNDEFINED;
    bool dagger = false;
    std::vector<std::size_t> targets;
    std::vector<std::size_t> controls;
    std::vector<std::complex<double>> matrix;
};

// A block ready for the state: ascending qubits and the product of its
// gates, row-major, bit m of the index standing for qubits[m].
struct FusedBlock {
    std::vector<std::size_t> qubits;
    std::vector<std::complex<double>> matrix;
};

class GateFusion {
public:
    // 0 turns fusion off; pending blocks must have been flushed.
    void set_width(std::size_t width) { m_width = width; }
    std::size_t width() const { return m_width; }
    bool active() const { return m_width != 0; }
    bool empty() const { return m_pending.empty(); }

    // Takes the gate into a block. Blocks that must reach the state first go
    // to `one(gate)` (a block of one gate) or `many(block)`, in order; a gate
    // on more qubits than the width goes to `one` itself, after the blocks
    // it shares qubits with.
    template <class One, class Many>
    void add(FusionGate&& gate, One&& one, Many&& many);

    // Applies every pending block.
    template <class One, class Many>
    void flush(One&& one, Many&& many);

    // Drops every pending block without applying it.
    void clear() { m_pending.clear(); }

    // The dense product of the gates over the ascending qubits (every gate's
    // qubits among them), bit m of the index standing for qubits[m].
    static FusedBlock multiply(const std::vector<FusionGate>& gates, std::vector<std::size_t> qubits);

    // The qubits of the gate, targets and controls, in no particular order.
    static void gate_qubits(const FusionGate& gate, std::vector<std::size_t>& out);

    // The share of the state that the gate's own kernel touches, for kinds
    // whose kernels only exchange amplitudes or multiply some by a phase;
    // negative for every other kind.
    static double light_cost(const FusionGate& gate);

private:
    struct Block {
        std::uint64_t mask = 0;  // qubits, below 64
        std::vector<FusionGate> gates;
    };

    template <class One, class Many>
    void apply(Block& block, One& one, Many& many);

    std::size_t m_width = 0;
    std::vector<Block> m_pending;
};

template <class One, class Many>
void GateFusion::apply(Block& block, One& one, Many& many) {
    // A lone gate, or a few exchanges and phases (a CNOT chain), cost less
    // through the gates' own kernels, which touch only what they change and
    // multiply little, than one dense product over the block. Costs are in
    // passes over the state; a dense block of k qubits pays one pass plus
    // its 2^k products per amplitude.
    double light = 0.0;
    std::size_t qubits_of_block = 0;
    for (std::size_t q = 0; q < 64; ++q) qubits_of_block += (block.mask >> q) & 1U;
    for (const FusionGate& g : block.gates) {
        const double cost = light_cost(g);
        light = cost < 0.0 || light < 0.0 ? -1.0 : light + cost;
    }
    const double dense = 1.0 + static_cast<double>(std::size_t{1} << qubits_of_block) / 16.0;
    if (block.gates.size() == 1 || (light >= 0.0 && light <= dense)) {
        for (FusionGate& g : block.gates) one(g);
        return;
    }
    std::vector<std::size_t> qubits;
    for (std::size_t q = 0; q < 64; ++q) {
        if ((block.mask >> q) & 1U) qubits.push_back(q);
    }
    FusedBlock fused = multiply(block.gates, std::move(qubits));
    many(fused);
}

template <class One, class Many>
void GateFusion::add(FusionGate&& gate, One&& one, Many&& many) {
    std::vector<std::size_t> qubits;
    gate_qubits(gate, qubits);
    std::uint64_t mask = 0;
    bool narrow = qubits.size() <= m_width;
    for (const std::size_t q : qubits) {
        if (q >= 64) narrow = false;
        else mask |= std::uint64_t{1} << q;
    }
    if (!narrow) {
        // Wider than any block: everything it meets goes first. Qubits from
        // 64 on share no block.
        for (std::size_t i = 0; i < m_pending.size();) {
            if ((m_pending[i].mask & mask) != 0) {
                apply(m_pending[i], one, many);
                m_pending.erase(m_pending.begin() + static_cast<std::ptrdiff_t>(i));
            } else {
                ++i;
            }
        }
        one(gate);
        return;
    }
    // The blocks the gate meets, merged with it while they fit; the largest
    // (the first opened among equals) is applied while they do not.
    for (;;) {
        std::uint64_t joined = mask;
        std::size_t largest = m_pending.size();
        int largest_size = -1;
        for (std::size_t i = 0; i < m_pending.size(); ++i) {
            if ((m_pending[i].mask & mask) == 0) continue;
            joined |= m_pending[i].mask;
            const int size = __builtin_popcountll(m_pending[i].mask);
            if (size > largest_size) {
                largest_size = size;
                largest = i;
            }
        }
        if (static_cast<std::size_t>(__builtin_popcountll(joined)) <= m_width) break;
        apply(m_pending[largest], one, many);
        m_pending.erase(m_pending.begin() + static_cast<std::ptrdiff_t>(largest));
    }
    Block merged;
    for (std::size_t i = 0; i < m_pending.size();) {
        if ((m_pending[i].mask & mask) != 0) {
            merged.mask |= m_pending[i].mask;
            for (FusionGate& g : m_pending[i].gates) merged.gates.push_back(std::move(g));
            m_pending.erase(m_pending.begin() + static_cast<std::ptrdiff_t>(i));
        } else {
            ++i;
        }
    }
    merged.mask |= mask;
    merged.gates.push_back(std::move(gate));
    m_pending.push_back(std::move(merged));
}

template <class One, class Many>
void GateFusion::flush(One&& one, Many&& many) {
    // Take the list first: a failure while applying leaves nothing pending.
    std::vector<Block> pending;
    pending.swap(m_pending);
    for (Block& block : pending) apply(block, one, many);
}

}  // namespace Kelvara3
