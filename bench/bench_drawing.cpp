// Printing circuits as pictures: random circuits of RX and CNOT gates on 20
// qubits, 1000 to 100000 gates, written to a string stream with the default
// print options (parameters shown, wrapped after 120 columns). Reports the
// picture's size ("bytes") and time per gate ("per_gate", seconds).
#include <benchmark/benchmark.h>

#include <cstddef>
#include <random>
#include <sstream>

#include "Core/QuantumCircuit/QCircuit.h"
#include "Core/QuantumCircuit/QuantumGate/CreateGate.h"
#include "Visualization/CircuitPrinting.h"

namespace {

using namespace Kelvara3;

QCircuit random_circuit(std::size_t gates, std::size_t qubits) {
    std::mt19937_64 rng(1);
    std::uniform_int_distribution<std::size_t> pick(0, qubits - 1);
    std::uniform_real_distribution<double> angle(-3.0, 3.0);
    QCircuit circuit;
    for (std::size_t g = 0; g < gates; ++g) {
        const std::size_t a = pick(rng);
        if (rng() % 2 == 0) {
            circuit << create_gate("RX", {a}, {angle(rng)});
        } else {
            const std::size_t b = (a + 1 + pick(rng) % (qubits - 1)) % qubits;
            circuit << create_gate("CNOT", {a, b}, {});
        }
    }
    return circuit;
}

void print_circuit(benchmark::State& state) {
    const auto gates = static_cast<std::size_t>(state.range(0));
    const QCircuit circuit = random_circuit(gates, 20);
    std::size_t bytes = 0;
    for (auto _ : state) {
        std::ostringstream out;
        out << circuit;
        bytes = out.str().size();
        benchmark::DoNotOptimize(bytes);
    }
    state.counters["bytes"] = static_cast<double>(bytes);
    state.counters["per_gate"] = benchmark::Counter(static_cast<double>(gates),
                                                    benchmark::Counter::kIsIterationInvariantRate |
                                                        benchmark::Counter::kInvert);
}

BENCHMARK(print_circuit)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
