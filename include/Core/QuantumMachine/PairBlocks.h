// Blocks of two qubits held back on a small state, beside the runs of
// one-qubit gates (SingleQubitRuns). A two-target gate takes the runs held on
// its qubits into a block (gate * (high (x) low)), which is held: a later
// two-target gate on the same pair multiplies into it, and the runs that
// gather on its qubits after it are multiplied in when it is applied (when
// another gate needs one of its qubits, or at a flush). On a brick circuit
// every one-qubit gate then lands in some block and the two-target gates
// between the blocks go to their own light kernels.
//
// Runs on a qubit of a held block come after the block; blocks and runs on
// other qubits commute with it. Which gates join depends on the program
// alone.
#pragma once

#include <algorithm>
#include <array>
#include <complex>
#include <cstddef>
#include <vector>

#include "Core/QuantumMachine/GateFusion.h"
#include "Core/QuantumMachine/SingleQubitRuns.h"

namespace Kelvara3 {

class PairBlocks {
public:
    static constexpr std::size_t kNone = static_cast<std::size_t>(-1);

    // Holds blocks on qubits below `qubits` (0: none); held blocks must have
    // been released or cleared first.
    void set_qubits(std::size_t qubits) {
        m_partner.assign(qubits, kNone);
        m_blocks.resize(qubits);
        m_held = 0;
    }
    bool empty() const { return m_held == 0; }
    std::size_t partner(std::size_t qubit) const { return qubit < m_partner.size() ? m_partner[qubit] : kNone; }

    // Drops every held block without applying it.
    void clear() {
        for (std::size_t& p : m_partner) p = kNone;
        m_held = 0;
    }

    // Forms and holds the block of `gate` (two targets, no controls, both
    // below qubits(), neither in a held block) with the runs held on its
    // qubits, which it takes.
    void hold(const FusionGate& gate, SingleQubitRuns& runs) {
        const std::size_t low = std::min(gate.targets[0], gate.targets[1]);
        const std::size_t high = std::max(gate.targets[0], gate.targets[1]);
        GateFusion::multiply_pair(gate, runs.take(low), runs.take(high), m_blocks[low]);
        m_partner[low] = high;
        m_partner[high] = low;
        ++m_held;
    }

    // Multiplies `gate` (on the two qubits of a held block) and the runs held
    // on them into the block.
    void absorb(const FusionGate& gate, SingleQubitRuns& runs) {
        const std::size_t low = std::min(gate.targets[0], gate.targets[1]);
        const std::size_t high = std::max(gate.targets[0], gate.targets[1]);
        GateFusion::multiply_pair(gate, runs.take(low), runs.take(high), m_scratch);
        GateFusion::multiply_after(m_scratch, m_blocks[low]);
    }

    // Applies the block that holds `qubit`, if any, as apply(block), with the
    // runs held on its qubits multiplied in after it.
    template <class Apply>
    void release(std::size_t qubit, SingleQubitRuns& runs, Apply&& apply) {
        const std::size_t other = partner(qubit);
        if (other == kNone) return;
        const std::size_t low = std::min(qubit, other);
        const std::size_t high = std::max(qubit, other);
        // Taken out first: a failure while applying leaves it no longer held.
        m_partner[low] = kNone;
        m_partner[high] = kNone;
        --m_held;
        FusedBlock& block = m_blocks[low];
        if (runs.held(low) || runs.held(high)) {
            GateFusion::multiply_runs_after(runs.take(low), runs.take(high), block);
        }
        apply(block);
    }

    template <class Apply>
    void release_all(SingleQubitRuns& runs, Apply&& apply) {
        for (std::size_t q = 0; q < m_partner.size() && m_held != 0; ++q) release(q, runs, apply);
    }

private:
    std::vector<std::size_t> m_partner;  // the other qubit of the block holding each qubit
    std::vector<FusedBlock> m_blocks;    // by the block's lower qubit; storage reused
    FusedBlock m_scratch;
    std::size_t m_held = 0;
};

}  // namespace Kelvara3
