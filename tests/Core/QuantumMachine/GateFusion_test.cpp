// Dense products of fused gates.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <random>
#include <utility>
#include <vector>

#include "Core/QuantumMachine/GateFusion.h"
#include "support/DenseSimulator.h"

namespace {

using Kelvara3::FusedBlock;
using Kelvara3::FusionGate;
using Kelvara3::GateFusion;
using Kelvara3::GateType;

TEST(GateFusion, ABlockOfOneWideGateIsThatGate) {
    // Six qubits is the widest block the executor forms (its buffers on the
    // stack), seven only a direct caller (on the heap); listed out of order,
    // the targets of a wide gate index the ascending order.
    std::mt19937_64 rng(61);
    for (const std::size_t k : {6u, 7u}) {
        for (const bool dagger : {false, true}) {
            const std::size_t d = std::size_t{1} << k;
            FusionGate gate;
            gate.type = GateType::ORACLE;
            gate.dagger = dagger;
            for (std::size_t q = 0; q < k; ++q) gate.targets.push_back(2 * (k - 1 - q));
            gate.matrix = dense::random_unitary(d, rng);
            const FusedBlock block = GateFusion::multiply({gate}, gate.targets);
            dense::cvec want = gate.matrix;
            if (dagger) {
                for (std::size_t r = 0; r < d; ++r) {
                    for (std::size_t c = 0; c < d; ++c) want[r * d + c] = std::conj(gate.matrix[c * d + r]);
                }
            }
            EXPECT_LT(dense::max_diff(block.matrix, want), 1e-12) << k << " qubits, dagger " << dagger;
            EXPECT_EQ(block.qubits.front(), 0u);
            EXPECT_EQ(block.qubits.back(), 2 * (k - 1));
        }
    }
}

// A gate on the 7-qubit register for the grouping test: mostly one-qubit
// gates and gates on neighbouring qubits (CNOTs either way, CZ, CP, a
// controlled one-qubit gate, a general two-qubit matrix), some on any two
// qubits, a few on three and a few too wide for a block.
FusionGate grouping_gate(std::mt19937_64& rng) {
    constexpr std::size_t n = 7;
    const auto pick = [&](std::size_t below) { return std::uniform_int_distribution<std::size_t>(0, below - 1)(rng); };
    FusionGate g;
    g.dagger = pick(4) == 0;
    const std::size_t a = pick(n);
    std::size_t b = pick(6) == 0 ? pick(n) : (a + 1 < n ? a + 1 : a - 1);
    while (b == a) b = pick(n);
    const std::size_t kind = pick(12);
    if (kind < 5) {
        g.type = GateType::U4;
        g.targets = {a};
        g.matrix = dense::random_unitary(2, rng);
    } else if (kind < 7) {
        g.type = GateType::CNOT;
        g.targets = {a, b};
        g.matrix = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0, 0, 1, 0};
    } else if (kind == 7) {
        g.type = pick(2) == 0 ? GateType::CZ : GateType::CP;
        g.targets = {a, b};
        const std::complex<double> phase = g.type == GateType::CZ ? -1.0 : std::polar(1.0, 0.7);
        g.matrix = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, phase};
    } else if (kind == 8) {
        g.type = GateType::U4;
        g.targets = {a};
        g.controls = {b};
        g.matrix = dense::random_unitary(2, rng);
    } else if (kind == 9) {
        g.type = GateType::ORACLE;
        g.targets = {std::min(a, b), std::max(a, b)};
        g.matrix = dense::random_unitary(4, rng);
    } else {
        // Three or four ascending targets.
        g.type = GateType::ORACLE;
        std::vector<std::size_t> all = {0, 1, 2, 3, 4, 5, 6};
        std::shuffle(all.begin(), all.end(), rng);
        all.resize(kind == 10 ? 3 : 4);
        std::sort(all.begin(), all.end());
        g.targets = all;
        g.matrix = dense::random_unitary(std::size_t{1} << all.size(), rng);
    }
    return g;
}

dense::cvec apply_gate(const dense::cvec& psi, const FusionGate& g) {
    std::vector<std::size_t> qubits;
    GateFusion::gate_qubits(g, qubits);
    const FusedBlock block = GateFusion::multiply({g}, qubits);
    return dense::apply(psi, block.matrix, block.qubits);
}

// A block as the backend applies it: with a selecting qubit, each of its two
// matrices where that qubit's bit is 0 and 1.
dense::cvec apply_block(const dense::cvec& psi, const FusedBlock& b) {
    if (b.select == FusedBlock::kNoSelect) return dense::apply(psi, b.matrix, b.qubits);
    const std::size_t entries = b.matrix.size() / 2;
    const dense::cvec low(b.matrix.begin(), b.matrix.begin() + static_cast<long>(entries));
    const dense::cvec high(b.matrix.begin() + static_cast<long>(entries), b.matrix.end());
    const dense::cvec if_low = dense::apply(psi, low, b.qubits);
    const dense::cvec if_high = dense::apply(psi, high, b.qubits);
    dense::cvec out(psi.size());
    for (std::size_t i = 0; i < psi.size(); ++i) out[i] = ((i >> b.select) & 1U) != 0 ? if_high[i] : if_low[i];
    return out;
}

TEST(GateFusion, EveryGroupingKeepsTheProgramsProduct) {
    // Random programs grouped each way and applied group by group (gates
    // handed back alone through their own matrices, blocks with their
    // selecting qubit) give the gate-by-gate state. The grouping into pairs
    // must also form blocks that select, reading a control that their gates
    // leave alone, on the lowest qubits (inside a kernel's vector) too.
    std::mt19937_64 rng(2607);
    std::size_t selecting = 0, low_selects = 0;
    for (int trial = 0; trial < 60; ++trial) {
        std::vector<FusionGate> program;
        for (int i = 0; i < 40; ++i) program.push_back(grouping_gate(rng));
        dense::cvec start = dense::random_state(7, rng);
        dense::cvec want = start;
        for (const FusionGate& g : program) want = apply_gate(want, g);
        for (const auto grouping : {GateFusion::Grouping::Widest, GateFusion::Grouping::Pairs,
                                    GateFusion::Grouping::Cheaper}) {
            GateFusion fusion;
            fusion.set_width(3);
            fusion.set_grouping(grouping, 4);
            dense::cvec psi = start;
            const auto one = [&](FusionGate& g) { psi = apply_gate(psi, g); };
            const auto many = [&](FusedBlock& b) {
                selecting += b.select != FusedBlock::kNoSelect;
                low_selects += b.select < 3;
                psi = apply_block(psi, b);
            };
            for (FusionGate g : program) fusion.add(std::move(g), one, many);
            fusion.flush(one, many);
            EXPECT_LT(dense::max_diff(psi, want), 1e-12) << "trial " << trial << ", grouping "
                                                         << static_cast<int>(grouping);
        }
    }
    EXPECT_GT(selecting, 50u);
    EXPECT_GT(low_selects, 10u);
}

}  // namespace
