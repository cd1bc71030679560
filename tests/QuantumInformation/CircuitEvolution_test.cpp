// Evolution of state vectors and density matrices by circuits, gate by gate:
// equal to U psi and U rho U-dagger with U built from the textbook gate
// matrices (every gate kind, controls, daggers, nested circuits with marks),
// on states wider than the circuit and past the size where gates are fused;
// the width rule and its refusals; and a 20-qubit evolution. The equalities
// run on one thread, which keeps them quick while other tests load the
// machine; one case checks that the threaded loops give the same matrix.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <map>
#include <random>
#include <string>
#include <vector>

#include <Eigen/Dense>

#include "Core/QuantumCircuit/QCircuit.h"
#include "Core/QuantumCircuit/QuantumGate/QGate.h"
#include "Core/QuantumMachine/CPUQVM/AmplitudeThreads.h"
#include "QuantumInformation/DensityMatrix.h"
#include "QuantumInformation/StateVector.h"
#include "QuantumInformation/Unitary.h"
#include "support/DenseSimulator.h"
#include "support/ExpectError.h"
#include "support/GateTextbook.h"
#include "support/RandomGates.h"

namespace {

using namespace Kelvara3;
using namespace Kelvara3::QuantumInformation;
using cd = std::complex<double>;
using Eigen::MatrixXcd;
using Eigen::VectorXcd;

// Random gates of every kind on qubits 0..n-1, then a nested circuit on
// 0..n-2 three times: as it is, daggered, and controlled by qubit n-1.
QCircuit random_gate_circuit(std::size_t n, int gates, std::mt19937_64& rng) {
    QCircuit circuit;
    for (int i = 0; i < gates; ++i) circuit << random_gates::gate(n, rng);
    QCircuit inner;
    for (int i = 0; i < 6; ++i) inner << random_gates::gate(n - 1, rng);
    circuit << inner << inner.dagger() << inner.control({n - 1});
    return circuit;
}

// psi run through the circuit's gates (marks applied) by the dense reference.
dense::cvec reference_evolve(const QCircuit& circuit, dense::cvec psi) {
    for (const QGate& g : circuit.gate_operations()) {
        const MatrixXcd full = gate_reference::reference_full(g);
        dense::cvec row_major;
        for (Eigen::Index r = 0; r < full.rows(); ++r)
            for (Eigen::Index c = 0; c < full.cols(); ++c) row_major.push_back(full(r, c));
        psi = dense::apply_ascending(psi, row_major, g.qubits());
    }
    return psi;
}

// The circuit's unitary on n qubits, column by column from the reference.
MatrixXcd reference_unitary(const QCircuit& circuit, std::size_t n) {
    const std::size_t dim = std::size_t{1} << n;
    MatrixXcd u(dim, dim);
    for (std::size_t j = 0; j < dim; ++j) {
        dense::cvec basis(dim, 0.0);
        basis[j] = 1.0;
        const dense::cvec column = reference_evolve(circuit, basis);
        for (std::size_t i = 0; i < dim; ++i) u(static_cast<Eigen::Index>(i), static_cast<Eigen::Index>(j)) = column[i];
    }
    return u;
}

MatrixXcd random_density(std::size_t n, std::mt19937_64& rng) {
    const auto dim = static_cast<Eigen::Index>(std::size_t{1} << n);
    std::normal_distribution<double> g;
    MatrixXcd a(dim, dim);
    for (Eigen::Index r = 0; r < dim; ++r)
        for (Eigen::Index c = 0; c < dim; ++c) a(r, c) = cd(g(rng), g(rng));
    const MatrixXcd rho = a * a.adjoint();
    return rho / rho.trace();
}

std::vector<cd> evolved_amplitudes(const StateVector& s) {
    std::vector<cd> a(s.dim());
    for (std::size_t i = 0; i < a.size(); ++i) a[i] = s.at(i);
    return a;
}

TEST(CircuitEvolution, StateVectorsEvolveAsTheTextbookUnitaryActs) {
    const OneThreadScope one_thread;
    struct Case {
        std::size_t circuit_qubits, state_qubits;
        int gates;
    };
    // Equal widths; a wider state (identity above the circuit); a state large
    // enough for gates to be fused into blocks.
    for (const Case c : {Case{4, 4, 40}, Case{4, 6, 40}, Case{14, 14, 60}, Case{5, 15, 60}}) {
        std::mt19937_64 rng(100 + c.circuit_qubits + c.state_qubits);
        const QCircuit circuit = random_gate_circuit(c.circuit_qubits, c.gates, rng);
        const dense::cvec psi = dense::random_state(c.state_qubits, rng);
        const dense::cvec expected = reference_evolve(circuit, psi);
        StateVector s(psi);
        const StateVector evolved = s.evolve(circuit);
        EXPECT_LT(dense::max_diff(evolved_amplitudes(evolved), expected), 1e-12) << c.circuit_qubits << " on " << c.state_qubits;
        EXPECT_LT(dense::max_diff(evolved_amplitudes(s), psi), 1e-15);
        EXPECT_TRUE(&s.update_by_evolve(circuit) == &s);
        EXPECT_TRUE(s.is_equal_with(evolved));
        EXPECT_EQ(s.shape(), COLUMN_VECTOR);
    }
}

TEST(CircuitEvolution, DensityMatricesEvolveAsUnitaryConjugation) {
    const OneThreadScope one_thread;
    // The last case is a 14-qubit vector, so its gates are fused.
    for (const std::size_t n : {3, 4, 7}) {
        std::mt19937_64 rng(200 + n);
        const QCircuit circuit = random_gate_circuit(n, 30, rng);
        const MatrixXcd u = reference_unitary(circuit, n);
        // Part of the check of the reference: the circuit-form unitary agrees.
        EXPECT_LT((Unitary(circuit).to_eigen() - u).cwiseAbs().maxCoeff(), 1e-12) << n;
        const MatrixXcd rho = random_density(n, rng);
        DensityMatrix d(rho);
        const DensityMatrix evolved = d.evolve(circuit);
        EXPECT_LT((evolved.to_eigen() - u * rho * u.adjoint()).cwiseAbs().maxCoeff(), 1e-12) << n;
        EXPECT_LT((d.to_eigen() - rho).cwiseAbs().maxCoeff(), 1e-15);
        EXPECT_TRUE(&d.update_by_evolve(circuit) == &d);
        EXPECT_TRUE(d.is_equal_with(evolved));
        EXPECT_EQ(d.shape(), SQUARE);

        // A matrix that is not hermitian evolves as U rho U-dagger as well.
        DensityMatrix skew(rho);
        skew.set(0, 1, skew.at(0, 1) + cd(0.01, 0.02));
        MatrixXcd skewed = rho;
        skewed(0, 1) += cd(0.01, 0.02);
        EXPECT_LT((skew.evolve(circuit).to_eigen() - u * skewed * u.adjoint()).cwiseAbs().maxCoeff(), 1e-12);
    }
}

// A state built from a few amplitudes is held as a map; its evolution starts
// from those entries and must give the bits of the same state held densely.
TEST(CircuitEvolution, StatesHeldAsAMapEvolveAsTheirDenseCopies) {
    std::mt19937_64 rng(300);
    const QCircuit circuit = random_gate_circuit(4, 30, rng);
    const std::map<std::size_t, cd> entries{{1, cd(0.6, 0.0)}, {13, cd(0.0, 0.8)}};
    Eigen::VectorXcd dense = Eigen::VectorXcd::Zero(16);
    for (const auto& e : entries) dense(static_cast<Eigen::Index>(e.first)) = e.second;
    const StateVector held_as_map(entries);
    const StateVector held_densely(dense);
    EXPECT_EQ(dense::max_diff(evolved_amplitudes(held_as_map.evolve(circuit)), evolved_amplitudes(held_densely.evolve(circuit))), 0.0);

    const DensityMatrix zero_as_map(std::size_t{4});
    MatrixXcd zero = MatrixXcd::Zero(16, 16);
    zero(0, 0) = 1.0;
    EXPECT_EQ((zero_as_map.evolve(circuit).to_eigen() - DensityMatrix(zero).evolve(circuit).to_eigen()).cwiseAbs().maxCoeff(),
              0.0);
}

TEST(CircuitEvolution, CircuitsBelowTheStateWidthActAsIdentityOnTheRest) {
    // The circuit has no width of its own: one on qubit 0 evolves 3 qubits.
    QCircuit h0;
    h0 << QGate(GateType::H, {0}, {});
    const double r = 1.0 / std::sqrt(2.0);
    EXPECT_LT(dense::max_diff(evolved_amplitudes(StateVector(std::size_t{3}).evolve(h0)),
                              dense::cvec{r, r, 0, 0, 0, 0, 0, 0}),
              1e-15);
    MatrixXcd expected = MatrixXcd::Zero(8, 8);
    expected.topLeftCorner(2, 2).setConstant(0.5);
    EXPECT_LT((DensityMatrix(std::size_t{3}).evolve(h0).to_eigen() - expected).cwiseAbs().maxCoeff(), 1e-15);

    // A circuit that uses no qubit changes nothing, also on a state of none.
    const QCircuit empty;
    StateVector none(std::size_t{0});
    EXPECT_EQ(none.evolve(empty).at(0), cd(1.0));
    std::mt19937_64 rng(3);
    const MatrixXcd rho = random_density(2, rng);
    EXPECT_LT((DensityMatrix(rho).evolve(empty).to_eigen() - rho).cwiseAbs().maxCoeff(), 1e-15);
}

TEST(CircuitEvolution, CircuitsReachingAtOrAboveTheStateWidthAreRefusedWithBothCounts) {
    QCircuit reach;
    reach << QGate(GateType::H, {0}, {}) << QGate(GateType::CNOT, {0, 2}, {});
    StateVector s(std::size_t{2});
    s.update_by_evolve(QCircuit() << QGate(GateType::RY, {1}, {0.3}));
    const StateVector before = s;
    expect_runtime_error([&] { s.update_by_evolve(reach); },
                         "StateVector::update_by_evolve,the circuit uses 3 qubits (0 to 2) but the state has 2\n");
    EXPECT_TRUE(s.is_equal_with(before));

    DensityMatrix d(std::size_t{2});
    const DensityMatrix d_before = d;
    expect_runtime_error([&] { d.evolve(reach); },
                         "\nError:\n\t<Code Pos> DensityMatrix DensityMatrix::update_by_evolve\n"
                         "\t<Requstment> circuit's qbits must be in systems's qbits. \n"
                         "\t<Problem> Here, the circuit uses 3 qubits (0 to 2) but the density matrix has 2.\n");
    EXPECT_TRUE(d.is_equal_with(d_before));

    // A control mark counts as well.
    QCircuit controlled = QCircuit() << QGate(GateType::X, {0}, {});
    controlled.control_in_place({3});
    EXPECT_THROW(StateVector(std::size_t{3}).evolve(controlled), std::runtime_error);
}

TEST(CircuitEvolution, ThreadedLoopsGiveTheSameDensityMatrix) {
    // A 7-qubit matrix is a vector of 2^14 amplitudes: its gates and its
    // adjoints run on the OpenMP team.
    std::mt19937_64 rng(7);
    const QCircuit circuit = random_gate_circuit(7, 20, rng);
    const DensityMatrix rho(random_density(7, rng));
    const MatrixXcd threaded = rho.evolve(circuit).to_eigen();
    const OneThreadScope one_thread;
    EXPECT_LT((threaded - rho.evolve(circuit).to_eigen()).cwiseAbs().maxCoeff(), 1e-14);
}

bool same_bits(const Matrix<cd>& a, const Matrix<cd>& b) {
    return a.shape() == b.shape() && (a.to_eigen() - b.to_eigen()).cwiseAbs().maxCoeff() == 0.0;
}

// The evolution of `state` by `circuit` gives the same bits on the team and
// on one thread, and through update_by_evolve; with a failing gate appended
// after the others, update_by_evolve leaves the state as it was.
template <class S>
void expect_same_on_any_team_and_whole_on_failure(S state, const QCircuit& circuit) {
    QCircuit failing = circuit;
    failing << QGate(GateType::MS, {0, 1}, {});
    const S before = state;
    const S threaded = state.evolve(circuit);
    {
        const OneThreadScope one_thread;
        EXPECT_TRUE(same_bits(threaded, state.evolve(circuit)));
    }
    testing::internal::CaptureStderr();
    EXPECT_THROW(state.update_by_evolve(failing), std::runtime_error);
    testing::internal::GetCapturedStderr();
    EXPECT_TRUE(same_bits(state, before));
    EXPECT_TRUE(same_bits(state.update_by_evolve(circuit), threaded));
}

// From 2^19 amplitudes a state's copy is filled on the team before its gates
// run there, so these sizes take the threaded paths.
TEST(CircuitEvolution, LargeStatesEvolveTheSameOnAnyTeamAndFailWhole) {
    const std::size_t n = 19;
    std::mt19937_64 rng(19);
    QCircuit circuit;
    for (int i = 0; i < 30; ++i) circuit << random_gates::gate(n, rng);
    expect_same_on_any_team_and_whole_on_failure(StateVector(dense::random_state(n, rng)), circuit);
    // A basis state held as a map starts from its one entry.
    Eigen::VectorXcd basis = Eigen::VectorXcd::Zero(Eigen::Index{1} << n);
    basis(0) = 1.0;
    EXPECT_TRUE(same_bits(StateVector(n).evolve(circuit), StateVector(basis).evolve(circuit)));

    // A 10-qubit density matrix is a vector of 2^20 entries.
    QCircuit small;
    for (int i = 0; i < 20; ++i) small << random_gates::gate(10, rng);
    expect_same_on_any_team_and_whole_on_failure(DensityMatrix(std::size_t{10}).evolve(small), small);
}

TEST(CircuitEvolution, TwentyQubitStatesEvolve) {
    const OneThreadScope one_thread;
    const std::size_t n = 20;
    // GHZ, then a random circuit and its dagger, which must undo it.
    QCircuit ghz;
    ghz << QGate(GateType::H, {0}, {});
    for (std::size_t q = 0; q + 1 < n; ++q) ghz << QGate(GateType::CNOT, {q, q + 1}, {});
    std::mt19937_64 rng(20);
    QCircuit scramble;
    for (int i = 0; i < 40; ++i) scramble << random_gates::gate(n, rng);
    StateVector s(n);
    s.update_by_evolve(ghz).update_by_evolve(scramble).update_by_evolve(scramble.dagger());
    const double r = 1.0 / std::sqrt(2.0);
    std::size_t off = 0;
    double worst = 0.0;
    for (std::size_t i = 0; i < s.dim(); ++i) {
        const bool end = i == 0 || i == s.dim() - 1;
        worst = std::max(worst, std::abs(s.at(i) - cd(end ? r : 0.0)));
        off += end ? 0 : 1;
    }
    EXPECT_EQ(off, s.dim() - 2);
    EXPECT_LT(worst, 1e-12);
}

}  // namespace
