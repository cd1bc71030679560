// Gate fusion of the program executor: consecutive gates on few qubits are
// collected into blocks and each block is applied to the state as one dense
// matrix, in one pass over the amplitudes instead of one pass per gate.
//
// Gates are held back until a measurement, a Kraus operation or the end of
// the run asks for the state (or many are waiting), then grouped. The widest
// grouping starts a block at the first gate not yet placed and takes every
// later gate that fits within the width and commutes with the gates it
// passes over (it shares no qubit with any of them); blocks reach the state
// in the order they were started. The grouping into pairs (GateFusion.cpp)
// forms blocks of two qubits at two-qubit gates, which may also read a third
// qubit that their gates use as a control only; it costs half the products
// of blocks of three on layered circuits (a brick of one-qubit layers and
// CNOTs). Either keeps every pair of gates that share a qubit in program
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
// gates, row-major, bit m of the index standing for qubits[m]. A block may
// also read one more qubit, `select`, on which its gates act as controls
// only (a CNOT's control, say): it then holds two matrices over `qubits`
// one after the other, the first for the states where that qubit is 0.
struct FusedBlock {
    static constexpr std::size_t kNoSelect = static_cast<std::size_t>(-1);
    std::vector<std::size_t> qubits;
    std::vector<std::complex<double>> matrix;
    std::size_t select = kNoSelect;
};

class GateFusion {
public:
    // 0 turns fusion off; pending blocks must have been flushed.
    void set_width(std::size_t width) { m_width = width; }
    std::size_t width() const { return m_width; }
    bool active() const { return m_width != 0; }
    bool empty() const { return m_waiting.empty(); }
    // How waiting gates are grouped: into blocks of up to the width, each
    // started at the first gate not yet placed; into blocks of two qubits
    // formed at two-qubit gates, which may select on a third qubit
    // (FusedBlock::select, for backends that take such blocks); or, at every
    // flush, whichever of the two costs less on a state whose blocks below
    // `slice` qubits are applied slice by slice from the cache.
    enum class Grouping { Widest, Pairs, Cheaper };
    void set_grouping(Grouping grouping, std::size_t slice) {
        m_grouping = grouping;
        m_slice = slice;
    }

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
    // The block of gates that change the qubits of `mask` and may read
    // `select` (FusedBlock::kNoSelect: none).
    static FusedBlock multiply_group(const std::vector<FusionGate>& gates, std::uint64_t mask, std::size_t select);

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

    // Whether the executor applies `gate`, handed back alone, within the
    // runs of blocks sliced at `slice` qubits (0: none) rather than alone:
    // a CNOT on qubits below it.
    static bool rides_in_slices(const FusionGate& gate, std::size_t slice) {
        return gate.type == GateType::CNOT && gate.controls.empty() && gate.targets.size() == 2 &&
               gate.targets[0] < slice && gate.targets[1] < slice;
    }

    // The share of the state that the gate's own kernel touches, for kinds
    // whose kernels only exchange amplitudes or multiply some by a phase;
    // negative for every other kind.
    static double light_cost(const FusionGate& gate);

private:
    struct Waiting {
        FusionGate gate;
        std::uint64_t mask = 0;  // its qubits
        bool wide = false;       // more qubits than the width, or one from 64 on
    };
    // Gates applied together: indices into the waiting list, in order, with
    // the qubits they change and the one they may only read (select).
    struct Group {
        std::uint64_t mask = 0;
        std::size_t select = FusedBlock::kNoSelect;
        std::vector<std::size_t> members;
    };

    class PairGrouping;  // GateFusion.cpp

    // Gates held back before they are grouped; a block looks this far ahead.
    static constexpr std::size_t kMaxWaiting = 2048;

    // Blocks of up to `width` qubits, each started at the first gate not yet
    // placed (see the head of this file).
    static std::vector<Group> group_widest(const std::vector<Waiting>& waiting, std::size_t width);
    // Blocks of two qubits formed at two-qubit gates, selecting on a
    // control where that saves a pass (see GateFusion.cpp).
    static std::vector<Group> group_pairs(const std::vector<Waiting>& waiting);
    // Whether the group's gates go to the state one by one, through their
    // own kernels (a lone gate, a few light ones), rather than as a block.
    static bool handed_back(const Group& group, const std::vector<Waiting>& waiting);
    // Estimated time of a grouping, in complex products per amplitude.
    static double cost(const std::vector<Group>& groups, const std::vector<Waiting>& waiting, std::size_t slice);

    template <class One, class Many>
    void apply(Group& group, std::vector<Waiting>& waiting, One& one, Many& many);

    std::size_t m_width = 0;
    Grouping m_grouping = Grouping::Widest;
    std::size_t m_slice = 0;
    std::vector<Waiting> m_waiting;
};

template <class One, class Many>
void GateFusion::apply(Group& group, std::vector<Waiting>& waiting, One& one, Many& many) {
    std::vector<FusionGate> gates;
    gates.reserve(group.members.size());
    const bool alone = handed_back(group, waiting);
    for (const std::size_t i : group.members) gates.push_back(std::move(waiting[i].gate));
    if (alone) {
        for (FusionGate& g : gates) one(g);
        return;
    }
    FusedBlock fused = multiply_group(gates, group.mask, group.select);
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
    std::vector<Group> groups = group_widest(waiting, m_width);
    if (m_grouping != Grouping::Widest) {
        std::vector<Group> pairs = group_pairs(waiting);
        if (m_grouping == Grouping::Pairs || cost(pairs, waiting, m_slice) < cost(groups, waiting, m_slice)) {
            groups.swap(pairs);
        }
    }
    for (Group& group : groups) apply(group, waiting, one, many);
}

}  // namespace Kelvara3
