// Whole workloads, defined exactly as bench/peers/workloads.py defines them for
// the widely used simulators, so that bench/peers/compare.py can time both in
// one run: the brick circuit, the fixed cost per gate on small states, GHZ
// sampling, a Pauli sum's expectation value and the peak memory of a run
// (bench/peers/busy.py times some of them on a busy machine).
// Thread counts come from OMP_NUM_THREADS. Each benchmark reports a "check"
// counter (a probability or an expectation value) that the peers reproduce.
#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <cmath>
#include <complex>
#include <cstddef>
#include <cstdint>
#include <string>
#include <tuple>
#include <vector>

#include "Core/Hamiltonian/Hamiltonian.h"
#include "Core/Noise/NoiseModel.h"
#include "Core/QuantumCircuit/QCircuit.h"
#include "Core/QuantumCircuit/QMeasure.h"
#include "Core/QuantumCircuit/QProg.h"
#include "Core/QuantumMachine/CPUQVM/CPUQVM.h"
#include "Workloads.h"

namespace {

using namespace Kelvara3;
using bench_workloads::brick;
using bench_workloads::lcg_hamiltonian;

double probability_of_zero(const QResult& result) { return std::norm(result.final_state()[0]); }

// Args: qubits, depth.
template <class T>
void BM_brick(benchmark::State& state) {
    const auto n = static_cast<std::size_t>(state.range(0));
    const auto depth = static_cast<std::size_t>(state.range(1));
    const QProg prog = brick(n, depth);
    CPUQVM<T> vm;
    for (auto _ : state) vm.run(prog, 1, NoiseModel());
    state.counters["check"] = probability_of_zero(vm.result());
}
BENCHMARK_TEMPLATE(BM_brick, double)
    ->ArgNames({"qubits", "depth"})
    ->Args({14, 20})
    ->Args({18, 20})
    ->Args({20, 20})
    ->Args({22, 20})
    ->Args({24, 20})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_TEMPLATE(BM_brick, float)
    ->ArgNames({"qubits", "depth"})
    ->Args({20, 20})
    ->Args({22, 20})
    ->Args({24, 20})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The brick circuit deep enough for about 10000 gates; reports ns per gate.
void BM_gate_cost(benchmark::State& state) {
    const auto n = static_cast<std::size_t>(state.range(0));
    const std::size_t depth = 10000 / (2 * n + n / 2);
    std::size_t gates = 0;
    const QProg prog = brick(n, depth, &gates);
    CPUQVM<double> vm;
    for (auto _ : state) vm.run(prog, 1, NoiseModel());
    state.counters["ns_per_gate"] = benchmark::Counter(static_cast<double>(gates) * 1e-9,
                                                       benchmark::Counter::kIsIterationInvariantRate |
                                                           benchmark::Counter::kInvert);
    state.counters["check"] = probability_of_zero(vm.result());
}
BENCHMARK(BM_gate_cost)->ArgName("qubits")->Arg(6)->Arg(10)->Unit(benchmark::kMillisecond)->UseRealTime();

// H, a CNOT chain, every qubit measured; simulated once, every shot sampled.
void BM_ghz_sampling(benchmark::State& state) {
    const auto n = static_cast<std::size_t>(state.range(0));
    const auto shots = static_cast<std::size_t>(state.range(1));
    QProg prog;
    prog << QGate(GateType::H, {0}, {});
    for (std::size_t q = 0; q + 1 < n; ++q) prog << QGate(GateType::CNOT, {q, q + 1}, {});
    for (std::size_t q = 0; q < n; ++q) prog << QMeasure(Qubit(q), CBit(q));
    CPUQVM<double> vm;
    for (auto _ : state) vm.run(prog, shots, NoiseModel());
    const auto& counts = vm.result().counts();
    const auto zeros = counts.find(std::string(n, '0'));
    state.counters["check"] = zeros == counts.end() ? 0.0 : static_cast<double>(zeros->second) / shots;
}
BENCHMARK(BM_ghz_sampling)
    ->ArgNames({"qubits", "shots"})
    ->Args({20, 100000})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The brick circuit of depth 4 and the expectation value of the LCG terms.
void BM_expval(benchmark::State& state) {
    const auto n = static_cast<std::size_t>(state.range(0));
    const auto terms = static_cast<std::size_t>(state.range(1));
    const QProg prog = brick(n, 4);
    const Hamiltonian h = lcg_hamiltonian(n, terms);
    CPUQVM<double> vm;
    double value = 0.0;
    for (auto _ : state) value = vm.expval_hamiltonian(prog, h, 1000, NoiseModel());
    state.counters["check"] = value;
}
BENCHMARK(BM_expval)->ArgNames({"qubits", "terms"})->Args({16, 100})->Unit(benchmark::kMillisecond)->UseRealTime();

std::size_t max_rss_bytes() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<std::size_t>(usage.ru_maxrss) * 1024;
}

// Peak resident memory of one run of the depth-2 brick circuit and of
// reading its amplitudes, beyond what the process held before, as a
// multiple of the state vector. Run alone: the peak is the process's.
void BM_peak_memory(benchmark::State& state) {
    const auto n = static_cast<std::size_t>(state.range(0));
    const QProg prog = brick(n, 2);
    const std::size_t before = max_rss_bytes();
    double sum = 0.0;
    for (auto _ : state) {
        CPUQVM<double> vm;
        vm.run(prog, 1, NoiseModel());
        const auto& amplitudes = vm.result().final_state();
        for (const auto& a : amplitudes) sum += std::norm(a);
    }
    const double state_bytes = std::ldexp(16.0, static_cast<int>(n));
    state.counters["peak_over_state"] = static_cast<double>(max_rss_bytes() - before) / state_bytes;
    state.counters["check"] = sum / static_cast<double>(state.iterations());
}
BENCHMARK(BM_peak_memory)->ArgName("qubits")->Arg(26)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
