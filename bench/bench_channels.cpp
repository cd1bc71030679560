// Quantum channels: every one of the twenty conversions between the Kraus,
// Choi, SuperOp, Chi and PTM representations, and the evolution of a density
// matrix through each representation, on 1 to 4 qubits.
//
// The channel of n qubits has four Kraus operators K_k = G_k (G-dagger G)^-1/2,
// G the 4 2^n x 2^n matrix drawn from a splitmix64 stream; the density matrix
// is H H-dagger / tr, H from the same stream. bench/peers/channel_peers.py
// builds the very same inputs in Qiskit; the counters `norm2` (the squared
// Frobenius norm of the superoperator) and `rho00` (element (0, 0) of the
// evolved state) let the two sides be compared.
#include <benchmark/benchmark.h>

#include <complex>
#include <cstdint>
#include <vector>

#include <Eigen/Dense>

#include "QuantumInformation/Chi.h"
#include "QuantumInformation/Choi.h"
#include "QuantumInformation/DensityMatrix.h"
#include "QuantumInformation/Kraus.h"
#include "QuantumInformation/PTM.h"
#include "QuantumInformation/SuperOp.h"
#include "SplitMix.h"

namespace {

using namespace Kelvara3::QuantumInformation;
using Eigen::MatrixXcd;
using cd = std::complex<double>;

constexpr int kRank = 4;

// rows x cols, row by row, real part then imaginary part of each entry.
MatrixXcd draw(SplitMix& rng, Eigen::Index rows, Eigen::Index cols) {
    MatrixXcd m(rows, cols);
    for (Eigen::Index r = 0; r < rows; ++r) {
        for (Eigen::Index c = 0; c < cols; ++c) {
            const double re = rng.uniform();
            m(r, c) = cd(re, rng.uniform());
        }
    }
    return m;
}

Kraus channel(std::size_t n) {
    const Eigen::Index d = Eigen::Index{1} << n;
    SplitMix rng{1000 + n};
    const MatrixXcd g = draw(rng, kRank * d, d);
    const Eigen::SelfAdjointEigenSolver<MatrixXcd> gram(g.adjoint() * g);
    const MatrixXcd inverse_root = gram.operatorInverseSqrt();
    std::vector<MatrixXcd> ops;
    for (Eigen::Index k = 0; k < kRank; ++k) ops.push_back(g.middleRows(k * d, d) * inverse_root);
    return Kraus(ops);
}

DensityMatrix state(std::size_t n) {
    const Eigen::Index d = Eigen::Index{1} << n;
    SplitMix rng{2000 + n};
    const MatrixXcd h = draw(rng, d, d);
    const MatrixXcd rho = h * h.adjoint();
    return DensityMatrix(MatrixXcd(rho / rho.trace()));
}

template <class From>
From source(std::size_t n) {
    return From(static_cast<const QuantumChannel&>(channel(n)));
}

template <class From, class To>
void BM_convert(benchmark::State& st) {
    const auto n = static_cast<std::size_t>(st.range(0));
    const From from = source<From>(n);
    for (auto _ : st) {
        const To to(from);
        benchmark::DoNotOptimize(&to);
    }
    st.counters["norm2"] = SuperOp(from).to_eigen().squaredNorm();
}

template <class C>
void BM_evolve(benchmark::State& st) {
    const auto n = static_cast<std::size_t>(st.range(0));
    const C c = source<C>(n);
    const DensityMatrix rho = state(n);
    for (auto _ : st) {
        const DensityMatrix out = c.evolve(rho);
        benchmark::DoNotOptimize(&out);
    }
    st.counters["rho00"] = c.evolve(rho).at(0, 0).real();
}

// A superoperator's first evolution of a Hermitian state after its entries
// changed: the product in full and the check of whether the channel maps
// Hermitian matrices to Hermitian ones, which BM_evolve pays once (and a
// superoperator fresh from one Kraus list, as here, not at all). Rewriting
// an entry with its own value gives the entries a new revision at every
// iteration.
void BM_evolve_first_superop(benchmark::State& st) {
    const auto n = static_cast<std::size_t>(st.range(0));
    SuperOp c = source<SuperOp>(n);
    const DensityMatrix rho = state(n);
    for (auto _ : st) {
        c.set(0, 0, c.at(0, 0));
        const DensityMatrix out = c.evolve(rho);
        benchmark::DoNotOptimize(&out);
    }
    st.counters["rho00"] = c.evolve(rho).at(0, 0).real();
}
BENCHMARK(BM_evolve_first_superop)->DenseRange(3, 4)->Unit(benchmark::kMicrosecond);

#define CONVERT(FROM, TO) BENCHMARK_TEMPLATE(BM_convert, FROM, TO)->DenseRange(1, 4)->Unit(benchmark::kMicrosecond)

CONVERT(Kraus, Choi);
CONVERT(Kraus, SuperOp);
CONVERT(Kraus, Chi);
CONVERT(Kraus, PTM);
CONVERT(Choi, Kraus);
CONVERT(Choi, SuperOp);
CONVERT(Choi, Chi);
CONVERT(Choi, PTM);
CONVERT(SuperOp, Kraus);
CONVERT(SuperOp, Choi);
CONVERT(SuperOp, Chi);
CONVERT(SuperOp, PTM);
CONVERT(Chi, Kraus);
CONVERT(Chi, Choi);
CONVERT(Chi, SuperOp);
CONVERT(Chi, PTM);
CONVERT(PTM, Kraus);
CONVERT(PTM, Choi);
CONVERT(PTM, SuperOp);
CONVERT(PTM, Chi);

#define EVOLVE(C) BENCHMARK_TEMPLATE(BM_evolve, C)->DenseRange(1, 4)->Unit(benchmark::kMicrosecond)

EVOLVE(Kraus);
EVOLVE(Choi);
EVOLVE(SuperOp);
EVOLVE(Chi);
EVOLVE(PTM);

}  // namespace

BENCHMARK_MAIN();
