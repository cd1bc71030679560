// Measurement of one qubit into one classical bit, with the read-out
// probability rows that the noise model may replace and the executor applies
// when it records an outcome.
#pragma once

#include <cstddef>
#include <vector>

#include "Core/QuantumCircuit/QuantumGate/QGate.h"

namespace Kelvara3 {

class Qubit {
public:
    Qubit(std::size_t index = 0) : m_index(index) {}
    std::size_t index() const { return m_index; }

private:
    std::size_t m_index;
};

// Two words: the second is the classical bit index; the first is carried
// along for the program builder and read by nothing.
class CBit {
public:
    CBit(std::size_t index = 0) : m_reserved(0), m_index(index) {}
    CBit(std::size_t reserved, std::size_t index) : m_reserved(reserved), m_index(index) {}
    std::size_t reserved() const { return m_reserved; }
    std::size_t index() const { return m_index; }

private:
    std::size_t m_reserved;
    std::size_t m_index;
};

class QMeasure : public Operation {
public:
    QMeasure(Qubit qubit, CBit cbit);

    // The measured qubit alone; it is not kept in the base's target list.
    std::vector<std::size_t> qubits() const { return {m_qubit.index()}; }
    std::size_t get_qubit() const { return m_qubit.index(); }
    CBit get_cbit() const { return m_cbit; }

    // Row r: probabilities of reporting 0 and 1 when the outcome is r.
    const std::vector<std::vector<double>>& get_read_out_probs() const { return m_read_out_probs; }
    // 2 x 2 rows with entries in [0, 1], each summing to 1; otherwise throws
    // "single qubit read out arg error." and keeps the old rows.
    void set_read_out_error(const std::vector<std::vector<double>>& probs);

    std::string name() const { return m_name; }
    std::int32_t operation_type() const { return m_operation_type; }

    // "MEASURE q[i],c[j]" line; raises both running maxima.
    std::string ir_str(std::size_t& max_qubit, std::size_t& max_cbit) const;

private:
    Qubit m_qubit;
    CBit m_cbit;
    std::vector<std::vector<double>> m_read_out_probs{{1.0, 0.0}, {0.0, 1.0}};
};

}  // namespace Kelvara3
