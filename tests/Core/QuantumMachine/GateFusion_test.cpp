// Dense products of fused gates.
#include <gtest/gtest.h>

#include <complex>
#include <random>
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

}  // namespace
