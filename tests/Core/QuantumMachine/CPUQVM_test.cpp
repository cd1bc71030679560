// The CPU virtual machine end to end: which road a run takes, counts of
// textbook states within statistical bounds, key order, held initial states,
// the column contract of circuit unitaries, every gate kind against a dense
// product of expanded gate matrices, and noisy runs against density-matrix
// computations written out here from the textbook channel forms.
#include "Core/QuantumMachine/CPUQVM/CPUQVM.h"

#include <gtest/gtest.h>

#include <omp.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <cmath>
#include <fstream>
#include <limits>
#include <map>
#include <random>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include <Eigen/Dense>

#include "Core/Noise/NoiseChannels.h"
#include "Core/Noise/NoiseModel.h"
#include "Core/Noise/QuantumError.h"
#include "Core/QuantumCircuit/QCircuit.h"
#include "Core/QuantumCircuit/QMeasure.h"
#include "Core/QuantumCircuit/QProg.h"
#include "support/ExpectError.h"
#include "support/RandomGates.h"

namespace {

using namespace Kelvara3;
using Amps = std::vector<std::complex<double>>;
using Counts = std::unordered_map<std::string, std::size_t>;
using Qubits = std::vector<std::size_t>;
using cd = std::complex<double>;
const double kPi = std::acos(-1.0);
const double kH = 1.0 / std::sqrt(2.0);

QGate gate(GateType t, Qubits targets, std::vector<double> params = {}) { return QGate(t, std::move(targets), params); }
QMeasure measure(std::size_t q, std::size_t c) { return QMeasure(Qubit(q), CBit(c)); }

// Every key's frequency within 5 sigma of its probability; keys of
// probability 0 never occur.
void expect_counts(const QResult& r, const std::map<std::string, double>& probs) {
    const auto shots = static_cast<double>(r.shots());
    ASSERT_GT(shots, 0);
    std::size_t total = 0;
    for (const auto& [key, count] : r.counts()) {
        total += count;
        const auto it = probs.find(key);
        ASSERT_TRUE(it != probs.end() && it->second > 0) << "unexpected key " << key;
    }
    EXPECT_EQ(total, r.shots());
    for (const auto& [key, p] : probs) {
        const auto it = r.counts().find(key);
        const double freq = it == r.counts().end() ? 0.0 : static_cast<double>(it->second) / shots;
        const double sigma = std::sqrt(p * (1 - p) / shots);
        EXPECT_NEAR(freq, p, 5 * sigma + 1e-12) << "key " << key;
    }
}

void expect_amps(const Amps& got, const Amps& want, double tol) {
    ASSERT_EQ(got.size(), want.size());
    for (std::size_t i = 0; i < want.size(); ++i) EXPECT_LT(std::abs(got[i] - want[i]), tol) << "index " << i;
}

template <class T>
class CPUQVMRoads : public testing::Test {};
using Precisions = testing::Types<float, double>;
TYPED_TEST_SUITE(CPUQVMRoads, Precisions);

TYPED_TEST(CPUQVMRoads, NoMeasurementMeansNoShots) {
    CPUQVM<TypeParam> qvm;
    QProg prog;
    prog << gate(GateType::H, {0});
    qvm.run(prog, 1000, NoiseModel());
    const QResult r = qvm.result();
    EXPECT_EQ(r.shots(), 0u);
    EXPECT_TRUE(r.counts().empty());
    expect_amps(r.final_state(), {kH, kH}, 1e-6);
}

TYPED_TEST(CPUQVMRoads, BellAndGhzCounts) {
    CPUQVM<TypeParam> qvm;
    QProg bell;
    bell << gate(GateType::H, {0}) << gate(GateType::CNOT, {0, 1}) << measure(0, 0) << measure(1, 1);
    qvm.run(bell, 4000, NoiseModel());
    expect_counts(qvm.result(), {{"00", 0.5}, {"11", 0.5}});
    // Sampled from one final state, which measurement did not collapse.
    expect_amps(qvm.result().final_state(), {kH, 0, 0, kH}, 1e-6);
    // Iterating the counts of the returned result directly must not read a
    // destroyed temporary (the sanitizer build catches that).
    std::size_t total = 0;
    for (const auto& [key, n] : qvm.result().counts()) total += n;
    EXPECT_EQ(total, 4000u);

    QProg ghz;
    ghz << gate(GateType::H, {0}) << gate(GateType::CNOT, {0, 1}) << gate(GateType::CNOT, {1, 2});
    for (std::size_t q = 0; q < 3; ++q) ghz << measure(q, q);
    qvm.run(ghz, 4000, NoiseModel());
    expect_counts(qvm.result(), {{"000", 0.5}, {"111", 0.5}});
}

TYPED_TEST(CPUQVMRoads, KeysPutTheHighestClassicalBitFirst) {
    // Qubit 1 is 1, qubit 0 and 2 are 0; bits are measured out of qubit order.
    CPUQVM<TypeParam> qvm;
    QProg prog;
    prog << gate(GateType::X, {1}) << measure(1, 0) << measure(0, 2) << measure(2, 1);
    qvm.run(prog, 100, NoiseModel());
    const QResult r = qvm.result();
    EXPECT_EQ(r.counts(), (Counts{{"001", 100}}));
    EXPECT_EQ(r.cbit_values(), (std::map<std::size_t, bool>{{0, true}, {1, false}, {2, false}}));
    EXPECT_EQ(r.get_prob_list({}), (std::vector<double>{0, 1, 0, 0, 0, 0, 0, 0}));
}

TYPED_TEST(CPUQVMRoads, GateAfterMeasurementSimulatesEveryShot) {
    CPUQVM<TypeParam> qvm;
    QProg prog;
    prog << gate(GateType::H, {0}) << measure(0, 0) << gate(GateType::X, {0}) << measure(0, 1);
    qvm.run(prog, 2000, NoiseModel());
    const QResult r = qvm.result();
    expect_counts(r, {{"10", 0.5}, {"01", 0.5}});
    // The final state is the collapsed state of the last shot: qubit 0 holds bit 1.
    const bool last = r.cbit_values().at(1);
    expect_amps(r.final_state(), last ? Amps{0, 1} : Amps{1, 0}, 1e-6);
}

TYPED_TEST(CPUQVMRoads, OneQubitIntoTwoBitsStaysSampled) {
    CPUQVM<TypeParam> qvm;
    QProg prog;
    prog << gate(GateType::H, {0}) << measure(0, 0) << measure(0, 1);
    qvm.run(prog, 2000, NoiseModel());
    expect_counts(qvm.result(), {{"00", 0.5}, {"11", 0.5}});
    expect_amps(qvm.result().final_state(), {kH, kH}, 1e-6);  // not collapsed
}

TYPED_TEST(CPUQVMRoads, MeasuringOnlySomeQubits) {
    CPUQVM<TypeParam> qvm;
    QProg prog;  // qubit 0 in |+>, qubit 1 set, only qubit 0 measured
    prog << gate(GateType::H, {0}) << gate(GateType::X, {1}) << measure(0, 0);
    qvm.run(prog, 2000, NoiseModel());
    expect_counts(qvm.result(), {{"0", 0.5}, {"1", 0.5}});
}

TYPED_TEST(CPUQVMRoads, EnabledModelRunsEveryShotEvenWithoutMeasurements) {
    NoiseModel model;
    model.add_all_qubit_read_out_error({{0.9, 0.1}, {0.1, 0.9}});
    ASSERT_TRUE(model.is_enabled());
    CPUQVM<TypeParam> qvm;
    QProg prog;
    prog << gate(GateType::H, {0});
    qvm.run(prog, 25, model);
    const QResult r = qvm.result();
    EXPECT_EQ(r.counts(), (Counts{{"", 25}}));
    EXPECT_EQ(r.get_prob_list({}), std::vector<double>{1.0});
}

TYPED_TEST(CPUQVMRoads, StateSizeFollowsTheHighestQubit) {
    CPUQVM<TypeParam> qvm;
    QProg prog;
    prog << gate(GateType::X, {0}) << gate(GateType::X, {3});
    qvm.run(prog, 1, NoiseModel());
    const QResult r = qvm.result();
    EXPECT_EQ(r.qubits(), (Qubits{0, 1, 2, 3}));
    Amps want(16, 0.0);
    want[9] = 1.0;
    expect_amps(r.final_state(), want, 1e-6);
}

TYPED_TEST(CPUQVMRoads, HeldInitialStateServesSmallerPrograms) {
    CPUQVM<TypeParam> qvm;
    Amps init(8, 0.0);
    init[5] = 1.0;  // |101>
    qvm.init_state(init);
    QProg two;
    two << gate(GateType::X, {1});
    qvm.run(two, 1, NoiseModel());
    Amps want(8, 0.0);
    want[7] = 1.0;
    expect_amps(qvm.result().final_state(), want, 1e-6);
    // Every later run starts from the held state again.
    qvm.run(two, 1, NoiseModel());
    expect_amps(qvm.result().final_state(), want, 1e-6);

    QProg four;
    four << gate(GateType::X, {3});
    testing::internal::CaptureStderr();
    try {
        qvm.run(four, 1, NoiseModel());
        ADD_FAILURE() << "no exception";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "init_state qubits num error.");
    }
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "QStateCPU 206 init_state init_state qubits num error.\n");
}

TYPED_TEST(CPUQVMRoads, ZeroShotsPerShotRoadKeepsThePreviousState) {
    CPUQVM<TypeParam> qvm;
    QProg first;
    first << gate(GateType::X, {0});
    qvm.run(first, 1, NoiseModel());
    QProg collapsing;
    collapsing << gate(GateType::H, {0}) << measure(0, 0) << gate(GateType::H, {0});
    qvm.run(collapsing, 0, NoiseModel());
    EXPECT_EQ(qvm.result().shots(), 0u);
    EXPECT_TRUE(qvm.result().counts().empty());
    expect_amps(qvm.result().final_state(), {0, 1}, 1e-6);
}

TYPED_TEST(CPUQVMRoads, KrausOperationInTheProgramIsDrawnPerShot) {
    // Bit flip with probability 0.1 written as two Kraus operators on |0>.
    const double a = std::sqrt(0.9);
    const double b = std::sqrt(0.1);
    CPUQVM<TypeParam> qvm;
    QProg prog;
    prog << Karus({0}, {{a, 0, 0, a}, {0, b, b, 0}}) << measure(0, 0);
    qvm.run(prog, 4000, NoiseModel());
    expect_counts(qvm.result(), {{"0", 0.9}, {"1", 0.1}});
    // Whichever operator was drawn, the state stays normalised.
    const Amps last = qvm.result().final_state();
    EXPECT_NEAR(std::norm(last[0]) + std::norm(last[1]), 1.0, 1e-6);
}

// A program's Kraus operation must preserve the trace: the choice of operator
// renormalises the state, so any other set gives silently wrong counts. It
// is refused before anything runs, and the previous result stays.
TEST(CPUQVMErrors, KrausOperationsThatAreNotChannelsAreRefused) {
    const double g = 0.3;
    const Karus::Matrix damping0{1, 0, 0, std::sqrt(1 - g)};
    const Karus::Matrix damping1{0, std::sqrt(g), 0, 0};
    const auto scaled = [](double f) { return Karus::Matrix{f, 0, 0, f}; };
    const auto refused = [](const std::string& qubits, const std::string& deviation) {
        return "Error: the Kraus operation on qubits {" + qubits +
               "} is not trace-preserving: the largest entry of |sum K^dag K - I| is " + deviation +
               ", above the tolerance 1.91e-06.";
    };
    const struct {
        const char* name;
        std::vector<Karus::Matrix> ops;
        std::string message;  // empty: accepted, and |1> decays to |0> with g
    } cases[] = {
        {"amplitude damping", {damping0, damping1}, ""},
        {"0.1 I", {scaled(0.1)}, refused("1", "0.99")},
        {"zero operator", {Karus::Matrix(4, 0.0)}, refused("1", "1")},
        {"2 I", {scaled(2.0)}, refused("1", "3")},
        {"damping and 2 I", {damping0, damping1, scaled(2.0)}, refused("1", "4")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CPUQVM<double> qvm;
        QProg before;
        before << gate(GateType::X, {0}) << measure(0, 0);
        qvm.run(before, 10, NoiseModel());
        // The Bell pair of the report, with the operation on qubit 1 after the H.
        QProg prog;
        prog << gate(GateType::X, {1}) << gate(GateType::H, {0}) << Karus({1}, c.ops)
             << gate(GateType::CNOT, {0, 2}) << measure(0, 0) << measure(1, 1) << measure(2, 2);
        if (c.message.empty()) {
            qvm.run(prog, 4000, NoiseModel());
            expect_counts(qvm.result(), {{"000", 0.5 * g}, {"010", 0.5 * (1 - g)}, {"101", 0.5 * g},
                                         {"111", 0.5 * (1 - g)}});
        } else {
            EXPECT_EQ(thrown_text([&] { qvm.run(prog, 4000, NoiseModel()); }), c.message);
            EXPECT_EQ(qvm.result().counts(), (Counts{{"1", 10}}));
        }
    }
}

// Requests the simulator cannot carry out name what they asked for and the
// limit they passed.
TEST(CPUQVMErrors, ImpossibleRequestsNameTheirLimits) {
    const auto identity = [](std::size_t d, double f) {
        Karus::Matrix m(d * d, 0.0);
        for (std::size_t i = 0; i < d; ++i) m[i * d + i] = f;
        return m;
    };
    const double h = std::sqrt(0.5);
    const std::size_t huge = std::numeric_limits<std::size_t>::max();
    const struct {
        const char* name;
        std::vector<Karus> ops;
        std::size_t shots;
        std::string message;  // empty: runs
    } cases[] = {
        {"a choice of 2 operators on 3 qubits", {Karus({0, 1, 2}, {identity(8, h), identity(8, h)})}, 100,
         "process_karus: a Kraus operation of 2 operators acts on 3 qubits, but the simulator chooses among "
         "Kraus operators on at most 2 qubits (a single operator may act on any number)."},
        {"a choice of 4 operators on 4 qubits", {Karus({3, 0, 1, 2}, std::vector<Karus::Matrix>(4, identity(16, 0.5)))},
         100,
         "process_karus: a Kraus operation of 4 operators acts on 4 qubits, but the simulator chooses among "
         "Kraus operators on at most 2 qubits (a single operator may act on any number)."},
        {"one operator on 3 qubits", {Karus({0, 1, 2}, {identity(8, 1.0)})}, 100, ""},
        {"a choice on 2 qubits", {Karus({0, 2}, {identity(4, h), identity(4, h)})}, 100, ""},
        {"2^64 - 1 shots", {}, huge,
         "measure: cannot sample 18446744073709551615 shots: sampling holds one 8-byte number per shot, and "
         "that many do not fit in memory."},
        {"2^61 shots", {}, std::size_t{1} << 61,
         "measure: cannot sample 2305843009213693952 shots: sampling holds one 8-byte number per shot, and "
         "that many do not fit in memory."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QProg prog;
        prog << gate(GateType::H, {0});
        for (const auto& op : c.ops) prog << op;
        prog << measure(0, 0);
        CPUQVM<double> qvm;
        if (c.message.empty()) {
            qvm.run(prog, c.shots, NoiseModel());
            expect_counts(qvm.result(), {{"0", 0.5}, {"1", 0.5}});
        } else {
            EXPECT_EQ(thrown_text([&] { qvm.run(prog, c.shots, NoiseModel()); }), c.message);
        }
    }
}

// ---- dense reference --------------------------------------------------------

// psi <- U psi, where U indexes the basis little-endian over `qubits` sorted ascending.
Amps apply_dense(const Amps& psi, const Eigen::MatrixXcd& u, Qubits qubits) {
    std::sort(qubits.begin(), qubits.end());
    const std::size_t k = qubits.size();
    Amps out(psi.size(), 0.0);
    for (std::size_t i = 0; i < psi.size(); ++i) {
        std::size_t col = 0;
        for (std::size_t j = 0; j < k; ++j) col |= ((i >> qubits[j]) & 1u) << j;
        for (std::size_t row = 0; row < (std::size_t{1} << k); ++row) {
            std::size_t target = i;
            for (std::size_t j = 0; j < k; ++j) {
                target = (target & ~(std::size_t{1} << qubits[j])) | (((row >> j) & 1u) << qubits[j]);
            }
            out[target] += u(static_cast<Eigen::Index>(row), static_cast<Eigen::Index>(col)) * psi[i];
        }
    }
    return out;
}

Amps simulate_dense(const std::vector<QGate>& gates, const Amps& start) {
    Amps psi = start;
    for (const auto& g : gates) psi = apply_dense(psi, g.matrix(true), g.qubits());
    return psi;
}

// A random gate of any kind that has a matrix, with random distinct qubits,
// 0 to 2 controls and a random dagger flag.
QGate random_gate(std::size_t n, std::mt19937_64& rng) { return random_gates::gate(n, rng); }

Amps random_state(std::size_t n, std::mt19937_64& rng) {
    std::normal_distribution<double> g;
    Amps psi(std::size_t{1} << n);
    double norm = 0;
    for (auto& a : psi) {
        a = cd(g(rng), g(rng));
        norm += std::norm(a);
    }
    for (auto& a : psi) a /= std::sqrt(norm);
    return psi;
}

TYPED_TEST(CPUQVMRoads, EveryGateKindMatchesTheDenseProduct) {
    const double tol = std::is_same<TypeParam, float>::value ? 2e-5 : 1e-11;
    std::mt19937_64 rng(2024);
    const std::size_t n = 5;
    for (int trial = 0; trial < 40; ++trial) {
        std::vector<QGate> gates;
        QProg prog;
        for (int i = 0; i < 12; ++i) {
            gates.push_back(random_gate(n, rng));
            prog << gates.back();
        }
        const Amps start = random_state(n, rng);
        CPUQVM<TypeParam> qvm;
        qvm.init_state(start);
        qvm.run(prog, 1, NoiseModel());
        expect_amps(qvm.result().final_state(), simulate_dense(gates, start), tol);
    }
}

TYPED_TEST(CPUQVMRoads, RunsOfOneQubitGatesMatchTheGateByGateProduct) {
    // Below the fusion size, consecutive one-qubit gates on a qubit are
    // multiplied into one matrix, on both roads. Runs of every one-qubit
    // kind (daggers and one-target oracles included), broken by controlled
    // and two-qubit gates and by a gate on the run's qubit inside a daggered
    // circuit, must give the gate-by-gate state. The per-shot road is forced
    // by measuring an ancilla first, while it is still |0>, and acting on it
    // afterwards.
    const double tol = std::is_same<TypeParam, float>::value ? 2e-5 : 1e-12;
    std::mt19937_64 rng(4242);
    const std::size_t n = 6;
    std::vector<random_gates::Kind> singles;
    for (const auto& kind : random_gates::kinds()) {
        if (kind.targets == 1) singles.push_back(kind);
    }
    std::uniform_int_distribution<std::size_t> pick(0, singles.size() - 1);
    const auto single = [&](std::size_t q) {
        QGate g = random_gates::make(singles[pick(rng)], {q}, rng);
        g.set_dagger(std::bernoulli_distribution(0.5)(rng));
        return g;
    };
    for (int trial = 0; trial < 20; ++trial) {
        const bool per_shot = trial % 2 == 1;
        const std::size_t width = per_shot ? n + 1 : n;
        std::uniform_int_distribution<std::size_t> qubit(0, width - 1);
        QProg prog;
        if (per_shot) prog << measure(n, 1);
        for (int layer = 0; layer < 6; ++layer) {
            for (std::size_t q = 0; q < width; ++q) {
                const std::size_t run = qubit(rng) % 4;
                for (std::size_t i = 0; i < run; ++i) prog << single(q);
            }
            prog << random_gate(width, rng) << single((layer + 2) % width).control({(layer + 1) % width});
            QCircuit inner;
            inner << single(layer % width) << single(layer % width) << random_gate(width, rng);
            prog << inner.dagger() << single(layer % width);
        }
        if (!per_shot) prog << measure(n - 1, 0);
        Amps start = random_state(n, rng);
        start.resize(std::size_t{1} << width);
        CPUQVM<TypeParam> qvm;
        qvm.init_state(start);
        qvm.run(prog, 4, NoiseModel());
        expect_amps(qvm.result().final_state(), simulate_dense(prog.gate_operations(false), start), tol);
    }
}

TYPED_TEST(CPUQVMRoads, TwoQubitGatesTakeTheRunsOnTheirQubits) {
    // From 7 qubits up to the fusion size, a two-target gate of any kind
    // takes the one-qubit runs held on its qubits into one block. Runs on
    // both, one or neither qubit, the targets in either order, daggers, a
    // second two-target gate on the same pair or on a pair that shares one
    // qubit, and a controlled gate or a measurement between them must give
    // the gate-by-gate state on both roads.
    const double tol = std::is_same<TypeParam, float>::value ? 2e-5 : 1e-12;
    std::mt19937_64 rng(7117);
    std::vector<random_gates::Kind> singles, pairs;
    for (const auto& kind : random_gates::kinds()) {
        if (kind.targets == 1) singles.push_back(kind);
        if (kind.targets == 2) pairs.push_back(kind);
    }
    const auto pick = [&rng](const std::vector<random_gates::Kind>& from) {
        return from[std::uniform_int_distribution<std::size_t>(0, from.size() - 1)(rng)];
    };
    const auto with_dagger = [&rng](QGate g) {
        g.set_dagger(std::bernoulli_distribution(0.5)(rng));
        return g;
    };
    for (const std::size_t n : {7u, 9u}) {
        for (std::size_t trial = 0; trial < 2 * pairs.size(); ++trial) {
            const bool per_shot = trial % 2 == 1;
            const std::size_t width = per_shot ? n - 1 : n;  // qubit n - 1 is the per-shot ancilla
            std::vector<std::size_t> order(width);
            for (std::size_t q = 0; q < width; ++q) order[q] = q;
            std::shuffle(order.begin(), order.end(), rng);
            const std::size_t a = order[0], b = order[1], c = order[2];
            QProg prog;
            if (per_shot) prog << measure(n - 1, 1);
            for (int step = 0; step < 4; ++step) {
                // Runs of 0 to 2 gates on each of the pair's qubits.
                for (const std::size_t q : {a, b, c}) {
                    const std::size_t run = std::uniform_int_distribution<std::size_t>(0, 2)(rng);
                    for (std::size_t i = 0; i < run; ++i) prog << with_dagger(random_gates::make(pick(singles), {q}, rng));
                }
                const auto& kind = pairs[(trial / 2 + static_cast<std::size_t>(step)) % pairs.size()];
                const bool swap = std::bernoulli_distribution(0.5)(rng);
                const std::size_t second = step == 2 ? c : b;
                prog << with_dagger(random_gates::make(kind, swap ? std::vector<std::size_t>{second, a}
                                                                   : std::vector<std::size_t>{a, second},
                                                       rng));
                if (step == 1) prog << with_dagger(random_gates::make(pick(singles), {b}, rng)).control({c});
            }
            if (!per_shot) prog << measure(c, 0);
            prog << with_dagger(random_gates::make(pick(pairs), {b, a}, rng));
            // Acting on the measured ancilla keeps the run on the per-shot road.
            if (per_shot) prog << random_gates::make(pick(singles), {n - 1}, rng);
            Amps start = random_state(width, rng);
            start.resize(std::size_t{1} << n);
            CPUQVM<TypeParam> qvm;
            qvm.init_state(start);
            qvm.run(prog, 3, NoiseModel());
            expect_amps(qvm.result().final_state(), simulate_dense(prog.gate_operations(false), start), tol);
        }
    }
}

TEST(CPUQVMErrors, AFailingGateAfterHeldRunsLeavesTheMachineUsable) {
    // Runs held for multiplication when a later gate fails are dropped with
    // the failed run; the next run starts from |0...0> as usual.
    CPUQVM<double> qvm;
    QProg bad;
    bad << gate(GateType::H, {0}) << gate(GateType::RX, {1}, {0.3}) << gate(GateType::RZ, {0}, {0.2})
        << QGate(GateType::X, {2}, {2}, {});
    testing::internal::CaptureStderr();
    EXPECT_THROW(qvm.run(bad, 1, NoiseModel()), std::runtime_error);
    testing::internal::GetCapturedStderr();
    QProg good;
    good << gate(GateType::X, {1}) << gate(GateType::X, {1}) << gate(GateType::X, {0}) << measure(0, 0)
         << measure(1, 1);
    qvm.run(good, 10, NoiseModel());
    EXPECT_EQ(qvm.result().counts(), (Counts{{"01", 10}}));
}

TYPED_TEST(CPUQVMRoads, FusedLargeStatesMatchTheGateByGateProduct) {
    // From 14 qubits on, a run that simulates once fuses consecutive gates
    // into blocks of a few qubits. Random gates of every kind, with controls
    // and daggers, nested daggered and controlled circuits, and a measurement
    // part way through (of a qubit no later gate touches, so the run still
    // simulates once) must give the gate-by-gate state to within rounding.
    // Each trial forces another block width, slice size for runs of blocks
    // on low qubits and grouping (the processor's own choices first) and
    // thread count. A layered part (one-qubit gates and CNOTs between
    // neighbours, either way) gives the grouping into pairs blocks that
    // select on a control, inside and outside a slice and inside a vector.
    const double tol = std::is_same<TypeParam, float>::value ? 2e-5 : 1e-12;
    std::mt19937_64 rng(1415);
    const std::size_t n = 14;
    const char* const widths[][3] = {{nullptr, nullptr, nullptr}, {"1", "0", "pairs"}, {"2", "9", "widest"},
                                     {"4", "12", "pairs"},        {"6", "8", nullptr},  {"3", "10", "pairs"},
                                     {nullptr, "11", "pairs"},    {"3", "0", "pairs"}};
    const auto force = [](const char* name, const char* value) {
        if (value == nullptr) unsetenv(name);
        else setenv(name, value, 1);
    };
    const int saved_threads = omp_get_max_threads();
    for (int trial = 0; trial < 8; ++trial) {
        omp_set_num_threads(trial % 2 == 0 ? 1 : 2);
        force("KELVARA3_FUSION_WIDTH", widths[trial][0]);
        force("KELVARA3_FUSION_SLICE", widths[trial][1]);
        force("KELVARA3_FUSION_GROUPING", widths[trial][2]);
        QProg prog;
        for (int i = 0; i < 20; ++i) prog << random_gate(n, rng);
        std::uniform_real_distribution<double> angle(-3.0, 3.0);
        for (std::size_t layer = 0; layer < 4; ++layer) {
            for (std::size_t q = 0; q < n; ++q) prog << gate(GateType::U3, {q}, {angle(rng), angle(rng), angle(rng)});
            for (std::size_t q = layer % 2; q + 1 < n; q += 2) {
                prog << (rng() % 2 == 0 ? gate(GateType::CNOT, {q, q + 1}) : gate(GateType::CNOT, {q + 1, q}));
            }
        }
        QCircuit inner;
        for (int i = 0; i < 4; ++i) inner << random_gate(n - 3, rng);
        prog << inner.dagger().control({n - 3});
        prog << measure(n - 1, 0);
        for (int i = 0; i < 20; ++i) prog << random_gate(n - 1, rng);
        prog << inner.control({n - 2});
        const Amps start = random_state(n, rng);
        CPUQVM<TypeParam> qvm;
        qvm.init_state(start);
        qvm.run(prog, 10, NoiseModel());
        EXPECT_EQ(qvm.result().shots(), 10u);
        expect_amps(qvm.result().final_state(), simulate_dense(prog.gate_operations(false), start), tol);
    }
    unsetenv("KELVARA3_FUSION_WIDTH");
    unsetenv("KELVARA3_FUSION_SLICE");
    unsetenv("KELVARA3_FUSION_GROUPING");
    omp_set_num_threads(saved_threads);
}

TYPED_TEST(CPUQVMRoads, SlicedBlockRunsGiveTheSameBitsOnEveryThreadCount) {
    // Runs of fused blocks on low qubits applied slice by slice, with blocks
    // on high qubits held behind them, give the same bits on any number of
    // threads, and the state of the runs without slices to within rounding,
    // in either grouping (the pairs' blocks selecting on slice bits too).
    const double tol = std::is_same<TypeParam, float>::value ? 2e-5 : 1e-12;
    std::mt19937_64 rng(2718);
    const std::size_t n = 15;
    QProg prog;
    for (int i = 0; i < 150; ++i) prog << random_gate(n, rng);
    for (std::size_t layer = 0; layer < 6; ++layer) {
        for (std::size_t q = 0; q < n; ++q) prog << gate(GateType::RX, {q}, {0.3 * static_cast<double>(q + layer)});
        // Controls below their targets, then above (blocks then select on
        // a qubit above them, at a slice's lowest bit among others).
        for (std::size_t q = layer % 2; q + 1 < n; q += 2) {
            prog << (layer % 2 == 0 ? gate(GateType::CNOT, {q, q + 1}) : gate(GateType::CNOT, {q + 1, q}));
        }
    }
    const Amps start = random_state(n, rng);
    const int saved_threads = omp_get_max_threads();
    const auto run_with = [&](const char* slice, const char* grouping, int threads) {
        setenv("KELVARA3_FUSION_SLICE", slice, 1);
        setenv("KELVARA3_FUSION_GROUPING", grouping, 1);
        omp_set_num_threads(threads);
        CPUQVM<TypeParam> qvm;
        qvm.init_state(start);
        qvm.run(prog, 1, NoiseModel());
        return qvm.result().final_state();
    };
    const Amps unsliced = run_with("0", "widest", 1);
    for (const char* slice : {"0", "9", "10", "13"}) {
        for (const char* grouping : {"widest", "pairs"}) {
            const Amps one = run_with(slice, grouping, 1);
            expect_amps(one, unsliced, tol);
            for (const int threads : {3, 8}) {
                const Amps team = run_with(slice, grouping, threads);
                ASSERT_EQ(team.size(), one.size());
                std::size_t differ = 0;
                for (std::size_t x = 0; x < one.size(); ++x) {
                    differ += std::memcmp(&team[x], &one[x], sizeof(one[x])) != 0;
                }
                EXPECT_EQ(differ, 0u) << "slice " << slice << ", " << grouping << ", " << threads << " threads";
            }
        }
    }
    unsetenv("KELVARA3_FUSION_SLICE");
    unsetenv("KELVARA3_FUSION_GROUPING");
    omp_set_num_threads(saved_threads);
}

TEST(CPUQVMResult, SampledOutcomesFollowTheProbabilities) {
    // RY angles give every qubit its own probability of 1; the product of
    // them is the distribution of every measured subset, in any order.
    const double angles[] = {0.4, 1.3, 2.2, 2.9};
    const auto p1 = [&](std::size_t q) { return std::pow(std::sin(angles[q] / 2), 2); };
    QProg prog;
    for (std::size_t q = 0; q < 4; ++q) prog << gate(GateType::RY, {q}, {angles[q]});
    // Qubits 3 and 1 into classical bits 0 and 1: keys read q1 q3.
    prog << measure(3, 0) << measure(1, 1);
    CPUQVM<double> qvm;
    qvm.run(prog, 20000, NoiseModel());
    std::map<std::string, double> want;
    for (int b1 = 0; b1 < 2; ++b1) {
        for (int b3 = 0; b3 < 2; ++b3) {
            const double p = (b1 ? p1(1) : 1 - p1(1)) * (b3 ? p1(3) : 1 - p1(3));
            want[std::string(1, char('0' + b1)) + char('0' + b3)] = p;
        }
    }
    expect_counts(qvm.result(), want);
    // The classical bits hold one sampled shot.
    const auto& bits = qvm.result().cbit_values();
    ASSERT_EQ(bits.size(), 2u);
    const std::string last = std::string(1, bits.at(1) ? '1' : '0') + (bits.at(0) ? '1' : '0');
    EXPECT_GT(qvm.result().counts().count(last), 0u);

    // Every qubit in order.
    QProg all;
    for (std::size_t q = 0; q < 4; ++q) all << gate(GateType::RY, {q}, {angles[q]});
    for (std::size_t q = 0; q < 4; ++q) all << measure(q, q);
    qvm.run(all, 20000, NoiseModel());
    std::map<std::string, double> every;
    for (std::size_t x = 0; x < 16; ++x) {
        double p = 1.0;
        std::string key;
        for (std::size_t q = 4; q-- > 0;) {
            const bool one = (x >> q) & 1U;
            p *= one ? p1(q) : 1 - p1(q);
            key += one ? '1' : '0';
        }
        every[key] = p;
    }
    expect_counts(qvm.result(), every);
}

TEST(CPUQVMResult, RunsHandTheirAmplitudesToTheResultWithoutACopy) {
    // The result holds the very storage the run simulated in, and the next
    // run of the machine simulates in it again: one state vector per machine.
    QProg prog;
    prog << gate(GateType::H, {0});
    for (std::size_t q = 0; q + 1 < 10; ++q) prog << QGate(GateType::CNOT, {q, q + 1}, {});
    CPUQVM<double> qvm;
    qvm.run(prog, 1, NoiseModel());
    const cd* first = qvm.result().final_state().data();
    EXPECT_TRUE(qvm.state().get_state_vector().empty());  // no second copy in the backend
    qvm.run(prog, 1, NoiseModel());
    EXPECT_EQ(qvm.result().final_state().data(), first);
    EXPECT_NEAR(std::norm(qvm.result().final_state()[0]), 0.5, 1e-12);
    EXPECT_NEAR(std::norm(qvm.result().final_state()[1023]), 0.5, 1e-12);
}

TEST(CPUQVMCircuits, NestedMarksReachTheState) {
    // A daggered, controlled circuit holding a nested circuit: its flattened
    // gates, each with its marks applied, give the same state.
    std::mt19937_64 rng(5);
    QCircuit inner;
    inner << gate(GateType::RY, {1}, {0.7}) << gate(GateType::CNOT, {1, 2});
    QCircuit outer;
    outer << gate(GateType::H, {1}) << inner << gate(GateType::U3, {2}, {0.1, 0.2, 0.3});
    outer.dagger_in_place();
    outer.control_in_place({0});
    QProg prog;
    prog << gate(GateType::H, {0}) << outer;
    const Amps start = random_state(3, rng);
    CPUQVM<double> qvm;
    qvm.init_state(start);
    qvm.run(prog, 1, NoiseModel());
    std::vector<QGate> flat{gate(GateType::H, {0})};
    for (const auto& g : outer.gate_operations()) flat.push_back(g);
    expect_amps(qvm.result().final_state(), simulate_dense(flat, start), 1e-12);
    // And undoing it: the circuit followed by its dagger is the identity.
    QProg round;
    round << outer << outer.dagger();
    qvm.run(round, 1, NoiseModel());
    expect_amps(qvm.result().final_state(), start, 1e-12);
}

TEST(CPUQVMCircuits, ToffoliTruthTable) {
    // X on the third target when the first two are 1, whatever the qubit numbers.
    for (std::size_t input = 0; input < 8; ++input) {
        CPUQVM<double> qvm;
        Amps start(8, 0.0);
        start[input] = 1.0;
        qvm.init_state(start);
        QProg prog;
        prog << gate(GateType::TOFFOLI, {2, 0, 1});
        qvm.run(prog, 1, NoiseModel());
        const bool flip = ((input >> 2) & 1u) && (input & 1u);
        Amps want(8, 0.0);
        want[flip ? input ^ 2u : input] = 1.0;
        expect_amps(qvm.result().final_state(), want, 1e-15);
    }
}

// The column contract that circuit unitaries rely on: from a held basis
// column, one gate-only run leaves that column of the unitary in the final
// amplitudes and counts no shot.
TEST(CPUQVMCircuits, BasisColumnsGiveTheUnitaryColumns) {
    std::mt19937_64 rng(11);
    const std::size_t n = 3;
    QCircuit circuit;
    std::vector<QGate> gates;
    for (int i = 0; i < 10; ++i) {
        gates.push_back(random_gate(n, rng));
        circuit << gates.back();
    }
    for (std::size_t j = 0; j < (std::size_t{1} << n); ++j) {
        Amps column(std::size_t{1} << n, 0.0);
        column[j] = 1.0;
        CPUQVM<double> qvm;
        qvm.init_state(column);
        qvm.run(QProg(circuit), 1, NoiseModel());
        const QResult r = qvm.result();
        EXPECT_EQ(r.shots(), 0u);
        EXPECT_TRUE(r.counts().empty());
        expect_amps(r.final_state(), simulate_dense(gates, column), 1e-12);
    }
}

TEST(CPUQVMErrors, RunsCanBeRepeatedAfterAFailure) {
    CPUQVM<double> qvm;
    QProg bad;
    bad << QGate(GateType::X, {0}, {0}, {});
    testing::internal::CaptureStderr();
    EXPECT_THROW(qvm.run(bad, 10, NoiseModel()), std::runtime_error);
    testing::internal::GetCapturedStderr();
    QProg good;
    good << gate(GateType::X, {0}) << measure(0, 0);
    qvm.run(good, 10, NoiseModel());
    EXPECT_EQ(qvm.result().counts(), (Counts{{"1", 10}}));
}

TEST(CPUQVMErrors, NonFiniteProbabilitiesAreRefused) {
    // A NaN angle makes every amplitude NaN; no road may report an outcome.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    QProg sampled;
    sampled << gate(GateType::RX, {0}, {nan}) << measure(0, 0);
    QProg per_shot;  // the X after the measurement selects the per-shot road
    per_shot << gate(GateType::RX, {0}, {nan}) << measure(0, 0) << gate(GateType::X, {0});
    NoiseModel noisy;
    noisy.add_all_qubit_quantum_error(pauli_x_error(0.1), GateType::RX);
    const struct {
        const char* name;
        const QProg& prog;
        NoiseModel model;
    } cases[] = {
        {"sampling", sampled, NoiseModel()},
        {"per shot", per_shot, NoiseModel()},
        {"noisy", sampled, noisy},
    };
    for (const auto& c : cases) {
        CPUQVM<double> qvm;
        try {
            qvm.run(c.prog, 100, c.model);
            ADD_FAILURE() << c.name << ": counted " << qvm.result().counts().size() << " keys";
        } catch (const std::runtime_error& e) {
            EXPECT_NE(std::string(e.what()).find("probabilities are not finite"), std::string::npos)
                << c.name << ": " << e.what();
        }
    }
}

// Peak resident memory of the process in KiB (0 where /proc is missing).
std::size_t peak_rss_kib() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmHWM:", 0) == 0) return std::stoul(line.substr(6));
    }
    return 0;
}

template <typename T>
void expect_measurement_refused_at_once(std::size_t qubit) {
    CPUQVM<T> qvm;
    QProg good;
    good << gate(GateType::X, {0}) << measure(0, 0);
    qvm.run(good, 10, NoiseModel());
    QProg bad;
    bad << gate(GateType::H, {0}) << measure(qubit, 0);
    const std::size_t peak_before = peak_rss_kib();
    const auto start = std::chrono::steady_clock::now();
    try {
        qvm.run(bad, 10, NoiseModel());
        ADD_FAILURE() << "qubit " << qubit << " was run";
    } catch (const std::runtime_error& e) {
        EXPECT_EQ(std::string(e.what()), "Error: measurement of qubit " + std::to_string(qubit) +
                                             " into classical bit 0 is out of range: a state vector holds at most " +
                                             std::to_string(QStateCPU<T>::max_qubits()) + " qubits.");
    }
    // Refused before anything was allocated for the qubit: at once, with no
    // index list of 2^31 entries (16 GiB) behind it ...
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(500)) << qubit;
    EXPECT_LT(peak_rss_kib(), peak_before + 64 * 1024) << qubit;
    // ... and before the result of the run before it was touched.
    EXPECT_EQ(qvm.result().counts(), (Counts{{"1", 10}}));
    EXPECT_EQ(qvm.result().qubits(), Qubits{0});
}

TEST(CPUQVMErrors, MeasurementsBeyondAnyStateAreRefusedBeforeAllocating) {
    for (const std::size_t qubit : {std::size_t{1} << 31, std::numeric_limits<std::size_t>::max(), std::size_t{63}}) {
        expect_measurement_refused_at_once<double>(qubit);
        expect_measurement_refused_at_once<float>(qubit);
    }
    // The largest state that could exist is not refused by this check (the
    // allocation itself then fails on any real machine).
    EXPECT_EQ(QStateCPU<double>::max_qubits(), 59u);
    EXPECT_EQ(QStateCPU<float>::max_qubits(), 60u);
}

// Sampling would tabulate 2^70 outcomes for one qubit measured into 70
// classical bits; the run measures shot by shot instead, and every bit
// reports the same collapsed qubit.
TEST(CPUQVMResult, OneQubitMeasuredIntoManyBitsCopiesItsOutcome) {
    constexpr std::size_t kBits = 70;
    QProg prog;
    prog << gate(GateType::H, {0});
    for (std::size_t c = 0; c < kBits; ++c) prog << measure(0, c);
    CPUQVM<double> qvm;
    qvm.run(prog, 400, NoiseModel());
    const QResult r = qvm.result();
    EXPECT_EQ(r.shots(), 400u);
    expect_counts(r, {{std::string(kBits, '0'), 0.5}, {std::string(kBits, '1'), 0.5}});
}

// A machine hands out its result by reference; a temporary one by value, so
// that range-for over a temporary's counts does not dangle.
static_assert(std::is_same_v<decltype(std::declval<CPUQVM<double>&>().result()), const QResult&>);
static_assert(std::is_same_v<decltype(std::declval<const CPUQVM<float>&>().result()), const QResult&>);
static_assert(std::is_same_v<decltype(std::declval<CPUQVM<double>>().result()), QResult>);
static_assert(std::is_same_v<decltype(std::declval<CPUQVM<float>>().result()), QResult>);

TEST(CPUQVMResult, ReferenceOnAMachineValueOnATemporary) {
    QProg prog;
    prog << gate(GateType::X, {1}) << measure(1, 0);
    CPUQVM<double> qvm;
    qvm.run(prog, 5, NoiseModel());
    const QResult& r = qvm.result();
    EXPECT_EQ(&r, &qvm.result());
    EXPECT_EQ(&r.final_state()[0], &qvm.result().final_state()[0]);  // no copy per call

    // The counts outlive the temporary machine they came from.
    std::size_t total = 0;
    for (const auto& [key, n] : [&] {
             CPUQVM<double> tmp;
             tmp.run(prog, 7, NoiseModel());
             return tmp;
         }().result().counts()) {
        EXPECT_EQ(key, "1");
        total += n;
    }
    EXPECT_EQ(total, 7u);
}

// ---- noisy runs against density matrices -------------------------------------

using Mat = Eigen::Matrix2cd;

Mat m2(cd a, cd b, cd c, cd d) {
    Mat m;
    m << a, b, c, d;
    return m;
}

Mat channel(const Mat& rho, const std::vector<Mat>& kraus) {
    Mat out = Mat::Zero();
    for (const auto& k : kraus) out += k * rho * k.adjoint();
    return out;
}

const Mat kI = Mat::Identity();
const Mat kX = m2(0, 1, 1, 0);
const Mat kY = m2(0, cd(0, -1), cd(0, 1), 0);
const Mat kZ = m2(1, 0, 0, -1);
const Mat kHad = m2(kH, kH, kH, -kH);

Mat ry(double t) { return m2(std::cos(t / 2), -std::sin(t / 2), std::sin(t / 2), std::cos(t / 2)); }

std::vector<Mat> pauli_kraus(double pi, double px, double py, double pz) {
    return {std::sqrt(pi) * kI, std::sqrt(px) * kX, std::sqrt(py) * kY, std::sqrt(pz) * kZ};
}

// Probability of reading 1 after RY(theta), X carrying the error, then an
// optional H, under the textbook channel.
double one_probability(double theta, const std::vector<Mat>& kraus, bool x_basis) {
    const Mat psi_rho = [&] {
        Eigen::Vector2cd v = kX * ry(theta) * Eigen::Vector2cd(1, 0);
        return Mat(v * v.adjoint());
    }();
    Mat rho = channel(psi_rho, kraus);
    if (x_basis) rho = kHad * rho * kHad.adjoint();
    return rho(1, 1).real();
}

TEST(CPUQVMNoise, StandardChannelsMatchDensityMatrices) {
    const double t1 = 2.0;
    const double t2 = 3.0;
    const double t = 1.0;
    // Decoherence written from its two textbook effects: populations relax
    // with exp(-t/T1), coherences decay with exp(-t/T2).
    const double relax = 1 - std::exp(-t / t1);
    const double dephase = std::exp(-t / t2) / std::sqrt(1 - relax);
    const std::vector<Mat> decoherence = [&] {
        const Mat a0 = m2(1, 0, 0, std::sqrt(1 - relax));
        const Mat a1 = m2(0, std::sqrt(relax), 0, 0);
        const double q = (1 - dephase) / 2;  // Z with q scales coherences by 1 - 2q
        return std::vector<Mat>{a0 * std::sqrt(1 - q), a0 * kZ * std::sqrt(q), a1 * std::sqrt(1 - q),
                                a1 * kZ * std::sqrt(q)};
    }();
    struct Case {
        const char* name;
        QuantumError error;
        std::vector<Mat> kraus;
    };
    const double lambda = 0.6;
    const Case cases[] = {
        {"pauli x", pauli_x_error(0.2), pauli_kraus(0.8, 0.2, 0, 0)},
        {"pauli y", pauli_y_error(0.3), pauli_kraus(0.7, 0, 0.3, 0)},
        {"pauli z", pauli_z_error(0.25), pauli_kraus(0.75, 0, 0, 0.25)},
        {"depolarizing", depolarizing_error(0.5), pauli_kraus(1 - 0.375, 0.125, 0.125, 0.125)},
        {"phase damping", phase_damping_error(lambda),
         {m2(1, 0, 0, std::sqrt(1 - lambda)), m2(0, 0, 0, std::sqrt(lambda))}},
        {"amplitude damping", amplitude_damping_error(0.35),
         {m2(1, 0, 0, std::sqrt(0.65)), m2(0, std::sqrt(0.35), 0, 0)}},
        {"decoherence", decoherence_error(t1, t2, t), decoherence},
    };
    const double theta = 1.1;  // unequal populations and non-zero coherence
    const std::size_t shots = 3000;
    for (const auto& c : cases) {
        NoiseModel model;
        model.add_all_qubit_quantum_error(c.error, GateType::X);
        for (const bool x_basis : {false, true}) {
            QProg prog;
            prog << gate(GateType::RY, {0}, {theta}) << gate(GateType::X, {0});
            if (x_basis) prog << gate(GateType::H, {0});
            prog << measure(0, 0);
            CPUQVM<double> qvm;
            qvm.run(prog, shots, model);
            const double p1 = one_probability(theta, c.kraus, x_basis);
            SCOPED_TRACE(std::string(c.name) + (x_basis ? " in the X basis" : " in the Z basis"));
            expect_counts(qvm.result(), {{"0", 1 - p1}, {"1", p1}});
        }
    }
}

TEST(CPUQVMNoise, ReadOutErrorOfTheModel) {
    NoiseModel model;
    model.add_read_out_error({{0.9, 0.1}, {0.2, 0.8}}, 0);
    const double theta = 1.1;
    const double p1 = std::sin(theta / 2) * std::sin(theta / 2);
    QProg prog;
    prog << gate(GateType::RY, {0}, {theta}) << gate(GateType::X, {1}) << measure(0, 0) << measure(1, 1);
    CPUQVM<double> qvm;
    qvm.run(prog, 4000, model);
    const double r1 = (1 - p1) * 0.1 + p1 * 0.8;  // qubit 0 reported 1; qubit 1 has no read-out error
    expect_counts(qvm.result(), {{"10", 1 - r1}, {"11", r1}});
}

TEST(CPUQVMNoise, ReadOutMatrixOnTheSamplingRoad) {
    QMeasure m = measure(0, 0);
    m.set_read_out_error({{0.7, 0.3}, {0.0, 1.0}});
    QProg prog;
    prog << m;
    CPUQVM<double> qvm;
    qvm.run(prog, 4000, NoiseModel());
    expect_counts(qvm.result(), {{"0", 0.7}, {"1", 0.3}});
}

TEST(CPUQVMNoise, ErrorOfAControlledGateActsOnItsTargetOnly) {
    // An X controlled by qubit 0 onto qubit 1, followed by a bit flip of 0.3.
    NoiseModel model;
    model.add_all_qubit_quantum_error(pauli_x_error(0.3), GateType::X);
    for (const bool control_set : {false, true}) {
        QProg prog;
        if (control_set) prog << gate(GateType::Y, {0});
        prog << QGate(GateType::X, {1}, {0}, {}) << measure(0, 0) << measure(1, 1);
        CPUQVM<double> qvm;
        qvm.run(prog, 3000, model);
        SCOPED_TRACE(control_set ? "control 1" : "control 0");
        if (control_set) {
            expect_counts(qvm.result(), {{"11", 0.7}, {"01", 0.3}});
        } else {
            expect_counts(qvm.result(), {{"00", 0.7}, {"10", 0.3}});
        }
    }
}

TEST(CPUQVMNoise, TwoQubitKrausChannelOnDescendingQubits) {
    // Amplitude damping on the lower of the two qubits, written as a two-qubit
    // Kraus error over the sorted pair (index = 2 * high + low), registered on
    // the pair (1, 0).
    const double gamma = 0.4;
    Eigen::Matrix4cd k0 = Eigen::Matrix4cd::Zero();
    Eigen::Matrix4cd k1 = Eigen::Matrix4cd::Zero();
    for (int high = 0; high < 2; ++high) {
        k0(2 * high, 2 * high) = 1;
        k0(2 * high + 1, 2 * high + 1) = std::sqrt(1 - gamma);
        k1(2 * high, 2 * high + 1) = std::sqrt(gamma);
    }
    const auto flat = [](const Eigen::Matrix4cd& m) {
        std::vector<cd> v(16);
        for (int r = 0; r < 4; ++r)
            for (int c = 0; c < 4; ++c) v[r * 4 + c] = m(r, c);
        return v;
    };
    NoiseModel model;
    model.add_quantum_error(QuantumError(NoiseUtils::FlatMatrices{flat(k0), flat(k1)}), GateType::CNOT, {1, 0});

    // X(1) then CNOT with control 1 gives |q1 q0> = |11>; the damping then
    // acts on qubit 0 only. Reference: the same Kraus pair on the density matrix.
    QProg prog;
    prog << gate(GateType::RY, {1}, {2.2}) << gate(GateType::CNOT, {1, 0}) << measure(0, 0) << measure(1, 1);
    CPUQVM<double> qvm;
    qvm.run(prog, 4000, model);

    Eigen::Vector4cd psi = Eigen::Vector4cd::Zero();
    psi(0) = std::cos(1.1);
    psi(3) = std::sin(1.1);  // RY(2.2) on qubit 1, then CNOT copies it onto qubit 0
    const Eigen::Matrix4cd rho = psi * psi.adjoint();
    const Eigen::Matrix4cd out = k0 * rho * k0.adjoint() + k1 * rho * k1.adjoint();
    std::map<std::string, double> probs;
    for (int i = 0; i < 4; ++i) probs[Utils::convert_uinteger_to_binary(static_cast<std::size_t>(i), 2)] = out(i, i).real();
    expect_counts(qvm.result(), probs);
}

}  // namespace
