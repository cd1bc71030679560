// Whole programs on the CPU virtual machine: the time per shot of GHZ programs
// on the sampling road (one simulation, every shot drawn from it) and on the
// per-shot road (one simulation per shot), of a noisy random circuit, and the
// per-gate overhead of long hardware-efficient circuits, which dominates
// variational batches and circuit unitaries, and circuits of other shapes on
// 20 and 22 qubits, where the executor fuses gates into blocks (compare the
// groupings with KELVARA3_FUSION_GROUPING=widest or =pairs). Times are
// wall-clock: the measurement reductions of large states run on the OpenMP
// team.
// The 20-qubit per-shot run of 100000 shots takes hours; skip it with
//   --benchmark_filter=-BM_ghz/qubits:20/shots:100000/road:1
#include <benchmark/benchmark.h>

#include <cmath>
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

// Circuits of other shapes than the brick of bench_workloads, gate-only, one
// run: 0 a quantum Fourier transform after a layer of RX; 1 400 random gates
// (U3, RY, CNOT, CZ, Toffoli) on random qubits; 2 ten layers of RY, RZ and a
// CZ ladder; 3 twenty layers of U3 on every qubit and CNOTs between
// neighbours, pointing either way.
QProg shaped_circuit(int family, std::size_t n) {
    QProg prog;
    std::mt19937 rng(7);
    const auto angle = [&rng] { return 0.1 * static_cast<double>(rng() % 60); };
    switch (family) {
        case 0:
            for (std::size_t q = 0; q < n; ++q) prog << QGate(GateType::RX, {q}, {0.3 * static_cast<double>(q)});
            for (std::size_t q = n; q-- > 0;) {
                prog << QGate(GateType::H, {q}, {});
                for (std::size_t k = q; k-- > 0;) {
                    prog << QGate(GateType::CP, {k, q}, {M_PI / std::ldexp(1.0, static_cast<int>(q - k))});
                }
            }
            break;
        case 1:
            for (int g = 0; g < 400; ++g) {
                const std::size_t a = rng() % n;
                std::size_t b = rng() % n, c = rng() % n;
                while (b == a) b = rng() % n;
                while (c == a || c == b) c = rng() % n;
                switch (rng() % 5) {
                    case 0: prog << QGate(GateType::U3, {a}, {angle(), angle(), angle()}); break;
                    case 1: prog << QGate(GateType::RY, {a}, {angle()}); break;
                    case 2: prog << QGate(GateType::CNOT, {a, b}, {}); break;
                    case 3: prog << QGate(GateType::CZ, {a, b}, {}); break;
                    default: prog << QGate(GateType::TOFFOLI, {a, b, c}, {}); break;
                }
            }
            break;
        case 2:
            for (std::size_t layer = 0; layer < 10; ++layer) {
                for (std::size_t q = 0; q < n; ++q) {
                    prog << QGate(GateType::RY, {q}, {angle()}) << QGate(GateType::RZ, {q}, {angle()});
                }
                for (std::size_t q = 0; q + 1 < n; ++q) prog << QGate(GateType::CZ, {q, q + 1}, {});
            }
            break;
        default:
            for (std::size_t layer = 0; layer < 20; ++layer) {
                for (std::size_t q = 0; q < n; ++q) prog << QGate(GateType::U3, {q}, {angle(), angle(), angle()});
                for (std::size_t q = layer % 2; q + 1 < n; q += 2) {
                    if (rng() % 2 == 0) prog << QGate(GateType::CNOT, {q, q + 1}, {});
                    else prog << QGate(GateType::CNOT, {q + 1, q}, {});
                }
            }
            break;
    }
    return prog;
}

// Args: family, qubits.
template <class T>
void BM_shaped_circuit(benchmark::State& state) {
    const QProg prog = shaped_circuit(static_cast<int>(state.range(0)), static_cast<std::size_t>(state.range(1)));
    CPUQVM<T> qvm;
    for (auto _ : state) {
        qvm.run(prog, 1, NoiseModel());
        benchmark::DoNotOptimize(qvm.result());
    }
    static const char* const names[] = {"qft", "random", "cz-layers", "local-random"};
    state.SetLabel(names[state.range(0)]);
}
BENCHMARK_TEMPLATE(BM_shaped_circuit, float)
    ->ArgNames({"family", "qubits"})
    ->ArgsProduct({{0, 1, 2, 3}, {20, 22}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_TEMPLATE(BM_shaped_circuit, double)
    ->ArgNames({"family", "qubits"})
    ->ArgsProduct({{0, 1, 2, 3}, {20, 22}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
