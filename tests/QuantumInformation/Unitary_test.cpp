// Unitaries of circuits and gates. Random circuits of every gate kind with a
// matrix (nested, daggered and controlled sub-circuits, oracles) are checked
// against the product of full gate matrices built here from textbook forms;
// the list form against the circuit form; the blocked column runs against one
// simulator run per column.
#include <gtest/gtest.h>
#include <omp.h>

#include <algorithm>
#include <complex>
#include <limits>
#include <random>
#include <set>
#include <string>
#include <vector>

#include <Eigen/Dense>

#include "Core/QuantumCircuit/QCircuit.h"
#include "Core/QuantumCircuit/QProg.h"
#include "Core/QuantumCircuit/QuantumGate/QGate.h"
#include "QuantumInformation/Unitary.h"
#include "support/DenseSimulator.h"
#include "support/ExpectError.h"
#include "support/GateTextbook.h"

namespace {

using namespace Kelvara3;
using namespace Kelvara3::QuantumInformation;
using gate_reference::cd;
using Eigen::MatrixXcd;

// An n-qubit matrix from one over the listed qubits (bit j of its index is
// qubits[j]), column by column through the dense reference simulator.
MatrixXcd widen(const MatrixXcd& u, const std::vector<std::size_t>& qubits, std::size_t n) {
    const auto dim = static_cast<Eigen::Index>(std::size_t{1} << n);
    dense::cvec row_major(static_cast<std::size_t>(u.size()));
    for (Eigen::Index r = 0; r < u.rows(); ++r)
        for (Eigen::Index c = 0; c < u.cols(); ++c) row_major[static_cast<std::size_t>(r * u.cols() + c)] = u(r, c);
    MatrixXcd full(dim, dim);
    for (Eigen::Index c = 0; c < dim; ++c) {
        dense::cvec basis(static_cast<std::size_t>(dim), 0.0);
        basis[static_cast<std::size_t>(c)] = 1.0;
        const dense::cvec out = dense::apply(basis, row_major, qubits);
        for (Eigen::Index r = 0; r < dim; ++r) full(r, c) = out[static_cast<std::size_t>(r)];
    }
    return full;
}

MatrixXcd gate_reference_on(const QGate& g, std::size_t n) {
    std::vector<std::size_t> qubits = g.qubits();
    std::sort(qubits.begin(), qubits.end());
    return widen(gate_reference::reference_full(g), qubits, n);
}

// A circuit and its unitary, built side by side.
struct Built {
    QCircuit circuit;
    MatrixXcd u;
    bool unitary = true;  // no projector kinds
};

QGate random_gate(std::mt19937_64& rng, std::size_t n, bool* projector) {
    std::vector<gate_reference::KindInfo> kinds = gate_reference::matrix_kinds();
    kinds.push_back({GateType::ORACLE, 1, 0});
    kinds.push_back({GateType::ORACLE, 2, 0});
    kinds.push_back({GateType::ORACLE, 3, 0});
    const auto& info = kinds[rng() % kinds.size()];
    const bool control = rng() % 4 == 0 && info.targets < n;
    std::vector<std::size_t> qubits = dense::random_qubits(n, info.targets + (control ? 1 : 0), rng);
    std::vector<std::size_t> controls;
    if (control) {
        controls.push_back(qubits.back());
        qubits.pop_back();
    }
    QGate g = info.kind == GateType::ORACLE
                  ? QGate(gate_reference::random_unitary(rng, Eigen::Index{1} << info.targets), qubits)
                  : QGate(info.kind, qubits, gate_reference::random_angles(rng, info.params));
    if (!controls.empty()) g.control_in_place(controls);
    if (rng() % 3 == 0) g.dagger_in_place();
    *projector = *projector || gate_reference::is_projector(info.kind);
    return g;
}

// P0 + P1 U for a control on qubit c: U acts where c is 1 (U leaves c alone).
MatrixXcd controlled_on(const MatrixXcd& u, std::size_t c) {
    MatrixXcd p1 = MatrixXcd::Zero(u.rows(), u.cols());
    for (Eigen::Index x = 0; x < p1.rows(); ++x) p1(x, x) = (x >> c) & 1 ? 1.0 : 0.0;
    return MatrixXcd::Identity(u.rows(), u.cols()) - p1 + p1 * u;
}

// Without `reference` the unitary is not built (it costs 4^n per gate).
Built random_circuit(std::mt19937_64& rng, std::size_t n, int operations, int depth, bool reference = true) {
    const Eigen::Index dim = reference ? Eigen::Index{1} << n : 1;
    Built b{QCircuit(), MatrixXcd::Identity(dim, dim)};
    for (int i = 0; i < operations; ++i) {
        if (depth > 0 && rng() % 5 == 0) {
            Built inner = random_circuit(rng, n, 4, depth - 1, reference);
            if (rng() % 2 == 0) {
                inner.circuit = inner.circuit.dagger();
                inner.u = inner.u.adjoint().eval();
            }
            const std::vector<std::size_t> used = inner.circuit.qubits();
            std::vector<std::size_t> free;
            for (std::size_t q = 0; q < n; ++q)
                if (std::find(used.begin(), used.end(), q) == used.end()) free.push_back(q);
            if (!free.empty() && rng() % 2 == 0) {
                const std::size_t c = free[rng() % free.size()];
                inner.circuit = inner.circuit.control({c});
                if (reference) inner.u = controlled_on(inner.u, c);
            }
            b.circuit << inner.circuit;
            if (reference) b.u = (inner.u * b.u).eval();
            b.unitary = b.unitary && inner.unitary;
        } else {
            bool projector = false;
            const QGate g = random_gate(rng, n, &projector);
            b.circuit << g;
            if (reference) b.u = (gate_reference_on(g, n) * b.u).eval();
            b.unitary = b.unitary && !projector;
        }
    }
    return b;
}

double max_diff(const MatrixXcd& a, const MatrixXcd& b) {
    if (a.rows() != b.rows() || a.cols() != b.cols()) return INFINITY;
    return (a - b).cwiseAbs().maxCoeff();
}

TEST(Unitary, SmallCircuitsGiveTheirTextbookMatrices) {
    const double h = 1.0 / std::sqrt(2.0);
    QCircuit hc;
    hc << QGate(GateType::H, {0}, {});
    MatrixXcd hm(2, 2);
    hm << h, h, h, -h;
    EXPECT_LT(max_diff(Unitary(hc).to_eigen(), hm), 1e-15);

    QCircuit xc;
    xc << QGate(GateType::X, {1}, {});
    MatrixXcd xm = MatrixXcd::Zero(4, 4);
    xm(2, 0) = xm(3, 1) = xm(0, 2) = xm(1, 3) = 1;
    EXPECT_EQ(Unitary(xc).to_eigen(), xm);

    QCircuit cnot;
    cnot << QGate(GateType::CNOT, {0, 1}, {});
    MatrixXcd cm = MatrixXcd::Zero(4, 4);
    cm(0, 0) = cm(3, 1) = cm(2, 2) = cm(1, 3) = 1;
    const Unitary u(cnot);
    EXPECT_EQ(u.to_eigen(), cm);
    EXPECT_EQ(u.shape(), SQUARE);
    EXPECT_EQ(u.get_state_type(), 2);
    EXPECT_EQ(u.get_density_matrix().row_total(), 0U);
    EXPECT_TRUE(u.qubits().empty());
    EXPECT_EQ(u.get_state_data().to_eigen(), cm);

    const Unitary none{QCircuit()};
    EXPECT_EQ(none.to_eigen(), MatrixXcd::Ones(1, 1));
}

TEST(Unitary, RandomCircuitsMatchTheProductOfTheirGates) {
    std::mt19937_64 rng(2024);
    const std::size_t n = 5;
    for (int trial = 0; trial < 12; ++trial) {
        Built b = random_circuit(rng, n, 25, 2);
        // The highest qubit fixes the dimension: make sure it is used.
        b.circuit << QGate(GateType::I, {n - 1}, {});
        const MatrixXcd u = Unitary(b.circuit).to_eigen();
        EXPECT_LT(max_diff(u, b.u), 1e-12) << trial;
        if (b.unitary) {
            EXPECT_TRUE(gate_reference::is_unitary(u, 1e-12)) << trial;
        }

        std::vector<std::size_t> descending{4, 3, 2, 1, 0};
        const Unitary listed(descending, b.circuit);
        EXPECT_EQ(listed.shape(), SQUARE);
        EXPECT_LT(max_diff(listed.to_eigen(), b.u), 1e-12) << trial;
    }
}

// The block size follows the team (at least a block per worker) and the
// cache, and blocks are always fused: every team size must give the same bits,
// and each column the one-column run's values to rounding.
TEST(Unitary, BlockedColumnsGiveTheSameBitsOnAnyTeam) {
    std::mt19937_64 rng(77);
    const std::size_t n = 8;  // 256 columns: blocks of 8 to 256 columns
    Built b = random_circuit(rng, n, 40, 1, false);
    b.circuit << QGate(GateType::H, {n - 1}, {});
    QProg program(b.circuit);
    const std::size_t dim = std::size_t{1} << n;
    MatrixXcd columns(dim, dim);
    for (std::size_t c = 0; c < dim; ++c) {
        std::vector<cd> basis(dim, 0.0);
        basis[c] = 1.0;
        std::vector<cd> column;
        Unitary::evolve_cols(program, basis, column);
        ASSERT_EQ(column.size(), dim);
        for (std::size_t r = 0; r < dim; ++r) {
            columns(static_cast<Eigen::Index>(r), static_cast<Eigen::Index>(c)) = column[r];
        }
    }
    const int team = omp_get_max_threads();
    omp_set_num_threads(1);
    const MatrixXcd alone = Unitary(b.circuit).to_eigen();
    EXPECT_LT((alone - columns).cwiseAbs().maxCoeff(), 1e-13);
    for (const int threads : {3, 8, 32}) {
        omp_set_num_threads(threads);
        EXPECT_EQ((Unitary(b.circuit).to_eigen() - alone).cwiseAbs().maxCoeff(), 0.0) << threads << " threads";
    }
    omp_set_num_threads(team);
}

TEST(Unitary, ListFormOrdersQubitsAsListed) {
    QCircuit bell;
    bell << QGate(GateType::H, {0}, {}) << QGate(GateType::CNOT, {0, 1}, {});
    const MatrixXcd circuit_form = Unitary(bell).to_eigen();
    EXPECT_LT(max_diff(Unitary({1, 0}, bell).to_eigen(), circuit_form), 1e-15);
    MatrixXcd swapped(4, 4);
    const int swap_bits[] = {0, 2, 1, 3};
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) swapped(swap_bits[r], swap_bits[c]) = circuit_form(r, c);
    EXPECT_LT(max_diff(Unitary({0, 1}, bell).to_eigen(), swapped), 1e-15);

    // A gate's full matrix, controls and dagger included, on a wider list.
    QGate crz(GateType::RZ, {2}, {0}, {0.7});
    crz.dagger_in_place();
    std::vector<std::size_t> list{2, 1, 0};
    const Unitary u(std::vector<std::size_t>{3, 2, 1, 0}, crz);
    QCircuit c;
    c << crz << QGate(GateType::I, {3}, {});
    EXPECT_LT(max_diff(u.to_eigen(), Unitary(c).to_eigen()), 1e-15);
    EXPECT_LT(max_diff(u.from_gate(list, crz).to_eigen(), gate_reference_on(crz, 3)), 1e-15);

    // One-qubit barrier: the identity. A circuit without operations: the identity.
    EXPECT_EQ(Unitary({1, 0}, build_barrier_gate({0})).to_eigen(), MatrixXcd::Identity(4, 4));
    // Barriers inside a circuit change nothing, and still name listed qubits only.
    QCircuit fenced;
    fenced << build_barrier_gate({0, 1, 2}) << crz << build_barrier_gate({1, 2});
    EXPECT_EQ(u.from_circuit(list, fenced).to_eigen(), u.from_gate(list, crz).to_eigen());
    fenced << build_barrier_gate({3});
    EXPECT_THROW(u.from_circuit(list, fenced), std::runtime_error);
    const Matrix<cd> empty = u.from_circuit(list, QCircuit());
    EXPECT_EQ(empty.to_eigen(), MatrixXcd::Identity(8, 8));
    EXPECT_EQ(empty.shape(), IDENTITY);
}

TEST(Unitary, ListFormRefusesWhatItCannotPlace) {
    const Unitary u{QCircuit()};
    std::vector<std::size_t> list{0, 1};
    expect_runtime_error([&] { u.from_gate(list, QGate(GateType::H, {2}, {})); },
                         "\nError:\n\t<Code Pos>Unitary Unitary::from_gate\n"
                         "\t<Requstment>qgate's qbits must be in all_qbits_with_order.\n"
                         "\t<Problem>Here,some qbits of qgate aren't in all_qbits_with_order..\n");
    expect_runtime_error([&] { u.from_gate(list, QGate(GateType::MEASURE, {0}, {})); },
                         "\nError: \t<Code Pos> : Unitary Unitary::from_gate\n"
                         "\t<Problem>:Don't support the GateType with enum val :39\n");
    std::vector<std::size_t> none;
    expect_runtime_error([&] { u.from_circuit(none, QCircuit()); },
                         "\nError:\n\t<Code Pos>Unitary Unitary::from_circuit\n"
                         "\t<Requstment>all_qbits_with_order.size() shuldn't be 0\n"
                         "\t<Problem>Here,all_qbits_with_order.size() == 0.\n");
    const std::string constructor_error =
        "\nError: \t<Code Pos> : Unitary Unitary::Unitary\n"
        "\t<Requirement>: The input all_qbits_with_order.size() shuldn't be 0.\n"
        "\t<Problem>:Here, all_qbits_with_order.size() == 0.\n";
    expect_runtime_error([] { Unitary({}, QGate(GateType::H, {0}, {})); }, constructor_error);
    expect_runtime_error([] { Unitary(std::vector<std::size_t>{}, QCircuit()); }, constructor_error);
    std::vector<std::size_t> long_list(40);
    for (std::size_t q = 0; q < long_list.size(); ++q) long_list[q] = q;
    EXPECT_THROW(u.from_circuit(long_list, QCircuit()), std::runtime_error);
    // A control that is also a target has no full matrix.
    EXPECT_THROW(u.from_gate(list, QGate(GateType::X, {0}, {0}, {})), std::runtime_error);
}

TEST(Unitary, HighestQubitOfNestedCircuits) {
    QCircuit inner;
    inner << QGate(GateType::X, {1}, {6}, {});
    QCircuit outer;
    outer << QGate(GateType::H, {2}, {}) << inner;
    const Unitary u{QCircuit()};
    EXPECT_EQ(u.get_circuit_max_qbit_idx(outer), 6U);
    EXPECT_EQ(u.get_circuit_max_qbit_idx(QCircuit()), 0U);
}

TEST(Unitary, FailuresOfTheColumnRunsReachTheCaller) {
    QCircuit ms;
    ms << QGate(GateType::H, {0}, {}) << QGate(GateType::MS, {0, 1}, {});
    testing::internal::CaptureStderr();
    EXPECT_EQ(thrown_text([&] { Unitary{ms}; }), "invalid gate type : 28");
    testing::internal::GetCapturedStderr();

    // 4^30 entries are refused before anything is allocated.
    for (std::size_t q : {std::size_t{29}, std::size_t{40}}) {
        QCircuit wide;
        wide << QGate(GateType::H, {q}, {});
        const std::string text = thrown_text([&] { Unitary{wide}; });
        EXPECT_NE(text.find("too many to hold"), std::string::npos) << text;
    }
    // A gate on the last qubit spans 2^64 qubits, which size_t cannot hold:
    // named as it is, not wrapped to a circuit on no qubits.
    QCircuit last;
    last << QGate(GateType::H, {std::numeric_limits<std::size_t>::max()}, {});
    EXPECT_EQ(thrown_text([&] { Unitary{last}; }),
              "Error: the unitary of a circuit on 18446744073709551616 qubits has 4^18446744073709551616 entries, "
              "too many to hold.");
}

}  // namespace
