// A trie over sequences of 64-bit words mapping each stored sequence to one
// 64-bit value; a Pauli operator indexes its terms by packed key through it.
// Each level consumes one whole word. Nodes are never freed while the tree
// lives: deleting a sequence only clears the mark on its end node.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "Core/Hamiltonian/KeyType.h"

namespace Kelvara3 {
namespace HamiltonianPauli {

struct SequenceTreeNode {
    std::unordered_map<uint64_t, std::unique_ptr<SequenceTreeNode>> m_children;
    uint64_t m_data = 0;  // meaningful only while m_has_data is true
    bool m_has_data = false;

    SequenceTreeNode() = default;
    // Copy and destruction walk the subtree with a work list, not by
    // recursion: a key has one level per word, and a Pauli string on a very
    // high qubit would otherwise exhaust the stack.
    SequenceTreeNode(const SequenceTreeNode& other);
    SequenceTreeNode& operator=(const SequenceTreeNode& other);
    ~SequenceTreeNode();
};

class SequenceTree {
public:
    SequenceTree();
    SequenceTree(const SequenceTree& other);
    SequenceTree& operator=(const SequenceTree& other);

    void insert(const std::vector<uint64_t>& seq, uint64_t value);
    void insertSequence(SequenceTreeNode* node, const std::vector<uint64_t>& seq,
                        std::size_t depth, uint64_t value);
    // Creates the path, marks the end node and makes its data slot the one
    // that set_data writes; the stored value is left as it was.
    void insert_without_data(SequenceTreeNode* node, const std::vector<uint64_t>& seq,
                             std::size_t depth);

    bool findSequence(SequenceTreeNode* node, const std::vector<uint64_t>& seq,
                      std::size_t depth);
    // On success get_result() holds the stored value.
    bool find(const std::vector<uint64_t>& seq);
    bool find(const KeyType& key);
    // Same length and both stored; the values are not compared.
    bool isEqual(const std::vector<uint64_t>& a, const std::vector<uint64_t>& b);

    // True when seq was stored (get_result() then holds its value); otherwise
    // seq is marked and set_data must give its value before any other
    // insertion into this tree.
    bool find_or_insert_without_data(SequenceTreeNode* node, const std::vector<uint64_t>& seq,
                                     std::size_t depth);
    bool find_or_insert_without_data(const std::vector<uint64_t>& seq);
    bool find_or_insert_hash_key_without_val(const KeyType& key);
    void set_data(uint64_t value);
    uint64_t get_result() const { return m_result; }

    void delete_without_free_node(SequenceTreeNode* node, const std::vector<uint64_t>& seq,
                                  std::size_t depth);
    void delete_without_free_node(const std::vector<uint64_t>& seq);
    void delete_hash_key_without_free_node(const KeyType& key);

    // Writes every stored sequence and its value to the standard output.
    void printTree() const;
    void printTree(const SequenceTreeNode* node, std::vector<uint64_t>& path,
                   std::size_t depth) const;
    std::string sequenceToString(const std::vector<uint64_t>& seq) const;

private:
    std::unique_ptr<SequenceTreeNode> m_root;
    uint64_t* m_pending_data = nullptr;  // not owning; slot of the last new sequence
    uint64_t m_result = 0;               // value of the last successful lookup
};

}  // namespace HamiltonianPauli
}  // namespace Kelvara3
