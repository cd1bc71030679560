// Kraus operations.
#include "Core/Noise/Karus.h"

namespace Kelvara3 {

// Pairs a list of operator matrices with the qubits they act on.
Karus::Karus(const std::vector<std::size_t>& qubits, const std::vector<Matrix>& matrices)
    : m_qubits(qubits), m_matrices(matrices) {}

}  // namespace Kelvara3
