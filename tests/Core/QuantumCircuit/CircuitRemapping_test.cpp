// Remapping: small hand-checked cases, the refusals, and random marked
// circuits whose remapped unitary is the original one with its qubits
// permuted.
#include <algorithm>
#include <map>
#include <numeric>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Core/QuantumCircuit/CircuitRemapping.h"
#include "Core/QuantumCircuit/QCircuit.h"
#include "support/VimraIRCircuits.h"

namespace {

using Kelvara3::circuit_remapping;
using Kelvara3::GateType;
using Kelvara3::QCircuit;
using Kelvara3::QGate;

// Shared input for the small cases. CNOT tells its two targets apart, so a wrong or swapped
// mapping shows in the order of its target list, which H alone could not reveal.
QCircuit h_cnot() {
    QCircuit c;
    c << QGate(GateType::H, {0}, {}) << QGate(GateType::CNOT, {0, 1}, {});
    return c;
}

TEST(CircuitRemapping, SwapsQubitsAndStartsAFreshCircuit) {
    const QCircuit c = h_cnot();
    // Old qubit 0 goes to 1 and 1 to 0, so H on {0} must land on {1} and CNOT {0, 1} must become
    // {1, 0}.
    const QCircuit r = circuit_remapping(c, {{0, 1}, {1, 0}});
    EXPECT_NE(r.name(), c.name());
    const auto gates = r.gate_operations(false);
    ASSERT_EQ(gates.size(), 2u);
    EXPECT_EQ(gates[0].name(), "H");
    EXPECT_EQ(gates[0].target_qubits(), (std::vector<std::size_t>{1}));
    EXPECT_EQ(gates[1].name(), "CNOT");
    EXPECT_EQ(gates[1].target_qubits(), (std::vector<std::size_t>{1, 0}));
    EXPECT_TRUE(r.dagger_marks().empty());
    EXPECT_TRUE(r.control_marks().empty());
}

TEST(CircuitRemapping, CarriesMarksControlsDaggerAndOracleMatrices) {
    // This matrix is unitary but differs from its own adjoint, so a remapping that stored the
    // daggered matrix instead of keeping the mark would be caught below.
    Eigen::MatrixXcd m(4, 4);
    m << 0, 1, 0, 0,  //
        0, 0, 0, std::complex<double>(0, 1),  //
        1, 0, 0, 0,  //
        0, 0, -1, 0;
    QCircuit c;
    c << QGate(GateType::RX, {0}, {1}, {0.3}) << QGate(m, {0, 2});
    // Dagger reverses the gate order, which is why the ORACLE is expected first and RX second in
    // the result.
    c.dagger_in_place();
    c.control_in_place({3});
    // Traced through the map, the ORACLE targets {0, 2} become {5, 0}. RX keeps its own control 1
    // -> 4 ahead of the circuit-wide control 3 -> 2, giving {4, 2}.
    const QCircuit r = circuit_remapping(c, {{0, 5}, {2, 0}, {3, 2}, {1, 4}});
    const auto gates = r.gate_operations(false);
    ASSERT_EQ(gates.size(), 2u);
    EXPECT_EQ(gates[0].name(), "ORACLE");
    EXPECT_EQ(gates[0].target_qubits(), (std::vector<std::size_t>{5, 0}));
    EXPECT_EQ(gates[0].control_qubits(), (std::vector<std::size_t>{2}));
    EXPECT_TRUE(gates[0].is_dagger());
    // The bare matrix ignores the dagger mark, so it must still equal m although is_dagger() is
    // true.
    EXPECT_TRUE(gates[0].matrix(false).isApprox(m));
    EXPECT_EQ(gates[1].name(), "RX");
    EXPECT_EQ(gates[1].target_qubits(), (std::vector<std::size_t>{5}));
    EXPECT_EQ(gates[1].control_qubits(), (std::vector<std::size_t>{4, 2}));
    EXPECT_EQ(gates[1].parameters(), (std::vector<double>{0.3}));
    EXPECT_TRUE(gates[1].is_dagger());
}

TEST(CircuitRemapping, RefusesCollisionsAndNegativeQubits) {
    const QCircuit c = h_cnot();
    // Text of the circuit before the refused calls, compared again after the loop to show that
    // they leave their input unchanged.
    const std::string before = c.vimrair(3);
    const std::vector<std::map<int, int>> bad = {
        {{0, 1}},            // completed with 1 -> 1: two qubits land on 1
        {{0, 2}, {1, 2}},    // plain collision
        {{0, -1}},           // negative target qubit
        {{-1, 3}},           // negative source qubit
        {{0, 1}, {1, 0}, {7, 0}},  // collision through an unused entry
    };
    for (const auto& mapping : bad) {
        try {
            circuit_remapping(c, mapping);
            // ADD_FAILURE records the failure and carries on, so the remaining mappings are still
            // tried.
            ADD_FAILURE() << "accepted a bad mapping of size " << mapping.size();
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), "Kelvara3::remapping check mapping illegal.");
        }
    }
    EXPECT_EQ(c.vimrair(3), before);
    // Mapping onto fresh qubits is fine; unmapped qubits stay.
    const auto moved = circuit_remapping(c, {{0, 9}}).gate_operations(false);
    EXPECT_EQ(moved[1].target_qubits(), (std::vector<std::size_t>{9, 1}));
}

// P with P|x> = |y>, bit sigma[q] of y = bit q of x.
vimrair_ref::Matrix permutation_matrix(const std::vector<std::size_t>& sigma) {
    const std::size_t n = sigma.size(), dim = std::size_t(1) << n;
    vimrair_ref::Matrix p = vimrair_ref::Matrix::Zero(Eigen::Index(dim), Eigen::Index(dim));
    for (std::size_t x = 0; x < dim; ++x) {
        std::size_t y = 0;
        // Moves bit q of x to place sigma[q]. With sigma = {1, 2, 0} and x = 011, bit 0 goes to 1
        // and bit 1 to 2, so y = 110.
        for (std::size_t q = 0; q < n; ++q) y |= ((x >> q) & 1u) << sigma[q];
        p(Eigen::Index(y), Eigen::Index(x)) = 1.0;
    }
    return p;
}

TEST(CircuitRemapping, UnitaryIsThePermutedUnitary) {
    const std::size_t n = 5;
    vimrair_ref::RandomPrograms gen(5, n);
    std::mt19937 rng(99);
    for (int trial = 0; trial < 60; ++trial) {
        const QCircuit c = gen.circuit(3);
        // Shuffling 0..n-1 yields a permutation, so the mapping built from it has no collisions
        // and is not refused.
        std::vector<std::size_t> sigma(n);
        std::iota(sigma.begin(), sigma.end(), 0);
        std::shuffle(sigma.begin(), sigma.end(), rng);
        std::map<int, int> mapping;
        for (std::size_t q = 0; q < n; ++q) mapping[int(q)] = int(sigma[q]);

        const auto u = vimrair_ref::gates_unitary(c.gate_operations(false), n);
        const auto v = vimrair_ref::gates_unitary(circuit_remapping(c, mapping).gate_operations(false), n);
        const auto p = permutation_matrix(sigma);
        // Read from the right, the adjoint of p takes the new labels back to the old ones, u acts
        // there, and p returns to the new labels.
        EXPECT_LT((v - p * u * p.adjoint()).norm(), 1e-9) << "trial " << trial;
    }
}

}  // namespace
