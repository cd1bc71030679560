// Quantum-information benchmarks: products of the library's matrix beside a
// plain Eigen product, the unitary of random circuits, the evolution of
// state vectors and density matrices by such circuits, and the norms and
// normalisation of state vectors. The random circuits come from the same
// tiny generator as bench/peers/qi_peers.py, so a peer toolkit measures the
// very same gates; the trace of the 10-qubit unitary is reported to check it.
//
// Peak memory is the process's maximum resident set, so run one size per
// process to read it: --benchmark_filter='circuit_unitary/14$'.
#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <cmath>
#include <complex>
#include <cstdint>
#include <random>

#include "Core/QuantumCircuit/QCircuit.h"
#include "Core/QuantumCircuit/QuantumGate/QGate.h"
#include "QuantumInformation/DensityMatrix.h"
#include "QuantumInformation/MatrixInterface.h"
#include "QuantumInformation/StateVector.h"
#include "QuantumInformation/Unitary.h"
#include "SplitMix.h"

namespace {

using namespace Kelvara3;
using namespace Kelvara3::QuantumInformation;

// H X Y Z S T RX RY RZ on one qubit, CNOT CZ SWAP on two distinct qubits.
QCircuit random_circuit(std::size_t n, std::size_t gates, std::uint64_t seed) {
    const GateType kinds[] = {GateType::H,  GateType::X,  GateType::Y,  GateType::Z,    GateType::S,  GateType::T,
                              GateType::RX, GateType::RY, GateType::RZ, GateType::CNOT, GateType::CZ, GateType::SWAP};
    SplitMix rng{seed};
    QCircuit c;
    for (std::size_t i = 0; i < gates; ++i) {
        const std::size_t k = rng.next() % 12;
        const std::size_t q0 = rng.next() % n;
        if (k >= 9) {
            const std::size_t q1 = (q0 + 1 + rng.next() % (n - 1)) % n;
            c << QGate(kinds[k], {q0, q1}, {});
        } else if (k >= 6) {
            c << QGate(kinds[k], {q0}, {rng.angle()});
        } else {
            c << QGate(kinds[k], {q0}, {});
        }
    }
    return c;
}

double peak_rss_mib() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024.0;  // KiB on Linux
}

Eigen::MatrixXcd random_dense(Eigen::Index n) {
    std::mt19937_64 rng(1);
    std::normal_distribution<double> g;
    Eigen::MatrixXcd m(n, n);
    for (Eigen::Index i = 0; i < m.size(); ++i) m(i) = {g(rng), g(rng)};
    return m;
}

void BM_matrix_product(benchmark::State& state) {
    const auto n = static_cast<Eigen::Index>(state.range(0));
    const Matrix<std::complex<double>> a(random_dense(n));
    const Matrix<std::complex<double>> b(random_dense(n));
    for (auto _ : state) benchmark::DoNotOptimize(a.matrix_multply_on_left(b));
}
BENCHMARK(BM_matrix_product)->Arg(256)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same product in plain Eigen, the floor the matrix type can reach.
void BM_eigen_product(benchmark::State& state) {
    const auto n = static_cast<Eigen::Index>(state.range(0));
    const Eigen::MatrixXcd a = random_dense(n);
    const Eigen::MatrixXcd b = random_dense(n);
    for (auto _ : state) {
        Eigen::MatrixXcd c = a * b;
        benchmark::DoNotOptimize(c.data());
    }
}
BENCHMARK(BM_eigen_product)->Arg(256)->Unit(benchmark::kMillisecond)->UseRealTime();

// 200 random gates on n qubits.
void BM_circuit_unitary(benchmark::State& state) {
    const auto n = static_cast<std::size_t>(state.range(0));
    const QCircuit circuit = random_circuit(n, 200, 7);
    std::complex<double> trace;
    for (auto _ : state) {
        const Unitary u(circuit);
        trace = u.dense_view()->trace();  // no copy of the matrix
    }
    const double dense_mib = std::ldexp(16.0, static_cast<int>(2 * n)) / (1 << 20);
    state.counters["trace_re"] = trace.real();
    state.counters["trace_im"] = trace.imag();
    state.counters["dense_MiB"] = dense_mib;
    state.counters["peak_rss_MiB"] = peak_rss_mib();
    state.counters["peak_over_dense"] = peak_rss_mib() / dense_mib;
}
BENCHMARK(BM_circuit_unitary)->Arg(10)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_circuit_unitary)->Arg(12)->Arg(13)->Arg(14)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// |0...0><0...0| evolved by 200 random gates, gate by gate on both sides.
void BM_density_evolve(benchmark::State& state) {
    const auto n = static_cast<std::size_t>(state.range(0));
    const QCircuit circuit = random_circuit(n, 200, 7);
    const DensityMatrix rho(n);
    for (auto _ : state) benchmark::DoNotOptimize(rho.evolve(circuit));
}
BENCHMARK(BM_density_evolve)->Arg(8)->Arg(10)->Unit(benchmark::kMillisecond)->UseRealTime();

// |0...0> evolved by 200 random gates, gate by gate on the state's amplitudes
// (update_by_evolve, so that the time holds no copy of the state).
void BM_state_evolve(benchmark::State& state) {
    const auto n = static_cast<std::size_t>(state.range(0));
    const QCircuit circuit = random_circuit(n, 200, 7);
    StateVector psi(n);
    psi.update_by_evolve(QCircuit());  // dense storage before the first timed run
    for (auto _ : state) psi.update_by_evolve(circuit);
    state.counters["amp0_re"] = psi.at(0).real();
}
BENCHMARK(BM_state_evolve)->Arg(12)->Arg(16)->Arg(20)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same evolution into a new state (evolve, as Python calls it): the
// evolved amplitudes are copied into the new state's storage.
void BM_state_evolve_new(benchmark::State& state) {
    const auto n = static_cast<std::size_t>(state.range(0));
    const QCircuit circuit = random_circuit(n, 200, 7);
    const StateVector psi(n);
    for (auto _ : state) {
        const StateVector out = psi.evolve(circuit);
        benchmark::DoNotOptimize(&out);
    }
}
BENCHMARK(BM_state_evolve_new)->Arg(16)->Arg(20)->Unit(benchmark::kMillisecond)->UseRealTime();

// The list form on the descending list: the same matrix by gate algebra.
void BM_list_unitary(benchmark::State& state) {
    const auto n = static_cast<std::size_t>(state.range(0));
    const QCircuit circuit = random_circuit(n, 200, 7);
    std::vector<std::size_t> list(n);
    for (std::size_t p = 0; p < n; ++p) list[p] = n - 1 - p;
    for (auto _ : state) benchmark::DoNotOptimize(Unitary(list, circuit));
}
BENCHMARK(BM_list_unitary)->Arg(10)->Unit(benchmark::kMillisecond)->UseRealTime();

Eigen::VectorXcd random_amplitudes(std::size_t n) {
    std::mt19937_64 rng(3);
    std::normal_distribution<double> g;
    Eigen::VectorXcd v(static_cast<Eigen::Index>(std::size_t{1} << n));
    for (Eigen::Index i = 0; i < v.size(); ++i) v(i) = {g(rng), g(rng)};
    return v;
}

// A state made from n qubits' worth of amplitudes: the copy, the norm and
// the division.
void BM_state_from_data(benchmark::State& state) {
    const Eigen::VectorXcd data = random_amplitudes(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) {
        const StateVector psi(data);
        benchmark::DoNotOptimize(&psi);
    }
}
BENCHMARK(BM_state_from_data)->Arg(10)->Arg(16)->Arg(20)->Unit(benchmark::kMicrosecond)->UseRealTime();

// The norm and the division of a state in place.
void BM_state_normalize(benchmark::State& state) {
    StateVector psi(random_amplitudes(static_cast<std::size_t>(state.range(0))));
    for (auto _ : state) benchmark::DoNotOptimize(&psi.update_by_normalize());
}
BENCHMARK(BM_state_normalize)->Arg(10)->Arg(16)->Arg(20)->Unit(benchmark::kMicrosecond)->UseRealTime();

// The norm of a state, its amplitudes times 2^power: 0 the usual sum,
// -600 one whose squares underflow and are summed again scaled.
void BM_state_norm(benchmark::State& state) {
    StateVector psi(random_amplitudes(static_cast<std::size_t>(state.range(0))));
    psi.update_by_scalar_multply(std::ldexp(1.0, static_cast<int>(state.range(1))));
    for (auto _ : state) benchmark::DoNotOptimize(psi.L2());
}
BENCHMARK(BM_state_norm)
    ->ArgsProduct({{10, 16, 20}, {0, -600}})
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
