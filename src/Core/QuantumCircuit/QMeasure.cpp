// Measurement values.
#include "Core/QuantumCircuit/QMeasure.h"

#include <stdexcept>

#include "Core/Noise/NoiseUtils.h"

namespace Kelvara3 {

QMeasure::QMeasure(Qubit qubit, CBit cbit) : m_qubit(qubit), m_cbit(cbit) {
    m_operation_type = 1;
}

void QMeasure::set_read_out_error(const std::vector<std::vector<double>>& probs) {
    // The executor reads two rows of two chances; anything else is refused here.
    if (!NoiseUtils::is_valid_read_out_matrix(probs)) {
        throw std::runtime_error("single qubit read out arg error.");
    }
    m_read_out_probs = probs;
}

}  // namespace Kelvara3
