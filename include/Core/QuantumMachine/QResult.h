// Outcome of one run of a virtual machine: shots, qubits, the final state,
// the last value of every classical bit and how often each classical-bit
// string occurred, plus the probability views read from it. The executor fills
// it while a run proceeds; callers get copies. Beside it stand the small digit
// string conversions that write sampled outcomes as keys.
#pragma once

#include <complex>
#include <cstddef>
#include <map>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace Kelvara3 {

class QResult {
public:
    QResult() = default;

    // Records one shot under the key of the current classical bits.
    void store_measure_result();

    // Outcome probabilities indexed by outcome value. With counts present the
    // argument is ignored and the list is read from the counts; otherwise it
    // is built from the final amplitudes over the given qubits (first qubit =
    // lowest bit; empty = every qubit of the state).
    std::vector<double> get_prob_list(const std::vector<std::size_t>& qubits) const;
    // The list built from the final amplitudes whatever the counts hold; the
    // sampling of end-of-program measurements reads it.
    std::vector<double> prob_list_from_state(const std::vector<std::size_t>& qubits) const;
    // The same probabilities keyed by bit strings, highest bit first.
    std::map<std::string, double> get_prob_dict(const std::vector<std::size_t>& qubits) const;

    // The machines hand results out by value, so `vm.result().counts()` reads a
    // temporary: on a temporary the accessors return their field by value
    // instead of a reference that would dangle in a range-for.
    std::size_t shots() const { return m_shots; }
    const std::vector<std::size_t>& qubits() const& { return m_qubits; }
    std::vector<std::size_t> qubits() && { return std::move(m_qubits); }
    // Amplitude i belongs to the basis state whose bit q is the value of qubit q.
    const std::vector<std::complex<double>>& final_state() const& { return m_final_state; }
    std::vector<std::complex<double>> final_state() && { return std::move(m_final_state); }
    const std::map<std::size_t, bool>& cbit_values() const& { return m_cbits; }
    std::map<std::size_t, bool> cbit_values() && { return std::move(m_cbits); }
    const std::unordered_map<std::string, std::size_t>& counts() const& { return m_counts; }
    std::unordered_map<std::string, std::size_t> counts() && { return std::move(m_counts); }

    // Run bookkeeping, used by the executor and the virtual machine.
    // Starts a run of n qubits: qubits 0..n-1, no shots, no classical bits, no
    // counts. The final amplitudes stay until a simulation replaces them.
    void begin_run(std::size_t qubits_num);
    void set_final_state(std::vector<std::complex<double>> amplitudes) {
        m_final_state = std::move(amplitudes);
    }
    // Hands the final amplitudes over without a copy (the next simulation
    // reuses their storage) and leaves none behind.
    std::vector<std::complex<double>> take_final_state() {
        std::vector<std::complex<double>> out = std::move(m_final_state);
        m_final_state = {};
        return out;
    }
    void set_cbit(std::size_t cbit, bool value) { m_cbits[cbit] = value; }
    // The classical bits in ascending index order, one '0'/'1' each, reversed
    // so that the highest bit comes first; "" when there are none.
    std::string cbits_key() const;
    // Counts `shots` further shots under `key`.
    void add_shots(const std::string& key, std::size_t shots);

private:
    std::size_t m_shots = 0;
    std::vector<std::size_t> m_qubits;
    std::vector<std::complex<double>> m_final_state;
    std::map<std::size_t, bool> m_cbits;
    std::unordered_map<std::string, std::size_t> m_counts;
};

}  // namespace Kelvara3

namespace Utils {

// Digits 0-9A-Z, most significant first, no leading zeros; "" for 0 and
// "Invalid base" for a base outside 2..36.
std::string number_to_base_string(std::size_t value, std::size_t base);
// Exactly `width` characters, bit width-1 first; higher bits are dropped.
std::string convert_uinteger_to_binary(std::size_t value, std::size_t width);
// Each digit written in decimal; throws std::invalid_argument for a base
// outside 2..10.
std::string convert_int_to_str(std::size_t value, std::size_t base);

}  // namespace Utils
