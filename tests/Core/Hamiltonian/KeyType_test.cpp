// Packed Pauli strings: word layout, growth and decoding.
#include "Core/Hamiltonian/KeyType.h"

#include <gtest/gtest.h>

namespace {

using Kelvara3::HamiltonianPauli::KeyType;

TEST(KeyType, InsertGrowsToCoverThePosition) {
    KeyType key;
    EXPECT_EQ(key.word_count(), 0u);
    key.insert(40, 1);
    // Each position takes two bits, so a 64-bit word holds 32 of them. Position 40 is slot 8 of
    // word 1, which starts at bit 16.
    EXPECT_EQ(key.words(), (std::vector<uint64_t>{0, uint64_t{1} << 16}));
    EXPECT_EQ(key.word_count(), 2u);
    EXPECT_EQ(key.max_pos(), 40u);

    // An I still extends the key.
    KeyType identity;
    identity.insert(70, 0);
    EXPECT_EQ(identity.words(), (std::vector<uint64_t>{0, 0, 0}));
    // All three words are zero, so 70 cannot be read back from them; the key has to remember its
    // largest position separately.
    EXPECT_EQ(identity.max_pos(), 70u);
}

TEST(KeyType, InsertOverwritesOnlyItsOwnTwoBits) {
    KeyType key;
    key.insert(3, 2);
    // Insert must clear the old two bits before writing. Merely or-ing the new code in would leave
    // 2 here, and would leave 3 at position 31 below.
    key.insert(3, 0);
    EXPECT_EQ(key.words(), std::vector<uint64_t>{0});

    key.insert(31, 3);  // top two bits of word 0
    key.insert(30, 1);
    key.insert(31, 2);
    EXPECT_EQ(key.words(), std::vector<uint64_t>{(uint64_t{2} << 62) | (uint64_t{1} << 60)});
}

TEST(KeyType, TrailingZeroWordMakesKeysDifferentButNotTheirSignificantWords) {
    KeyType short_key, long_key;
    short_key.insert(0, 1);
    long_key.insert(0, 1);
    long_key.insert(40, 0);
    EXPECT_FALSE(short_key.is_equal_with(long_key));
    EXPECT_FALSE(long_key.is_equal_with(short_key));
    // The words are {1} and {1, 0}; dropping trailing zero words makes both {1}.
    EXPECT_EQ(short_key.significant_words(), long_key.significant_words());
    EXPECT_TRUE(KeyType().significant_words().empty());
}

TEST(KeyType, DecodesOnePositionPerQubitUpToTheLargest) {
    EXPECT_TRUE(KeyType().to_pauli_strs().empty());

    KeyType key;
    key.insert(0, 1);
    key.insert(2, 3);
    EXPECT_EQ(key.to_pauli_strs(), (std::vector<std::string>{"1", "0", "3"}));

    KeyType wide;
    wide.insert(40, 2);
    const auto codes = wide.to_pauli_strs();
    // The length follows the largest position, not the storage: 41 entries, although two words
    // have room for 64.
    ASSERT_EQ(codes.size(), 41u);
    EXPECT_EQ(codes[40], "2");
    EXPECT_EQ(codes[39], "0");
}

}  // namespace
