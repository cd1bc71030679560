// Gate fusion of the program executor: consecutive gates on few qubits are
// collected into blocks and each block is applied to the state as one dense
// matrix, in one pass over the amplitudes instead of one pass per gate.
//
// Gates are held back until a measurement, a Kraus operation or the end of
// the run asks for the state (or many are waiting), then grouped: a block
// starts at the first gate not yet placed and takes every later gate that
// fits within the width and commutes with the gates it passes over (it shares
// no qubit with any of them). Blocks reach the state in the order they were
// started, which keeps every pair of gates that share a qubit in program
// order. A block of one gate is handed back as that gate, so its own kernel
// (which may touch only part of the state) applies it, and so is a block of a
// few exchanges and phases. Results equal the gate-by-gate run up to rounding.
#pragma once

#include <array>
#include <complex>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "Core/QuantumCircuit/QuantumGate/GateType.h"

namespace Kelvara3 {

// Fusion pays from states of this many qubits on (measured: below it a pass
// over the state costs less than building the fused matrix).
constexpr std::size_t kFusionMinQubits = 14;

// Below kFusionMinQubits, two-target gates and the runs of one-qubit gates
// on their qubits are held as blocks of two qubits (PairBlocks.h) from this
// many qubits on. Measured on the brick circuit (one thread, double, AVX-512
// Xeon), time per gate: 7 qubits 127 -> 114 ns, 10 qubits 294 -> 181 ns,
// 13 qubits 1.94 us -> 826 ns; below 7 a block's set-up costs more than the
// passes it saves (6 qubits 95 -> 103 ns, 4 qubits 72 -> 100 ns).
constexpr std::size_t kPairBlockMinQubits = 7;

// Widest block, in qubits. A block of k qubits costs 2^k complex products
// per amplitude; with the fused-block kernel 3 qubits was fastest on the brick
// circuit at 20 and 24 qubits on one thread and on a team of 8 (4 took
// 2-48% longer, 5 about twice as long).
constexpr std::size_t kFusionWidth = 3;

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
    bool empty() const { return m_waiting.empty(); }

    // Holds the gate back for a block. When many gates are waiting they are
    // grouped and applied: blocks of one gate or of light gates through
    // `one(gate)`, gate by gate, every other block through `many(block)`.
    template <class One, class Many>
    void add(FusionGate&& gate, One&& one, Many&& many);

    // Groups and applies every waiting gate.
    template <class One, class Many>
    void flush(One&& one, Many&& many);

    // Drops every waiting gate without applying it.
    void clear() { m_waiting.clear(); }

    // The dense product of the gates over the ascending qubits (every gate's
    // qubits among them), bit m of the index standing for qubits[m].
    static FusedBlock multiply(const std::vector<FusionGate>& gates, std::vector<std::size_t> qubits);

    // The block of a two-target gate without controls and the one-qubit
    // matrices applied before it on its qubits (`low` on the lower one,
    // `high` on the higher): gate * (high (x) low) over the ascending qubits,
    // written into `out`, whose storage is reused.
    static void multiply_pair(const FusionGate& gate, const std::array<std::complex<double>, 4>& low,
                              const std::array<std::complex<double>, 4>& high, FusedBlock& out);

    // block := next * block, both 4 x 4 over the same two qubits.
    static void multiply_after(const FusedBlock& next, FusedBlock& block);
    // block := (high (x) low) * block: one-qubit matrices applied after a
    // 4 x 4 block, `low` on its lower qubit.
    static void multiply_runs_after(const std::array<std::complex<double>, 4>& low,
                                    const std::array<std::complex<double>, 4>& high, FusedBlock& block);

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
    struct Waiting {
        FusionGate gate;
        std::uint64_t mask = 0;  // its qubits
        bool wide = false;       // more qubits than the width, or one from 64 on
    };

    // Gates held back before they are grouped; a block looks this far ahead.
    static constexpr std::size_t kMaxWaiting = 2048;

    template <class One, class Many>
    void apply(Block& block, One& one, Many& many);

    std::size_t m_width = 0;
    std::vector<Waiting> m_waiting;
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
    Waiting w;
    std::vector<std::size_t> qubits;
    gate_qubits(gate, qubits);
    w.wide = qubits.size() > m_width;
    for (const std::size_t q : qubits) {
        if (q >= 64) w.wide = true;
        else w.mask |= std::uint64_t{1} << q;
    }
    w.gate = std::move(gate);
    m_waiting.push_back(std::move(w));
    if (m_waiting.size() >= kMaxWaiting) flush(one, many);
}

template <class One, class Many>
void GateFusion::flush(One&& one, Many&& many) {
    // Take the list first: a failure while applying leaves nothing waiting.
    std::vector<Waiting> waiting;
    waiting.swap(m_waiting);
    std::vector<char> placed(waiting.size(), 0);
    for (std::size_t i = 0; i < waiting.size(); ++i) {
        if (placed[i]) continue;
        placed[i] = 1;
        if (waiting[i].wide) {
            one(waiting[i].gate);
            continue;
        }
        Block block;
        block.mask = waiting[i].mask;
        block.gates.push_back(std::move(waiting[i].gate));
        // Qubits of the gates passed over: a later gate on one of them must
        // stay behind those gates, so it cannot join.
        std::uint64_t passed = 0;
        for (std::size_t j = i + 1; j < waiting.size(); ++j) {
            if (placed[j]) continue;
            const std::uint64_t mask = waiting[j].wide ? ~std::uint64_t{0} : waiting[j].mask;
            if ((mask & passed) == 0 &&
                static_cast<std::size_t>(__builtin_popcountll(block.mask | mask)) <= m_width) {
                placed[j] = 1;
                block.mask |= mask;
                block.gates.push_back(std::move(waiting[j].gate));
            } else {
                passed |= mask;
                // Every qubit of the block is passed over: the rest can only
                // join on qubits of their own, which the next block may do.
                if ((block.mask & ~passed) == 0) break;
            }
        }
        apply(block, one, many);
    }
}

}  // namespace Kelvara3
