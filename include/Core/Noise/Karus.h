// Kraus-channel operation of a program: Kraus operators on given qubits.
// Each matrix is a flat list of d*d complex entries stored row by row, entry
// (r, c) at r*d + c.
#pragma once

#include <complex>
#include <cstddef>
#include <vector>

namespace Kelvara3 {

class Karus {
public:
    using Matrix = std::vector<std::complex<double>>;

    // Nothing is checked: the quantum errors that build these validate them.
    Karus(const std::vector<std::size_t>& qubits, const std::vector<Matrix>& matrices);

    std::vector<std::size_t> qubits() const { return m_qubits; }
    const std::vector<Matrix>& karus_matrices() const { return m_matrices; }

private:
    std::vector<std::size_t> m_qubits;
    std::vector<Matrix> m_matrices;
};

}  // namespace Kelvara3
