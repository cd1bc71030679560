// Gate-only runs on separate machines, one per task, as circuit unitaries are
// built column by column. Kept in its own executable so that it can be run
// under ThreadSanitizer (see tests/Core/QuantumMachine/CMakeLists.txt).
#include "Core/QuantumMachine/CPUQVM/CPUQVM.h"

#include <gtest/gtest.h>

#include <future>
#include <thread>
#include <vector>

#include "Core/Noise/NoiseModel.h"
#include "Core/QuantumCircuit/QCircuit.h"
#include "Core/QuantumCircuit/QProg.h"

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

}  // namespace
