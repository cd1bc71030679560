// The team a pass from main memory runs on: the sizes the knee is measured
// with, the fewest threads within the tolerance of the fastest, and passes
// that stay in the cache or have no team to shrink.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <vector>

#include "Core/QuantumMachine/CPUQVM/TeamMemory.h"

namespace {

using Kelvara3::kKneeSizes;

std::vector<std::size_t> sizes_of(std::size_t team) {
    std::size_t sizes[kKneeSizes];
    const int count = Kelvara3::knee_sizes(team, sizes);
    return std::vector<std::size_t>(sizes, sizes + count);
}

TEST(TeamMemory, KneeIsMeasuredWithTheTeamItsHalfAndItsQuarter) {
    EXPECT_EQ(sizes_of(8), (std::vector<std::size_t>{8, 4, 2}));
    EXPECT_EQ(sizes_of(6), (std::vector<std::size_t>{6, 3, 1}));
    EXPECT_EQ(sizes_of(3), (std::vector<std::size_t>{3, 1}));
    EXPECT_EQ(sizes_of(2), (std::vector<std::size_t>{2, 1}));
    EXPECT_EQ(sizes_of(1), (std::vector<std::size_t>{1}));
}

TEST(TeamMemory, KneeIsTheFewestThreadsNearTheFastest) {
    struct Case {
        const char* name;
        std::int64_t ns[3];  // teams of 8, 4 and 2
        std::size_t knee;
    };
    const std::size_t sizes[3] = {8, 4, 2};
    const Case cases[] = {
        // A memory that half the cores saturate: 8 threads no faster than 4.
        {"saturated at four", {43, 44, 65}, 4},
        {"eight slower than four", {39, 29, 50}, 4},
        {"every thread adds bandwidth", {20, 30, 50}, 8},
        {"two as fast as eight", {40, 41, 42}, 2},
        {"just past the tolerance", {100, 106, 200}, 8},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Kelvara3::knee_team(sizes, c.ns, 3), c.knee) << c.name;
    }
}

TEST(TeamMemory, PassesInTheCacheOrWithoutATeamKeepTheirTeam) {
    std::vector<std::uint64_t> words(1024, 7);
    const std::uint64_t bytes = words.size() * sizeof(std::uint64_t);
    EXPECT_EQ(Kelvara3::memory_team(8, words.data(), bytes), 8u);
    EXPECT_EQ(Kelvara3::memory_team(1, words.data(), Kelvara3::memory_bound_bytes()), 1u);
    EXPECT_GE(Kelvara3::memory_bound_bytes(), std::uint64_t{64} << 20);
}

}  // namespace
