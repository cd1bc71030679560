// Measurement values.
#include "Core/QuantumCircuit/QMeasure.h"

namespace Kelvara3 {

QMeasure::QMeasure(Qubit qubit, CBit cbit) : m_qubit(qubit), m_cbit(cbit) {
    m_operation_type = 1;
}

}  // namespace Kelvara3
