// Word trie used as the index from packed Pauli strings to term ids.
#include "Core/Hamiltonian/SequenceTree.h"

#include <iostream>
#include <stdexcept>
#include <utility>

namespace Kelvara3 {
namespace HamiltonianPauli {

// Stores a key as a path of 64-bit words from the root, with the value on the node where the path
// ends, so one key may be a prefix of another. An insertion without data marks the end node and
// leaves m_pending_data pointing at its value, which set_data() fills in before another such
// insertion moves the pointer. A lookup that hits leaves its value in m_result. Deletion only
// clears the mark, so nodes keep their addresses until the tree is assigned to or destroyed.
// Copying and destroying nodes use a work list, so long keys do not deepen the call stack.
SequenceTreeNode::SequenceTreeNode(const SequenceTreeNode& other)
    : m_data(other.m_data), m_has_data(other.m_has_data) {
    std::vector<std::pair<const SequenceTreeNode*, SequenceTreeNode*>> pending{{&other, this}};
    while (!pending.empty()) {
        const auto [from, to] = pending.back();
        pending.pop_back();
        for (const auto& child : from->m_children) {
            auto copy = std::make_unique<SequenceTreeNode>();
            copy->m_data = child.second->m_data;
            copy->m_has_data = child.second->m_has_data;
            // The raw pointers are taken before the next line moves copy into the map, after which
            // copy.get() would be null. They stay valid because the nodes live on the heap and
            // only their owning links move.
            pending.emplace_back(child.second.get(), copy.get());
            to->m_children.emplace(child.first, std::move(copy));
        }
    }
}

namespace {

// Moves the children of a node onto the work list, leaving empty links.
void take_children(SequenceTreeNode& node, std::vector<std::unique_ptr<SequenceTreeNode>>& list) {
    // The keys stay behind with null links, a state fit only for a node about to be destroyed: the
    // lookups follow links without a null test.
    for (auto& child : node.m_children)
        if (child.second) list.push_back(std::move(child.second));
}

}  // namespace

SequenceTreeNode::~SequenceTreeNode() {
    std::vector<std::unique_ptr<SequenceTreeNode>> pending;
    take_children(*this, pending);
    while (!pending.empty()) {
        std::unique_ptr<SequenceTreeNode> node = std::move(pending.back());
        pending.pop_back();
        take_children(*node, pending);
        // node goes here holding only empty links, so its destructor stays shallow.
    }
}

SequenceTreeNode& SequenceTreeNode::operator=(const SequenceTreeNode& other) {
    if (this == &other) return *this;
    // Build the copy first: other may be a descendant of this node.
    SequenceTreeNode copy(other);
    // Replacing the children destroys the old subtree, and other with it if it lived there. The
    // data is therefore read from copy, not from other.
    m_children = std::move(copy.m_children);
    m_data = copy.m_data;
    m_has_data = copy.m_has_data;
    return *this;
}

SequenceTree::SequenceTree() : m_root(std::make_unique<SequenceTreeNode>()) {}

SequenceTree::SequenceTree(const SequenceTree& other)
    : m_root(std::make_unique<SequenceTreeNode>(*other.m_root)), m_result(other.m_result) {}

SequenceTree& SequenceTree::operator=(const SequenceTree& other) {
    if (this == &other) return *this;
    // The new root is complete before the old one is released, so an exception while copying
    // leaves this tree unchanged.
    m_root = std::make_unique<SequenceTreeNode>(*other.m_root);
    // The old pointer led into the tree just released. The pending slot of other is not taken over
    // either, since set_data() here would then write into the other tree.
    m_pending_data = nullptr;
    m_result = other.m_result;
    return *this;
}

// Overwrites the value if the sequence is already stored. An empty sequence puts it on the root
// itself.
void SequenceTree::insert(const std::vector<uint64_t>& seq, uint64_t value) {
    insertSequence(m_root.get(), seq, 0, value);
}

void SequenceTree::insertSequence(SequenceTreeNode* node, const std::vector<uint64_t>& seq,
                                  std::size_t depth, uint64_t value) {
    for (; depth < seq.size(); ++depth) {
        auto& child = node->m_children[seq[depth]];
        if (!child) child = std::make_unique<SequenceTreeNode>();
        node = child.get();
    }
    node->m_has_data = true;
    node->m_data = value;
}

// Walks from node, which stands for the first depth words, and creates the links that are absent.
// The end node counts as present from here on, even before set_data() gives it a value.
void SequenceTree::insert_without_data(SequenceTreeNode* node, const std::vector<uint64_t>& seq,
                                       std::size_t depth) {
    for (; depth < seq.size(); ++depth) {
        auto& child = node->m_children[seq[depth]];
        if (!child) child = std::make_unique<SequenceTreeNode>();
        node = child.get();
    }
    node->m_has_data = true;
    m_pending_data = &node->m_data;
}

bool SequenceTree::findSequence(SequenceTreeNode* node, const std::vector<uint64_t>& seq,
                                std::size_t depth) {
    for (; depth < seq.size(); ++depth) {
        const auto it = node->m_children.find(seq[depth]);
        if (it == node->m_children.end()) return false;
        node = it->second.get();
    }
    // m_result changes only on a hit; after a miss it still holds the value of an earlier lookup.
    // A path that exists merely as the prefix of a longer key is a miss.
    if (node->m_has_data) m_result = node->m_data;
    return node->m_has_data;
}

bool SequenceTree::find(const std::vector<uint64_t>& seq) {
    return findSequence(m_root.get(), seq, 0);
}

bool SequenceTree::find(const KeyType& key) { return find(key.words()); }

bool SequenceTree::isEqual(const std::vector<uint64_t>& a, const std::vector<uint64_t>& b) {
    if (a.size() != b.size()) return false;
    return find(a) && find(b);
}

// Returns true with the value in m_result, or false with a slot waiting for set_data(). With only
// {5, 7} stored, {5, 9} fails at depth 1 and continues from the node of 5, adding just the node
// for 9.
bool SequenceTree::find_or_insert_without_data(SequenceTreeNode* node,
                                               const std::vector<uint64_t>& seq,
                                               std::size_t depth) {
    for (; depth < seq.size(); ++depth) {
        const auto it = node->m_children.find(seq[depth]);
        if (it == node->m_children.end()) {
            insert_without_data(node, seq, depth);
            return false;
        }
        node = it->second.get();
    }
    if (node->m_has_data) {
        m_result = node->m_data;
        return true;
    }
    // The path exists but holds no value: {5} when only {5, 7} is stored, or a key deleted
    // earlier. The node is reused, so no link is added.
    m_pending_data = &node->m_data;
    node->m_has_data = true;
    return false;
}

bool SequenceTree::find_or_insert_without_data(const std::vector<uint64_t>& seq) {
    return find_or_insert_without_data(m_root.get(), seq, 0);
}

bool SequenceTree::find_or_insert_hash_key_without_val(const KeyType& key) {
    return find_or_insert_without_data(key.words());
}

// The pointer is kept after the write, so a second call overwrites the same value.
void SequenceTree::set_data(uint64_t value) {
    if (m_pending_data == nullptr)
        throw std::runtime_error(
            "SequenceTree::set_data: no sequence is waiting for its value");
    *m_pending_data = value;
}

// Unknown sequences are ignored. The node and its children stay, which keeps longer keys below it
// reachable and a pending pointer to it valid.
void SequenceTree::delete_without_free_node(SequenceTreeNode* node,
                                            const std::vector<uint64_t>& seq,
                                            std::size_t depth) {
    for (; depth < seq.size(); ++depth) {
        const auto it = node->m_children.find(seq[depth]);
        if (it == node->m_children.end()) return;
        node = it->second.get();
    }
    node->m_data = ~uint64_t{0};
    node->m_has_data = false;
}

void SequenceTree::delete_without_free_node(const std::vector<uint64_t>& seq) {
    delete_without_free_node(m_root.get(), seq, 0);
}

void SequenceTree::delete_hash_key_without_free_node(const KeyType& key) {
    delete_without_free_node(key.words());
}

void SequenceTree::printTree() const {
    std::vector<uint64_t> path;
    printTree(m_root.get(), path, 0);
}

void SequenceTree::printTree(const SequenceTreeNode* node, std::vector<uint64_t>& path,
                             std::size_t depth) const {
    if (node->m_has_data) {
        std::cout << "seq(key):" << sequenceToString(path) << std::endl;
        std::cout << "data(val):" << node->m_data << "\n";
    }
    // path holds the words from the root to the current node; each push is undone after the child
    // returns, so siblings start from the same prefix.
    for (const auto& child : node->m_children) {
        path.push_back(child.first);
        printTree(child.second.get(), path, depth + 1);
        path.pop_back();
    }
}

std::string SequenceTree::sequenceToString(const std::vector<uint64_t>& seq) const {
    std::string text;
    for (const uint64_t word : seq) text += std::to_string(word) + ",";
    // Drops the trailing comma: {5, 7} gives "5,7", and an empty sequence gives an empty text.
    if (!text.empty()) text.pop_back();
    return text;
}

}  // namespace HamiltonianPauli
}  // namespace Kelvara3
