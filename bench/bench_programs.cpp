// Whole programs on the CPU virtual machine: the time per shot of GHZ programs
// on the sampling road (one simulation, every shot drawn from it) and on the
// per-shot road (one simulation per shot), of a noisy random circuit, and the
// per-gate overhead of long hardware-efficient circuits, which dominates
// variational batches and circuit unitaries. Times are wall-clock: the
// measurement reductions of large states run on the OpenMP team.
// The 20-qubit per-shot run of 100000 shots takes hours; skip it with
//   --benchmark_filter=-BM_ghz/qubits:20/shots:100000/road:1
#include <benchmark/benchmark.h>

#include <random>

#include "Kelvara3.h"

namespace {

using namespace Kelvara3;

// H, a CNOT chain, every qubit measured at the end. With `per_shot` an
// identity gate follows the measurements, so every shot is simulated anew
// (with collapse) while the counts stay those of the GHZ state.
QProg ghz(std::size_t n, bool per_shot) {
    QProg prog;
    prog << QGate(GateType::H, {0}, {});
    for (std::size_t q = 0; q + 1 < n; ++q) prog << QGate(GateType::CNOT, {q, q + 1}, {});
    for (std::size_t q = 0; q < n; ++q) prog << QMeasure(Qubit(q), CBit(q));
    if (per_shot) prog << QGate(GateType::I, {0}, {});
    return prog;
}

void set_per_shot(benchmark::State& state, std::size_t shots) {
    state.counters["time_per_shot"] = benchmark::Counter(static_cast<double>(shots),
                                                         benchmark::Counter::kIsIterationInvariantRate |
                                                             benchmark::Counter::kInvert);
}

// Args: qubits, shots, road (0 sampling, 1 per shot).
void BM_ghz(benchmark::State& state) {
    const auto n = static_cast<std::size_t>(state.range(0));
    const auto shots = static_cast<std::size_t>(state.range(1));
    const QProg prog = ghz(n, state.range(2) == 1);
    CPUQVM<double> qvm;
    for (auto _ : state) {
        qvm.run(prog, shots, NoiseModel());
        benchmark::DoNotOptimize(qvm.result());
    }
    set_per_shot(state, shots);
    state.SetLabel(state.range(2) == 1 ? "per-shot" : "sampling");
}
BENCHMARK(BM_ghz)
    ->ArgNames({"qubits", "shots", "road"})
    ->ArgsProduct({{10, 20}, {1000, 100000}, {0, 1}})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->UseRealTime();

// Layers of random rotations and a CNOT ladder on 12 qubits, measured at the
// end, depolarizing noise after every gate.
void BM_noisy_random_circuit(benchmark::State& state) {
    const std::size_t n = 12;
    const std::size_t shots = 1000;
    std::mt19937_64 rng(1);
    std::uniform_real_distribution<double> angle(-3.14, 3.14);
    const GateType rotations[] = {GateType::RX, GateType::RY, GateType::RZ};
    QProg prog;
    for (int layer = 0; layer < 8; ++layer) {
        for (std::size_t q = 0; q < n; ++q) prog << QGate(rotations[rng() % 3], {q}, {angle(rng)});
        for (std::size_t q = layer % 2; q + 1 < n; q += 2) prog << QGate(GateType::CNOT, {q, q + 1}, {});
    }
    for (std::size_t q = 0; q < n; ++q) prog << QMeasure(Qubit(q), CBit(q));

    const QuantumError depolarizing = depolarizing_error(0.01);
    NoiseModel noise;
    noise.add_all_qubit_quantum_error(depolarizing, {GateType::RX, GateType::RY, GateType::RZ});
    noise.add_all_qubit_quantum_error(depolarizing.tensor(depolarizing), GateType::CNOT);

    CPUQVM<double> qvm;
    for (auto _ : state) {
        qvm.run(prog, shots, noise);
        benchmark::DoNotOptimize(qvm.result());
    }
    set_per_shot(state, shots);
}
BENCHMARK(BM_noisy_random_circuit)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

// RY and RZ on every qubit, then a CNOT ladder, repeated: gate-only, one run.
void BM_hardware_efficient(benchmark::State& state) {
    const auto n = static_cast<std::size_t>(state.range(0));
    const std::size_t layers = 100;
    QProg prog;
    std::size_t gates = 0;
    for (std::size_t layer = 0; layer < layers; ++layer) {
        for (std::size_t q = 0; q < n; ++q) {
            prog << QGate(GateType::RY, {q}, {0.1 * static_cast<double>(layer + q)})
                 << QGate(GateType::RZ, {q}, {0.2 * static_cast<double>(layer)});
            gates += 2;
        }
        for (std::size_t q = 0; q + 1 < n; ++q, ++gates) prog << QGate(GateType::CNOT, {q, q + 1}, {});
    }
    CPUQVM<double> qvm;
    for (auto _ : state) {
        qvm.run(prog, 1, NoiseModel());
        benchmark::DoNotOptimize(qvm.result());
    }
    state.counters["gates"] = static_cast<double>(gates);
    state.counters["time_per_gate"] = benchmark::Counter(static_cast<double>(gates),
                                                         benchmark::Counter::kIsIterationInvariantRate |
                                                             benchmark::Counter::kInvert);
}
BENCHMARK(BM_hardware_efficient)
    ->ArgName("qubits")
    ->Arg(4)
    ->Arg(8)
    ->Arg(12)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
