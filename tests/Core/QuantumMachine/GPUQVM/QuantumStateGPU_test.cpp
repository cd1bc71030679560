// The program executor over the GPU backend, on emulated devices: random
// programs reach the CPU machine's amplitudes, on one device and split over
// three, and a Kraus operation of two operators chooses each with its
// probability.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "Core/Noise/Karus.h"
#include "Core/QuantumCircuit/QCircuit.h"
#include "Core/QuantumCircuit/QProg.h"
#include "Core/QuantumMachine/CPUQVM/CPUQVM.h"
#include "Core/QuantumMachine/GPUQVM/QStateGPU.h"
#include "EmulatedDevices.h"
#include "support/DenseSimulator.h"
#include "support/RandomGates.h"

namespace {

using Kelvara3::QuantumState;

class QuantumStateGPUTest : public OneOrSplitDevices {
protected:
    QuantumStateGPUTest() : OneOrSplitDevices({7, 9, 16}) {}

    // Runs the program's operations once from `start`, measurements collapsing.
    static Amps run_on_gpu(const Kelvara3::QProg& prog, const Amps& start) {
        QuantumState<QStateGPU> vm;
        vm.set_optimize_status(false);
        vm.init_state(start);
        vm.process_operations(prog.operations(), false);
        return vm.state().get_state_vector();
    }
};

INSTANTIATE_TEST_SUITE_P(Devices, QuantumStateGPUTest, ::testing::Values(false, true), one_or_split_name);

TEST_P(QuantumStateGPUTest, RandomProgramsReachTheCpuMachinesAmplitudes) {
    const std::size_t n = 5;
    std::mt19937_64 rng(2024);
    for (int trial = 0; trial < 25; ++trial) {
        Kelvara3::QProg prog;
        for (int i = 0; i < 10; ++i) prog << random_gates::gate(n, rng);
        // A nested circuit whose marks reach its gates.
        Kelvara3::QCircuit inner;
        for (int i = 0; i < 4; ++i) inner << random_gates::gate(n - 1, rng);
        inner.dagger_in_place();
        inner.control_in_place({n - 1});
        prog << inner;

        const Amps start = dense::random_state(n, rng);
        Kelvara3::CPUQVM<double> cpu;
        cpu.init_state(start);
        cpu.run(prog, 1, Kelvara3::NoiseModel());
        SCOPED_TRACE("trial " + std::to_string(trial));
        expect_amps_near(run_on_gpu(prog, start), cpu.result().final_state(), 1e-12);
    }
}

TEST_P(QuantumStateGPUTest, TwoKrausOperatorsAreChosenWithTheirProbabilities) {
    // Amplitude damping of gamma on qubit 1 of |1> on qubits 1 and 3: K1 takes
    // it to |0> with probability gamma, K0 keeps |1> with 1 - gamma.
    const double gamma = 0.3;
    const Kelvara3::Karus damping(
        {1}, {{1.0, 0.0, 0.0, std::sqrt(1.0 - gamma)}, {0.0, std::sqrt(gamma), 0.0, 0.0}});
    Amps start(16, 0.0);
    start[2 | 8] = 1.0;
    // Five deviations of 3200 trials: as tight as four of 2000, and a
    // correct run fails by chance once in millions rather than thousands.
    const int trials = 3200;
    int decayed = 0;
    QuantumState<QStateGPU> vm;
    vm.set_optimize_status(false);
    for (int t = 0; t < trials; ++t) {
        vm.init_state(start);
        vm.state().init_state();
        vm.process_karus(damping);
        const Amps out = vm.state().get_state_vector();
        // Either operator leaves a normalised basis state.
        if (std::abs(std::abs(out[8]) - 1.0) < 1e-12) {
            ++decayed;
        } else {
            ASSERT_NEAR(std::abs(out[2 | 8]), 1.0, 1e-12);
        }
    }
    EXPECT_NEAR(decayed / static_cast<double>(trials), gamma, 5 * std::sqrt(gamma * (1 - gamma) / trials));
}

TEST_P(QuantumStateGPUTest, ATwoQubitKrausOperationFollowsTheAscendingQubitOrder) {
    // Listed as (3, 0), the operators take qubit 0 as the low bit of their
    // index: K0 = sqrt(p) |00><01| clears qubit 0 with probability p, and
    // K1 = diag(1, sqrt(1 - p), 1, 1) keeps it otherwise.
    const double p = 0.25;
    Amps k0(16, 0.0), k1(16, 0.0);
    k0[0 * 4 + 1] = std::sqrt(p);
    for (std::size_t i = 0; i < 4; ++i) k1[i * 4 + i] = 1.0;
    k1[1 * 4 + 1] = std::sqrt(1.0 - p);
    const Kelvara3::Karus op({3, 0}, {k0, k1});
    Amps start(16, 0.0);
    start[1] = 1.0;  // qubit 0 set
    QuantumState<QStateGPU> vm;
    vm.set_optimize_status(false);
    int cleared = 0;
    // Five deviations of 3200 trials: as tight as four of 2000, and a
    // correct run fails by chance once in millions rather than thousands.
    const int trials = 3200;
    for (int t = 0; t < trials; ++t) {
        vm.init_state(start);
        vm.state().init_state();
        vm.process_karus(op);
        const Amps out = vm.state().get_state_vector();
        if (std::abs(std::abs(out[0]) - 1.0) < 1e-12) {
            ++cleared;
        } else {
            ASSERT_NEAR(std::abs(out[1]), 1.0, 1e-12);
        }
    }
    EXPECT_NEAR(cleared / static_cast<double>(trials), p, 5 * std::sqrt(p * (1 - p) / trials));
}

}  // namespace
