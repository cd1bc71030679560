// Noiseless expectation values of random Hamiltonians on the CPU virtual
// machine: the circuit is simulated once per call, then every term runs its
// basis change from the circuit's final state. Reported as time per term
// ("per_term", seconds) for 50 and 500 terms at 8, 12 and 16 qubits.
#include <benchmark/benchmark.h>

#include <cstddef>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "Core/Hamiltonian/Hamiltonian.h"
#include "Core/Noise/NoiseModel.h"
#include "Core/QuantumCircuit/QCircuit.h"
#include "Core/QuantumCircuit/QProg.h"
#include "Core/QuantumMachine/CPUQVM/CPUQVM.h"

namespace {

using namespace Kelvara3;

// Four layers of RY on every qubit followed by a CNOT chain: an entangled
// state with every outcome likely, so the parity sums visit the whole state.
QProg layered_program(std::size_t n, std::mt19937_64& rng) {
    std::uniform_real_distribution<double> angle(0.0, 3.0);
    QCircuit c;
    for (int layer = 0; layer < 4; ++layer) {
        for (std::size_t q = 0; q < n; ++q) c << QGate(GateType::RY, {q}, {angle(rng)});
        for (std::size_t q = 0; q + 1 < n; ++q) c << QGate(GateType::CNOT, {q, q + 1}, {});
    }
    return QProg(c);
}

// Terms with a random letter on every qubit, about three quarters not I.
Hamiltonian random_hamiltonian(std::size_t n, std::size_t terms, std::mt19937_64& rng) {
    std::uniform_int_distribution<int> letter(0, 3);
    std::uniform_real_distribution<double> coef(-1.0, 1.0);
    std::vector<std::tuple<std::string, std::vector<std::size_t>, std::complex<double>>> list;
    for (std::size_t t = 0; t < terms; ++t) {
        std::string letters;
        std::vector<std::size_t> qubits;
        for (std::size_t q = 0; q < n; ++q) {
            const char l = "IXYZ"[letter(rng)];
            if (l == 'I') continue;
            letters += l;
            qubits.push_back(q);
        }
        list.emplace_back(letters, qubits, coef(rng));
    }
    return Hamiltonian(list);
}

template <class T>
void BM_ExpvalHamiltonian(benchmark::State& state) {
    const auto n = static_cast<std::size_t>(state.range(0));
    const auto terms = static_cast<std::size_t>(state.range(1));
    std::mt19937_64 rng(7);
    const QProg prog = layered_program(n, rng);
    const Hamiltonian h = random_hamiltonian(n, terms, rng);
    CPUQVM<T> vm;
    for (auto _ : state) {
        benchmark::DoNotOptimize(vm.expval_hamiltonian(prog, h, 1000, NoiseModel()));
    }
    state.counters["per_term"] = benchmark::Counter(static_cast<double>(terms),
                                                    benchmark::Counter::kIsIterationInvariantRate |
                                                        benchmark::Counter::kInvert);
}

void expval_args(benchmark::internal::Benchmark* b) {
    for (const int n : {8, 12, 16})
        for (const int terms : {50, 500}) b->Args({n, terms});
    b->ArgNames({"qubits", "terms"})->Unit(benchmark::kMillisecond);
}

BENCHMARK_TEMPLATE(BM_ExpvalHamiltonian, double)->Apply(expval_args);
BENCHMARK_TEMPLATE(BM_ExpvalHamiltonian, float)->Apply(expval_args);

}  // namespace

BENCHMARK_MAIN();
