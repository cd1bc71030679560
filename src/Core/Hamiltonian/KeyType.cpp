// Packed Pauli strings: two bits per qubit, 32 qubits per 64-bit word.
#include "Core/Hamiltonian/KeyType.h"

#include <algorithm>

namespace Kelvara3 {
namespace HamiltonianPauli {

// Stores one two-bit code per qubit in a growing list of words and reads the codes back in qubit
// order. Qubit 35 with code 2 goes to word 1 at shift 6. Inside the existing words the old pair is
// cleared before the new one is set; beyond them the list grows with zero words, so skipped qubits
// read as code 0. The highest position inserted is remembered, even for code 0, and bounds the
// reading.
void KeyType::insert(std::size_t pos, int code) {
    m_max_pos = std::max(m_max_pos, pos);
    const std::size_t word = pos >> 5;
    const unsigned shift = static_cast<unsigned>(2 * (pos & 31));
    const uint64_t bits = static_cast<uint64_t>(code & 3) << shift;
    if (word < m_word_count) {
        m_words[word] = (m_words[word] & ~(uint64_t{3} << shift)) | bits;
        return;
    }
    m_words.resize(word + 1, 0);
    m_word_count = word + 1;
    m_words[word] |= bits;
}

// Compares the word lists with their lengths, so trailing zero words count as a difference here.
bool KeyType::is_equal_with(const KeyType& other) const { return m_words == other.m_words; }

std::vector<std::string> KeyType::to_pauli_strs() const {
    std::vector<std::string> codes;
    if (m_word_count == 0) return codes;
    std::size_t pos = 0;
    for (std::size_t w = 0; w < m_word_count; ++w) {
        const uint64_t word = m_words.at(w);
        for (unsigned shift = 0; shift < 64; shift += 2) {
            codes.push_back(std::to_string((word >> shift) & 3));
            // Ends at the highest position inserted, so the unused pairs of the last word are not
            // listed.
            if (pos == m_max_pos) return codes;
            ++pos;
        }
    }
    return codes;
}

// Strips zero words from the end only; a key of nothing but zeros gives an empty list.
std::vector<uint64_t> KeyType::significant_words() const {
    std::size_t used = m_words.size();
    while (used > 0 && m_words[used - 1] == 0) --used;
    return std::vector<uint64_t>(m_words.begin(), m_words.begin() + static_cast<std::ptrdiff_t>(used));
}

}  // namespace HamiltonianPauli
}  // namespace Kelvara3
