// The word trie that indexes terms by packed key.
#include "Core/Hamiltonian/SequenceTree.h"

#include <memory>
#include <vector>

#include <gtest/gtest.h>

namespace {

using Kelvara3::HamiltonianPauli::KeyType;
using Kelvara3::HamiltonianPauli::SequenceTree;
using Seq = std::vector<uint64_t>;

TEST(SequenceTree, StoresAndFindsSequencesIncludingTheEmptyOne) {
    SequenceTree tree;
    // The empty sequence has to be inserted like any other; a new tree does not contain it by
    // itself.
    EXPECT_FALSE(tree.find(Seq{}));
    tree.insert(Seq{}, 7);
    tree.insert(Seq{1}, 11);
    tree.insert(Seq{1, 0}, 12);                    // differs by a trailing zero word
    tree.insert(Seq{(uint64_t{1} << 40) | 1}, 13);  // differs from {1} in the high half
    const struct {
        Seq seq;
        uint64_t value;
    } cases[] = {{{}, 7}, {{1}, 11}, {{1, 0}, 12}, {{(uint64_t{1} << 40) | 1}, 13}};
    for (const auto& c : cases) {
        ASSERT_TRUE(tree.find(c.seq)) << tree.sequenceToString(c.seq);
        EXPECT_EQ(tree.get_result(), c.value) << tree.sequenceToString(c.seq);
    }
    // Zero words count as part of the sequence, and neither a lone zero word nor a longer form of
    // a stored sequence is found. Whoever wants such keys to be equal must shorten them first.
    EXPECT_FALSE(tree.find(Seq{0}));
    EXPECT_FALSE(tree.find(Seq{1, 0, 0}));
}

TEST(SequenceTree, FindOrInsertHandsOutTheSlotOfANewKey) {
    SequenceTree tree;
    KeyType key;
    // Qubit 33 lies in the second word, so the path for this key is two levels deep.
    key.insert(33, 2);
    // The answer false means the key was new and its slot is now waiting; set_data fills that
    // slot. For a stored key the answer is true and get_result already holds its value.
    EXPECT_FALSE(tree.find_or_insert_hash_key_without_val(key));
    tree.set_data(5);
    ASSERT_TRUE(tree.find(key));
    EXPECT_EQ(tree.get_result(), 5u);
    EXPECT_TRUE(tree.find_or_insert_hash_key_without_val(key));
    EXPECT_EQ(tree.get_result(), 5u);
}

TEST(SequenceTree, DeleteUnmarksAndTheSlotIsReused) {
    SequenceTree tree;
    KeyType key;
    key.insert(1, 1);
    tree.find_or_insert_hash_key_without_val(key);
    tree.set_data(4);
    tree.insert(Seq{9}, 9);

    tree.delete_hash_key_without_free_node(key);
    EXPECT_FALSE(tree.find(key));
    tree.delete_without_free_node(Seq{5, 6});  // never stored: nothing changes
    ASSERT_TRUE(tree.find(Seq{9}));
    EXPECT_EQ(tree.get_result(), 9u);

    // The deleted key counts as new again, so the call returns false and set_data stores 8 in
    // place of the old 4.
    EXPECT_FALSE(tree.find_or_insert_hash_key_without_val(key));
    tree.set_data(8);
    ASSERT_TRUE(tree.find(key));
    EXPECT_EQ(tree.get_result(), 8u);
}

TEST(SequenceTree, IsEqualAsksForSameLengthAndBothStored) {
    SequenceTree tree;
    tree.insert(Seq{1}, 1);
    tree.insert(Seq{2}, 2);
    tree.insert(Seq{1, 2}, 3);
    // The contents are not compared: {1} and {2} pass because both are stored and have the same
    // length. The result left behind belongs to the second sequence.
    EXPECT_TRUE(tree.isEqual(Seq{1}, Seq{2}));
    EXPECT_EQ(tree.get_result(), 2u);
    EXPECT_FALSE(tree.isEqual(Seq{1}, Seq{1, 2}));
    EXPECT_FALSE(tree.isEqual(Seq{1}, Seq{3}));
}

TEST(SequenceTree, CopiesAreDeepAndHoldNoPendingSlot) {
    SequenceTree tree;
    tree.insert(Seq{1, 2}, 3);
    SequenceTree copy(tree);
    // The copy first overwrites the value and then unmarks the sequence. Either change would show
    // in the original if the two shared nodes.
    copy.insert(Seq{1, 2}, 30);
    copy.delete_without_free_node(Seq{1, 2});
    ASSERT_TRUE(tree.find(Seq{1, 2}));
    EXPECT_EQ(tree.get_result(), 3u);

    SequenceTree assigned;
    // This leaves a slot waiting in nodes that the assignment replaces. set_data must therefore
    // throw afterwards, not write to the old slot.
    assigned.find_or_insert_without_data(Seq{4});
    assigned = tree;
    EXPECT_THROW(assigned.set_data(1), std::runtime_error);
    ASSERT_TRUE(assigned.find(Seq{1, 2}));
    EXPECT_EQ(assigned.get_result(), 3u);
    EXPECT_FALSE(assigned.find(Seq{4}));
    EXPECT_THROW(SequenceTree().set_data(1), std::runtime_error);
}

// One level per word: a key of a Pauli string on qubit ~4 * 10^6 is 120000 levels
// deep, which nested destructors or copies would not survive on the stack.
TEST(SequenceTree, VeryLongSequencesCopyAndDestroyWithoutRecursion) {
    const Seq long_key(120000, 7);
    auto tree = std::make_unique<SequenceTree>();
    tree->insert(long_key, 5);
    // This sequence shares its first word with the long one and then branches off, so the copy has
    // to follow siblings as well as one deep chain.
    tree->insert(Seq{7, 1}, 6);
    SequenceTree copy(*tree);
    // The original is destroyed before the copy is read, which tests the deep release and shows
    // that the copy owns its nodes.
    tree.reset();
    ASSERT_TRUE(copy.find(long_key));
    EXPECT_EQ(copy.get_result(), 5u);
    ASSERT_TRUE(copy.find(Seq{7, 1}));
    EXPECT_EQ(copy.get_result(), 6u);
    SequenceTree assigned;
    assigned = copy;
    EXPECT_TRUE(assigned.find(long_key));
}

TEST(SequenceTree, PrintsStoredSequencesAndTheirValues) {
    SequenceTree tree;
    tree.insert(Seq{1, 0}, 3);
    // printTree writes to standard output, so the text has to be captured to be compared.
    testing::internal::CaptureStdout();
    tree.printTree();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "seq(key):1,0\ndata(val):3\n");
    EXPECT_EQ(tree.sequenceToString(Seq{1, 4096}), "1,4096");
    EXPECT_EQ(tree.sequenceToString(Seq{}), "");
}

}  // namespace
