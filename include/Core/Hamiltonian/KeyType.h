// A Pauli string packed two bits per qubit into 64-bit words: qubit p sits in
// word p / 32 at bits 2*(p % 32) and 2*(p % 32)+1, holding the letter code.
// The word vector is the key under which operators find equal strings.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace Kelvara3 {
namespace HamiltonianPauli {

class KeyType {
public:
    // Writes the two-bit code at pos, growing the word vector as needed. A code
    // of 0 still extends the key to cover pos.
    void insert(std::size_t pos, int code);

    // Same words in the same order; a trailing zero word makes keys differ.
    bool is_equal_with(const KeyType& other) const;

    // One decimal code text ("0".."3") per position 0..max_pos; empty when no
    // word is in use.
    std::vector<std::string> to_pauli_strs() const;

    // The words without trailing zero words: equal letters give equal
    // vectors however far the key was extended by cancelled or I letters.
    std::vector<uint64_t> significant_words() const;

    const std::vector<uint64_t>& words() const { return m_words; }
    std::size_t word_count() const { return m_word_count; }
    std::size_t max_pos() const { return m_max_pos; }

private:
    std::vector<uint64_t> m_words;
    std::size_t m_word_count = 0;  // always m_words.size()
    std::size_t m_max_pos = 0;     // largest position ever inserted
};

}  // namespace HamiltonianPauli
}  // namespace Kelvara3
