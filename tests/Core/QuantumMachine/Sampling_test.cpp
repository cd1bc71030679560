// Sampling of end-of-program measurements on states that span many of the
// fixed slices the walk skips through.
#include "Core/QuantumMachine/Sampling.h"

#include <gtest/gtest.h>
#include <omp.h>

#include <cmath>
#include <complex>
#include <map>
#include <random>
#include <vector>

namespace {

using namespace Kelvara3;
using Amps = std::vector<std::complex<double>>;

std::map<std::uint64_t, std::size_t> as_map(const SampledOutcomes& s) {
    std::map<std::uint64_t, std::size_t> m;
    for (const auto& e : s.counts) m[e.first] += e.second;
    return m;
}

// Outcomes a few slices apart, one at each end of the state, and a run of
// equal probabilities across a slice border; everything else zero.
Amps sparse_state(std::size_t n, std::map<std::uint64_t, double>& probs) {
    const std::uint64_t size = std::uint64_t{1} << n;
    probs = {{0, 0.3}, {size - 1, 0.2}, {9000, 0.1}, {20000, 0.15}};
    for (std::uint64_t x = 8190; x < 8198; ++x) probs[x] = 0.25 / 8;
    Amps psi(size, 0.0);
    for (const auto& e : probs) psi[e.first] = std::polar(std::sqrt(e.second), 0.3 * static_cast<double>(e.first % 7));
    return psi;
}

TEST(Sampling, FewOutcomesFarApartFollowTheirProbabilities) {
    std::map<std::uint64_t, double> probs;
    const Amps psi = sparse_state(15, probs);
    std::vector<std::size_t> qubits(15);
    for (std::size_t q = 0; q < 15; ++q) qubits[q] = q;
    std::mt19937_64 engine(77);
    const std::size_t shots = 200000;
    const auto counts = as_map(sample_outcomes(psi, qubits, shots, engine));
    std::size_t total = 0;
    for (const auto& e : counts) {
        ASSERT_EQ(probs.count(e.first), 1u) << "outcome " << e.first << " has probability 0";
        total += e.second;
    }
    EXPECT_EQ(total, shots);
    for (const auto& e : probs) {
        const double p = e.second;
        const double sigma = std::sqrt(p * (1 - p) / static_cast<double>(shots));
        const auto it = counts.find(e.first);
        const double seen = it == counts.end() ? 0.0 : static_cast<double>(it->second) / static_cast<double>(shots);
        EXPECT_NEAR(seen, p, 5 * sigma) << "outcome " << e.first;
    }
}

TEST(Sampling, SameDrawsOnEveryThreadCount) {
    // A dense random state and a sparse one, all qubits and a marginal: the
    // same seed gives the same counts however many threads sum the slices.
    std::mt19937_64 rng(5);
    std::normal_distribution<double> g;
    Amps dense(std::size_t{1} << 16);
    double norm = 0.0;
    for (auto& a : dense) {
        a = {g(rng), g(rng)};
        norm += std::norm(a);
    }
    for (auto& a : dense) a /= std::sqrt(norm);
    std::map<std::uint64_t, double> probs;
    const Amps sparse = sparse_state(16, probs);
    std::vector<std::size_t> all(16);
    for (std::size_t q = 0; q < 16; ++q) all[q] = q;
    const std::vector<std::vector<std::size_t>> subsets = {all, {3, 15, 0}};
    const int saved = omp_get_max_threads();
    for (const Amps* psi : std::vector<const Amps*>{&dense, &sparse}) {
        for (const auto& qubits : subsets) {
            std::vector<std::map<std::uint64_t, std::size_t>> runs;
            std::vector<std::uint64_t> one_shot;
            for (const int threads : {1, 3, 8}) {
                omp_set_num_threads(threads);
                std::mt19937_64 engine(11);
                const SampledOutcomes s = sample_outcomes(*psi, qubits, 50000, engine);
                runs.push_back(as_map(s));
                one_shot.push_back(s.one_shot);
            }
            for (std::size_t i = 1; i < runs.size(); ++i) {
                EXPECT_EQ(runs[i], runs[0]);
                EXPECT_EQ(one_shot[i], one_shot[0]);
            }
        }
    }
    omp_set_num_threads(saved);
}

}  // namespace
