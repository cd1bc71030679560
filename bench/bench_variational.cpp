// Variational batches: 100 parameter sets of a 12-qubit, 4-layer
// hardware-efficient ansatz (RY and RZ on every qubit, then a CNOT chain,
// per layer), evaluated against an Ising Hamiltonian. Reports wall-clock time
// per call with "per_circuit" and "per_term" (seconds) beside it:
// - batch: generation of the 100 circuits plus the whole-batch evaluation
//   (circuits spread over the OpenMP team);
// - sequential: the same circuits evaluated one by one on the calling thread
//   (the single-circuit form), for the parallel speed-up;
// - generate: generation of the 100 circuits alone.
// Hamiltonians: "ring" is the 12-term periodic Ising chain sum Z_i Z_{i+1};
// "tfim" adds a transverse field 0.5 sum X_i (24 terms, half of them needing
// a basis change).
#include <benchmark/benchmark.h>

#include <complex>
#include <cstddef>
#include <random>
#include <string>
#include <vector>

#include "Core/Hamiltonian/Hamiltonian.h"
#include "Core/QuantumCircuit/QuantumGate/QGate.h"
#include "VariationalCircuit/VariationalQuantumCircuit.h"

namespace {

using namespace Kelvara3;

constexpr std::size_t kQubits = 12;
constexpr std::size_t kLayers = 4;
constexpr std::size_t kSets = 100;

// One layer's parameter set has dims [2, n]: [0, q] is qubit q's RY angle,
// [1, q] its RZ angle; the layer mechanism repeats it kLayers times.
VariationalQuantumCircuit hardware_efficient_ansatz() {
    VariationalQuantumCircuit vqc;
    vqc.set_Param({2, kQubits});
    vqc.enable_layer();
    for (std::size_t q = 0; q < kQubits; ++q) {
        VariationalQuantumGate ry;
        ry.qubits = {q};
        ry.gate_type = GateType::RY;
        ry.param_num = 1;
        VariationalQuantumGate rz = ry;
        rz.gate_type = GateType::RZ;
        vqc << VarionGatePair{ry, {std::vector<std::size_t>{0, q}}}
            << VarionGatePair{rz, {std::vector<std::size_t>{1, q}}};
    }
    for (std::size_t q = 0; q + 1 < kQubits; ++q) vqc << QGate(GateType::CNOT, {q, q + 1}, {});
    return vqc;
}

Hamiltonian ising(bool field) {
    std::vector<std::string> texts;
    std::vector<std::complex<double>> coefs;
    for (std::size_t q = 0; q < kQubits; ++q) {
        texts.push_back("Z" + std::to_string(q) + " Z" + std::to_string((q + 1) % kQubits));
        coefs.emplace_back(1.0);
    }
    if (field) {
        for (std::size_t q = 0; q < kQubits; ++q) {
            texts.push_back("X" + std::to_string(q));
            coefs.emplace_back(0.5);
        }
    }
    return Hamiltonian(texts, coefs);
}

const std::vector<std::size_t> kShape = {kSets, kLayers, 2, kQubits};

std::vector<double> parameter_sets() {
    std::mt19937_64 rng(14);
    std::uniform_real_distribution<double> angle(-3.14, 3.14);
    std::vector<double> values(kSets * kLayers * 2 * kQubits);
    for (double& v : values) v = angle(rng);
    return values;
}

void report(benchmark::State& state, std::size_t terms) {
    using C = benchmark::Counter;
    state.counters["per_circuit"] = C(static_cast<double>(kSets), C::kIsIterationInvariantRate | C::kInvert);
    state.counters["per_term"] = C(static_cast<double>(kSets * terms), C::kIsIterationInvariantRate | C::kInvert);
}

// The ansatz, its 100 parameter sets and the Hamiltonian chosen by range(0).
struct Workload {
    explicit Workload(const benchmark::State& state)
        : field(state.range(0) != 0), vqc(hardware_efficient_ansatz()), values(parameter_sets()), h(ising(field)) {}
    std::size_t terms() const { return field ? 2 * kQubits : kQubits; }

    bool field;
    VariationalQuantumCircuit vqc;
    std::vector<double> values;
    Hamiltonian h;
};

void BM_VarionBatch(benchmark::State& state) {
    Workload w(state);
    for (auto _ : state) {
        VarionResult result = w.vqc.apply_params(w.values.data(), kShape);
        benchmark::DoNotOptimize(result.expval_hamiltonian(w.h).data());
    }
    report(state, w.terms());
}

void BM_VarionSequential(benchmark::State& state) {
    Workload w(state);
    for (auto _ : state) {
        VarionResult result = w.vqc.apply_params(w.values.data(), kShape);
        double sum = 0.0;
        for (std::size_t k = 0; k < kSets; ++k) sum += result.expval_hamiltonian(w.h, {k});
        benchmark::DoNotOptimize(sum);
    }
    report(state, w.terms());
}

void BM_VarionGenerate(benchmark::State& state) {
    VariationalQuantumCircuit vqc = hardware_efficient_ansatz();
    const std::vector<double> values = parameter_sets();
    for (auto _ : state) {
        VarionResult result = vqc.apply_params(values.data(), kShape);
        benchmark::DoNotOptimize(result.circuits().data());
    }
    report(state, kQubits);
}

void hamiltonians(benchmark::internal::Benchmark* b) {
    b->ArgName("tfim")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
}

BENCHMARK(BM_VarionBatch)->Apply(hamiltonians);
BENCHMARK(BM_VarionSequential)->Apply(hamiltonians);
BENCHMARK(BM_VarionGenerate)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
