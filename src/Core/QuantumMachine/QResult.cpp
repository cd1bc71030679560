// Run results: shot bookkeeping, probability views and the digit-string helpers.
#include "Core/QuantumMachine/QResult.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "Core/Utilities/ErrorReport.h"

namespace Kelvara3 {
namespace {

// Keeps the counts of measured keys and turns either those counts or the final amplitudes into
// probabilities. A run is reset first, then each shot adds to its key's count; both probability
// views use the counts when there are some and otherwise sum squared amplitudes per outcome. In
// keys and indexes alike, the rightmost character is bit 0. The string helpers at the end write
// integers as digits, and the dictionary view builds its keys with one of them.
constexpr int kProbListArgLine = 88;
constexpr int kProbDictArgLine = 20;

// Count-based lists have 2^L entries; longer keys would not fit the index.
constexpr std::size_t kMaxCountKeyBits = 30;
// Amplitude-based lists have 2^k entries for k listed qubits.
constexpr std::size_t kMaxListedQubits = 62;

// Number of qubits of a state of n amplitudes: the integer part of log2(n).
std::size_t state_qubits(std::size_t amplitudes) {
    std::size_t m = 0;
    // Eight amplitudes become 4 after the first shift, and the loop then sees 4, 2, 1, 0 and stops
    // at m = 3. Sizes 0 and 1 both give 0. Halving first keeps m at 63 or less, so the shift stays
    // defined.
    while ((amplitudes >> 1) >> m) {
        ++m;
    }
    return m;
}

std::size_t binary_key_value(const std::string& key) {
    std::size_t value = 0;
    for (const char c : key) {
        // The leftmost character ends up as the highest bit, so "110" gives 6. A character other
        // than '1' counts as 0.
        value = (value << 1) | (c == '1' ? 1u : 0u);
    }
    return value;
}

bool is_ascending(const std::vector<std::size_t>& qubits) {
    return std::is_sorted(qubits.begin(), qubits.end());
}

// Outcome index of amplitude i over the listed qubits: bit j = bit qubits[j] of i.
// For an ascending list every later bit is zero once i >> qubits[j] is zero.
std::size_t outcome_index(std::size_t i, const std::vector<std::size_t>& qubits, bool ascending) {
    std::size_t x = 0;
    for (std::size_t j = 0; j < qubits.size(); ++j) {
        // Shifting a 64-bit value by 64 or more is undefined, hence the guard. With i = 6 and
        // qubits {2, 0}, bit 2 gives 1 and bit 0 gives 0, so x is 1.
        const std::size_t shifted = qubits[j] < 64 ? (i >> qubits[j]) : 0;
        if (ascending && shifted == 0) {
            break;
        }
        x |= (shifted & 1u) << j;
    }
    return x;
}

double squared_modulus(const std::complex<double>& a) {
    const double r = std::abs(a);
    return r * r;
}

}  // namespace

// Leaves m_final_state alone. With the counts cleared, the probability views read amplitudes until
// shots are added.
void QResult::begin_run(std::size_t qubits_num) {
    m_shots = 0;
    m_qubits.resize(qubits_num);
    for (std::size_t q = 0; q < qubits_num; ++q) {
        m_qubits[q] = q;
    }
    m_cbits.clear();
    m_counts.clear();
}

std::string QResult::cbits_key() const {
    std::string key;
    key.reserve(m_cbits.size());
    // Walks backwards so that the first entry becomes the rightmost character.
    for (auto it = m_cbits.rbegin(); it != m_cbits.rend(); ++it) {
        key.push_back(it->second ? '1' : '0');
    }
    return key;
}

// Both totals must grow together, because the probability views divide each count by m_shots.
void QResult::add_shots(const std::string& key, std::size_t shots) {
    m_shots += shots;
    m_counts[key] += shots;
}

void QResult::store_measure_result() { add_shots(cbits_key(), 1); }

std::vector<double> QResult::get_prob_list(const std::vector<std::size_t>& qubits) const {
    if (!m_counts.empty()) {
        std::size_t length = 0;
        for (const auto& entry : m_counts) {
            // The longest key sets the list size; a shorter key is read as if padded with zeros on
            // the left.
            length = std::max(length, entry.first.size());
        }
        if (length > kMaxCountKeyBits) {
            throw std::runtime_error("get_prob_list: counts keys longer than 30 bits are not supported.");
        }
        std::vector<double> probs(std::size_t{1} << length, 0.0);
        const auto shots = static_cast<double>(m_shots);
        for (const auto& entry : m_counts) {
            probs[binary_key_value(entry.first)] = static_cast<double>(entry.second) / shots;
        }
        return probs;
    }
    return prob_list_from_state(qubits);
}

std::vector<double> QResult::prob_list_from_state(const std::vector<std::size_t>& qubits) const {
    const std::size_t m = state_qubits(m_final_state.size());
    // An empty state has m = 0, so a listed qubit is reported here before the emptiness test
    // below.
    for (const std::size_t q : qubits) {
        if (q >= m) {
            report_error("QResult", kProbListArgLine, "get_prob_list", "qubits_list arg error.");
        }
    }
    if (m_final_state.empty()) {
        throw std::length_error("get_prob_list: the result holds no amplitudes.");
    }
    std::vector<std::size_t> listed = qubits;
    if (listed.empty()) {
        listed.resize(m);
        for (std::size_t q = 0; q < m; ++q) {
            listed[q] = q;
        }
    }
    // Bounds the shift that sizes the list; a list with repeated qubits can be longer than m.
    if (listed.size() > kMaxListedQubits) {
        throw std::runtime_error("get_prob_list: too many qubits listed.");
    }
    std::vector<double> probs(std::size_t{1} << listed.size(), 0.0);
    const bool ascending = is_ascending(listed);
    for (std::size_t i = 0; i < m_final_state.size(); ++i) {
        // Amplitudes that agree on the listed bits share an entry. For four amplitudes and qubits
        // {1}, indexes 0 and 1 add to entry 0, and 2 and 3 to entry 1.
        probs[outcome_index(i, listed, ascending)] += squared_modulus(m_final_state[i]);
    }
    return probs;
}

std::map<std::string, double> QResult::get_prob_dict(const std::vector<std::size_t>& qubits) const {
    std::map<std::string, double> probs;
    if (!m_counts.empty()) {
        const auto shots = static_cast<double>(m_shots);
        for (const auto& entry : m_counts) {
            probs[entry.first] = static_cast<double>(entry.second) / shots;
        }
        return probs;
    }
    // Here an empty state gives an empty map, whereas the list view throws.
    if (m_final_state.empty()) {
        return probs;
    }
    const std::size_t m = state_qubits(m_final_state.size());
    for (const std::size_t q : qubits) {
        if (q >= m) {
            report_error("QResult", kProbDictArgLine, "get_prob_dict", "qubits_list arg error.");
        }
    }
    // The default is the list set by begin_run, not one derived from the state's size.
    const std::vector<std::size_t>& listed = qubits.empty() ? m_qubits : qubits;
    const bool ascending = is_ascending(listed);
    // Keys are built once per outcome, not once per amplitude.
    std::map<std::size_t, double> by_outcome;
    for (std::size_t i = 0; i < m_final_state.size(); ++i) {
        by_outcome[outcome_index(i, listed, ascending)] += squared_modulus(m_final_state[i]);
    }
    for (const auto& entry : by_outcome) {
        probs[Utils::convert_uinteger_to_binary(entry.first, listed.size())] = entry.second;
    }
    return probs;
}

}  // namespace Kelvara3

namespace Utils {

// Zero gives an empty string, and a base out of range gives a message as the return value instead
// of an exception.
std::string number_to_base_string(std::size_t value, std::size_t base) {
    if (base < 2 || base > 36) {
        return "Invalid base";
    }
    static const char kDigits[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
    std::string digits;
    if (value == 0) {
        return digits;
    }
    while (true) {
        // Digits come out lowest first, hence the reversal: 10 in base 2 yields 0, 1, 0, 1 and
        // becomes "1010".
        digits.push_back(kDigits[value % base]);
        if (value < base) {
            break;
        }
        value /= base;
    }
    std::reverse(digits.begin(), digits.end());
    return digits;
}

std::string convert_uinteger_to_binary(std::size_t value, std::size_t width) {
    std::string bits(width, '0');
    for (std::size_t k = 0; k < width; ++k) {
        // Fills from the right and drops bits beyond width, so 5 with width 2 gives "01".
        bits[width - 1 - k] = (value & 1u) ? '1' : '0';
        value >>= 1;
    }
    return bits;
}

std::string convert_int_to_str(std::size_t value, std::size_t base) {
    if (base < 2 || base > 10) {
        throw std::invalid_argument("Utils::convert_int_to_str base must be between 2 and 10.");
    }
    if (value < base) {
        return std::to_string(value);
    }
    // The quotient supplies the leading digits: 10 in base 3 gives "10" for 3, then "1", so "101".
    // A base of at least 2 makes the value shrink, which ends the recursion.
    return convert_int_to_str(value / base, base) + std::to_string(value % base);
}

}  // namespace Utils
