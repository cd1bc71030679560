// Machines on several threads at once: gate-only runs, one machine per task,
// as circuit unitaries are built column by column; and noisy, Kraus and
// measured runs, whose pooled counts must follow the exact distributions.
// Kept in its own executable so that it can be run under ThreadSanitizer
// (see tests/Core/QuantumMachine/CMakeLists.txt).
#include "Core/QuantumMachine/CPUQVM/CPUQVM.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <future>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "Core/Noise/NoiseChannels.h"
#include "Core/Noise/NoiseModel.h"
#include "Core/QuantumCircuit/QCircuit.h"
#include "Core/QuantumCircuit/QMeasure.h"
#include "Core/QuantumCircuit/QProg.h"
#include "Core/Utilities/Random.h"

namespace {

using namespace Kelvara3;
using Amps = std::vector<std::complex<double>>;

QCircuit test_circuit() {
    QCircuit inner;
    inner << QGate(GateType::RY, {1}, {0.4}) << QGate(GateType::CZ, {1, 2}, {});
    QCircuit c;
    c << QGate(GateType::H, {0}, {}) << QGate(GateType::CNOT, {0, 1}, {}) << inner
      << QGate(GateType::U3, {3}, {0.3, 0.2, 0.1}) << QGate(GateType::TOFFOLI, {0, 3, 2}, {})
      << QGate(GateType::RXX, {2, 3}, {0.9});
    c.control_in_place({4});
    return c;
}

Amps column_of(const QCircuit& circuit, std::size_t j, std::size_t dim) {
    Amps basis(dim, 0.0);
    basis[j] = 1.0;
    CPUQVM<double> qvm;
    qvm.init_state(basis);
    qvm.run(QProg(circuit), 1, NoiseModel());
    return qvm.result().final_state();
}

TEST(CPUQVMConcurrency, ColumnTasksAgreeWithSequentialRuns) {
    const QCircuit circuit = test_circuit();
    const std::size_t dim = 32;
    std::vector<Amps> sequential;
    for (std::size_t j = 0; j < dim; ++j) sequential.push_back(column_of(circuit, j, dim));

    for (int round = 0; round < 3; ++round) {
        // All tasks start before the first is awaited.
        std::vector<std::future<Amps>> tasks;
        for (std::size_t j = 0; j < dim; ++j) {
            tasks.push_back(std::async(std::launch::async, [&circuit, j, dim] { return column_of(circuit, j, dim); }));
        }
        for (std::size_t j = 0; j < dim; ++j) {
            const Amps got = tasks[j].get();
            ASSERT_EQ(got.size(), dim);
            for (std::size_t i = 0; i < dim; ++i) EXPECT_EQ(got[i], sequential[j][i]) << j << " " << i;
        }
    }
}

TEST(CPUQVMConcurrency, MachinesOnSeveralThreadsRunManyPrograms) {
    // Each thread builds its own programs and machine, both precisions.
    const auto work = [](int seed, std::vector<Amps>* out) {
        CPUQVM<double> qvm;
        CPUQVM<float> qvm_float;
        for (int i = 0; i < 20; ++i) {
            QProg prog;
            prog << QGate(GateType::RX, {0}, {0.1 * (seed + i)}) << QGate(GateType::CNOT, {0, 1}, {})
                 << QGate(GateType::RZ, {1}, {0.2 * i});
            qvm.run(prog, 10, NoiseModel());
            qvm_float.run(prog, 10, NoiseModel());
            out->push_back(qvm.result().final_state());
        }
    };
    std::vector<std::vector<Amps>> parallel(4);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) threads.emplace_back(work, t, &parallel[static_cast<std::size_t>(t)]);
    for (auto& th : threads) th.join();
    for (int t = 0; t < 4; ++t) {
        std::vector<Amps> alone;
        work(t, &alone);
        EXPECT_EQ(parallel[static_cast<std::size_t>(t)], alone) << t;
    }
}

// ---- runs that draw random numbers ------------------------------------------

QMeasure measure(std::size_t q, std::size_t c) { return QMeasure(Qubit(q), CBit(c)); }

// A program, the model it runs under and the exact probability of every key.
struct Workload {
    const char* name;
    QProg prog;
    NoiseModel model;
    std::map<std::string, double> probs;
};

// Keys are q2 q1 q0 (highest classical bit first); probabilities multiply
// over independent qubits.
std::map<std::string, double> product(const std::map<std::string, double>& high,
                                      const std::map<std::string, double>& low) {
    std::map<std::string, double> out;
    for (const auto& [h, ph] : high)
        for (const auto& [l, pl] : low) out[h + l] = ph * pl;
    return out;
}

std::vector<Workload> workloads() {
    std::vector<Workload> w;
    // Noisy, per shot: a Bell pair, X on qubit 1 with depolarizing 0.4 (X or
    // Y flips it back: 0.2), and Y on qubit 2 with amplitude damping 0.3 read
    // out through {{0.9, 0.1}, {0.2, 0.8}}: 0 reported with 0.3 * 0.9 + 0.7 * 0.2.
    {
        Workload n{"noisy", QProg(), NoiseModel(), {}};
        n.prog << QGate(GateType::H, {0}, {}) << QGate(GateType::CNOT, {0, 1}, {}) << QGate(GateType::X, {1}, {})
               << QGate(GateType::Y, {2}, {}) << measure(0, 0) << measure(1, 1) << measure(2, 2);
        n.model.add_all_qubit_quantum_error(depolarizing_error(0.4), {GateType::H, GateType::X});
        n.model.add_all_qubit_quantum_error(amplitude_damping_error(0.3), GateType::Y);
        n.model.add_read_out_error({{0.9, 0.1}, {0.2, 0.8}}, 2);
        n.probs = product({{"0", 0.41}, {"1", 0.59}}, {{"00", 0.1}, {"01", 0.4}, {"10", 0.4}, {"11", 0.1}});
        w.push_back(std::move(n));
    }
    // A Kraus operation of the program (per shot, collapsing measurements):
    // |1> damped with 0.3 on qubit 0, H on qubit 1, a two-qubit bit-flip
    // channel on both (X X with 0.25) measured on qubit 2 after a CNOT.
    {
        Workload k{"kraus", QProg(), NoiseModel(), {}};
        const double g = 0.3;
        const double a = std::sqrt(0.75);
        const double b = std::sqrt(0.25);
        Karus::Matrix keep(16, 0.0);
        Karus::Matrix flip(16, 0.0);
        for (int i = 0; i < 4; ++i) {
            keep[static_cast<std::size_t>(i * 4 + i)] = a;
            flip[static_cast<std::size_t>(i * 4 + (3 - i))] = b;  // X on both qubits
        }
        k.prog << QGate(GateType::X, {0}, {}) << Karus({0}, {{1, 0, 0, std::sqrt(1 - g)}, {0, std::sqrt(g), 0, 0}})
               << QGate(GateType::H, {1}, {}) << measure(0, 0) << measure(1, 1)
               << Karus({2, 3}, {keep, flip}) << measure(2, 2);
        // Qubit 2 reads 1 exactly when the pair was flipped.
        k.probs = product({{"0", 0.75}, {"1", 0.25}}, {{"00", 0.5 * g}, {"01", 0.5 * (1 - g)},
                                                        {"10", 0.5 * g}, {"11", 0.5 * (1 - g)}});
        w.push_back(std::move(k));
    }
    // Measured without noise, sampled from one state: RY(1.1) copied by a
    // CNOT, qubit 0 read out through {{0.8, 0.2}, {0.1, 0.9}}.
    {
        Workload m{"sampled", QProg(), NoiseModel(), {}};
        const double c2 = std::cos(0.55) * std::cos(0.55);
        QMeasure m0 = measure(0, 0);
        m0.set_read_out_error({{0.8, 0.2}, {0.1, 0.9}});
        m.prog << QGate(GateType::RY, {0}, {1.1}) << QGate(GateType::CNOT, {0, 1}, {}) << m0 << measure(1, 1);
        m.probs = {{"00", c2 * 0.8}, {"01", c2 * 0.2}, {"10", (1 - c2) * 0.1}, {"11", (1 - c2) * 0.9}};
        w.push_back(std::move(m));
    }
    return w;
}

using Tally = std::map<std::string, std::size_t>;

// Every key's pooled frequency within 5 sigma of its probability.
void expect_distribution(const Tally& counts, const std::map<std::string, double>& probs, std::size_t shots) {
    std::size_t total = 0;
    for (const auto& [key, count] : counts) {
        total += count;
        EXPECT_TRUE(probs.count(key) != 0) << "unexpected key " << key;
    }
    EXPECT_EQ(total, shots);
    const auto n = static_cast<double>(shots);
    for (const auto& [key, p] : probs) {
        const auto it = counts.find(key);
        const double freq = it == counts.end() ? 0.0 : static_cast<double>(it->second) / n;
        EXPECT_NEAR(freq, p, 5 * std::sqrt(p * (1 - p) / n) + 1e-12) << "key " << key;
    }
}

// Each thread has its own machine and runs every workload `runs` times over
// `shots` shots, interleaved so that different kinds of run overlap; the
// programs and models are shared, read-only, by all threads.
TEST(CPUQVMConcurrency, NoisyKrausAndMeasuredRunsOnSeveralThreadsKeepTheirDistributions) {
    const std::vector<Workload> work = workloads();
    constexpr std::size_t kRuns = 10;
    constexpr std::size_t kShots = 100;
    for (const std::size_t threads : {2, 4, 8}) {
        SCOPED_TRACE(std::to_string(threads) + " threads");
        std::vector<std::vector<Tally>> tallies(threads, std::vector<Tally>(work.size()));
        std::vector<std::thread> pool;
        for (std::size_t t = 0; t < threads; ++t) {
            pool.emplace_back([&work, &tally = tallies[t], t] {
                CPUQVM<double> qvm;
                for (std::size_t r = 0; r < kRuns; ++r) {
                    for (std::size_t i = 0; i < work.size(); ++i) {
                        const std::size_t k = (i + t) % work.size();  // threads start on different kinds
                        qvm.run(work[k].prog, kShots, work[k].model);
                        for (const auto& [key, count] : qvm.result().counts()) tally[k][key] += count;
                    }
                }
            });
        }
        for (auto& th : pool) th.join();
        for (std::size_t k = 0; k < work.size(); ++k) {
            SCOPED_TRACE(work[k].name);
            Tally pooled;
            for (const auto& per_thread : tallies)
                for (const auto& [key, count] : per_thread[k]) pooled[key] += count;
            expect_distribution(pooled, work[k].probs, threads * kRuns * kShots);
        }
    }
}

// Engines made at the same moment on several threads (workers of one pool
// starting together) must not repeat each other's draws.
TEST(CPUQVMConcurrency, EnginesMadeTogetherDrawDifferentSequences) {
    constexpr std::size_t kThreads = 8;
    std::vector<std::uint64_t> first(kThreads);
    std::vector<double> uniform(kThreads);
    std::vector<std::thread> pool;
    for (std::size_t t = 0; t < kThreads; ++t) {
        pool.emplace_back([&first, &uniform, t] {
            first[t] = make_seeded_engine()();
            uniform[t] = random_generator19937(0.0, 1.0);  // the thread's own engine
        });
    }
    for (auto& th : pool) th.join();
    EXPECT_EQ(std::set<std::uint64_t>(first.begin(), first.end()).size(), kThreads);
    EXPECT_EQ(std::set<double>(uniform.begin(), uniform.end()).size(), kThreads);
}

}  // namespace
