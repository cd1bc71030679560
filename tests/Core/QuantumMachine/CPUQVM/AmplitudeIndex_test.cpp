// Zero-bit insertion and member indices of amplitude groups, checked against
// 128-bit integer arithmetic so that positions up to 62 are covered.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

#include "Core/QuantumMachine/CPUQVM/QStateCPU.h"

namespace {

using Kelvara3::QStateCPU;
__extension__ typedef unsigned __int128 u128;
using qlist = std::vector<std::size_t>;

// Insertion by arithmetic: the bits below p stay, the rest is doubled.
u128 insert_ref(u128 v, std::size_t p) {
    const u128 low = v % (u128{1} << p);
    return (v - low) * 2 + low;
}

u128 insert_all_ref(u128 v, qlist positions) {
    std::sort(positions.begin(), positions.end());
    for (std::size_t p : positions) v = insert_ref(v, p);
    return v;
}

// A counter small enough that the result still fits below 2^63.
long random_counter(std::mt19937_64& rng, std::size_t inserted) {
    return static_cast<long>(rng() >> (1 + inserted));
}

TEST(AmplitudeIndex, EveryOverloadMatchesBigIntegerReference) {
    QStateCPU<double> s;
    std::mt19937_64 rng(42);
    for (int trial = 0; trial < 2000; ++trial) {
        const std::size_t m = 1 + static_cast<std::size_t>(trial % 5);
        qlist pos(63);
        for (std::size_t q = 0; q < 63; ++q) pos[q] = q;
        std::shuffle(pos.begin(), pos.end(), rng);
        pos.resize(m);
        if (trial % 7 == 0) pos[0] = 62;  // make sure the top position shows up
        if (std::count(pos.begin(), pos.end(), 62) > 1) continue;
        qlist sorted = pos;
        std::sort(sorted.begin(), sorted.end());
        const long i = random_counter(rng, m);
        const auto expected = static_cast<long>(insert_all_ref(static_cast<u128>(i), pos));

        qlist list = pos;
        EXPECT_EQ(s._insert(i, list), expected);
        EXPECT_EQ(list, sorted);
        EXPECT_EQ(s._insert(sorted, static_cast<int>(m), i), expected);
        switch (m) {
            case 1: EXPECT_EQ(s._insert(i, pos[0]), expected); break;
            case 2:
                EXPECT_EQ(s._insert(i, pos[0], pos[1]), expected);
                EXPECT_EQ(s._insert(i, pos[1], pos[0]), expected);
                break;
            case 3: EXPECT_EQ(s._insert(i, sorted[0], sorted[1], sorted[2]), expected); break;
            case 4:
                EXPECT_EQ(s._insert(i, sorted[0], sorted[1], sorted[2], sorted[3]), expected);
                break;
            default:
                EXPECT_EQ(s._insert(i, sorted[0], sorted[1], sorted[2], sorted[3], sorted[4]),
                          expected);
        }
    }
}

TEST(AmplitudeIndex, BoundaryValues) {
    QStateCPU<float> s;
    for (std::size_t q : {0u, 5u, 31u, 32u, 62u}) {
        const long below = (1L << q) - 1;
        EXPECT_EQ(s._insert(below, q), below) << q;
        EXPECT_EQ(s._insert(1L << q, q), 1L << (q + 1)) << q;
    }
    EXPECT_EQ(s._insert(5, 3, 1), s._insert(5, 1, 3));
    qlist list = {4, 0, 2};
    EXPECT_EQ(s._insert(7, list), s._insert(7, 0, 2, 4));
    EXPECT_EQ(list, (qlist{0, 2, 4}));
    EXPECT_EQ(s._insert(qlist{3, 5}, 0, 1234), 1234);
    // Worked example: one target on qubit 1 turns 0..7 into 0,1,4,5,8,9,12,13.
    const long bases[] = {0, 1, 4, 5, 8, 9, 12, 13};
    for (long i = 0; i < 8; ++i) EXPECT_EQ(s._insert(i, 1), bases[i]);
}

TEST(AmplitudeIndex, LoadIndexListsGroupMembers) {
    QStateCPU<double> s;
    std::vector<long> out(8, -1);
    s.load_index(5, 2, out.data(), 4, {1, 3});
    EXPECT_EQ(std::vector<long>(out.begin(), out.begin() + 4), (std::vector<long>{5, 7, 13, 15}));
    s.load_index(0, 3, out.data(), 8, {0, 2, 4});
    EXPECT_EQ(out, (std::vector<long>{0, 1, 4, 5, 16, 17, 20, 21}));
    std::vector<long> one = {-1, -7};
    s.load_index(9, 0, one.data(), 1, {});
    EXPECT_EQ(one, (std::vector<long>{9, -7}));
    // Members at high positions keep their full 64-bit value.
    std::vector<long> high(4);
    s.load_index(1, 2, high.data(), 4, {40, 61});
    EXPECT_EQ(high[3], 1 + (1L << 40) + (1L << 61));
    // A count longer than the position list is refused instead of read past.
    EXPECT_THROW(s.load_index(0, 3, out.data(), 8, {0, 1}), std::runtime_error);
}

}  // namespace
