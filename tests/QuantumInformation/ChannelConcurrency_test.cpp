// Channels read from several threads at once: the same constant channels
// converted and evolved by every thread, with the first Pauli-basis change of
// each qubit count (which builds its index order) happening among them, and
// shared superoperators keeping their rows while every thread evolves them. Kept
// in its own executable so that it can run under ThreadSanitizer (see
// tests/QuantumInformation/CMakeLists.txt).
#include <gtest/gtest.h>

#include <random>
#include <thread>
#include <vector>

#include <Eigen/Core>

#include "QuantumInformation/Chi.h"
#include "QuantumInformation/Kraus.h"
#include "QuantumInformation/PTM.h"
#include "QuantumInformation/SuperOp.h"
#include "support/ChannelReference.h"

namespace {

using namespace Kelvara3::QuantumInformation;
namespace ref = channel_reference;
using Eigen::MatrixXcd;

constexpr std::size_t kMaxQubits = 3;
constexpr int kThreads = 8;

struct Results {
    std::vector<MatrixXcd> ptm, chi, evolved, superop_evolved;
};

Results work(const std::vector<Kraus>& channels, const std::vector<SuperOp>& superops,
             const std::vector<DensityMatrix>& states) {
    Results r;
    for (std::size_t n = 0; n < channels.size(); ++n) {
        const PTM ptm(channels[n]);
        r.ptm.push_back(ptm.to_eigen());
        r.chi.push_back(Chi(ptm).to_eigen());
        r.evolved.push_back(ptm.evolve(states[n]).to_eigen());
        for (int round = 0; round < 3; ++round) r.superop_evolved.push_back(superops[n].evolve(states[n]).to_eigen());
    }
    return r;
}

TEST(ChannelConcurrency, SharedChannelsGiveTheSameResultsOnEveryThread) {
    // Eigen's own OpenMP team stays out: its runtime is not instrumented.
    Eigen::setNbThreads(1);
    std::mt19937_64 rng(1);
    std::vector<Kraus> channels;
    std::vector<DensityMatrix> states;
    for (std::size_t n = 1; n <= kMaxQubits; ++n) {
        channels.emplace_back(ref::random_cptp(Eigen::Index{1} << n, 2, rng));
        states.emplace_back(ref::random_density(Eigen::Index{1} << n, rng));
    }
    std::vector<SuperOp> superops;
    for (const auto& channel : channels) superops.emplace_back(channel);
    std::vector<Results> results(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] { results[static_cast<std::size_t>(t)] = work(channels, superops, states); });
    }
    for (auto& th : threads) th.join();

    const Results alone = work(channels, superops, states);
    for (const auto& r : results) {
        for (std::size_t n = 0; n < kMaxQubits; ++n) {
            EXPECT_EQ(r.ptm[n], alone.ptm[n]);
            EXPECT_EQ(r.chi[n], alone.chi[n]);
            EXPECT_EQ(r.evolved[n], alone.evolved[n]);
        }
        for (std::size_t k = 0; k < r.superop_evolved.size(); ++k) {
            EXPECT_LT(ref::max_diff(r.superop_evolved[k], alone.superop_evolved[k]), 1e-14);
        }
    }
    EXPECT_LT(ref::max_diff(alone.evolved[0], ref::apply(ref::Ops{channels[0].left()[0].to_eigen(),
                                                                    channels[0].left()[1].to_eigen()},
                                                         states[0].to_eigen())),
              1e-12);
}

}  // namespace
