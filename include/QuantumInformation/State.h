// What every quantum state of the library has besides its matrix: the ordered
// qubit list it is defined on, a construction flag and the qubit-order system
// type, and the four operations through which channels and density matrices
// read a state of any kind. StateVector, DensityMatrix and Unitary each derive
// from a matrix class and from State.
#pragma once

#include <complex>
#include <cstddef>
#include <vector>

#include "QuantumInformation/MatrixInterface.h"

namespace Kelvara3 {
namespace QuantumInformation {

class State {
public:
    // A basis label is written highest qubit first: "10" means qubit 1 is 1.
    // Unsigned 32-bit, the range Python's StateSystemType accepts.
    enum SystemType : unsigned int { Q2Q1Q0 = 1 };

    // Adjusts the matrix dimensions to the qubit count, by each kind's rules.
    virtual void repair_dim() = 0;
    // A copy of the state's matrix.
    virtual Matrix<std::complex<double>> get_state_data() const = 0;
    virtual Matrix<std::complex<double>> get_density_matrix() const = 0;
    // 0 DensityMatrix, 1 StateVector, 2 Unitary.
    virtual int get_state_type() const = 0;

    // The list's size is the state's qubit count.
    const std::vector<std::size_t>& qubits() const { return m_qubits; }
    bool is_constructed() const { return m_constructed; }
    SystemType system_type() const { return m_system_type; }

protected:
    State() = default;
    State(const State&) = default;
    State(State&&) noexcept = default;
    State& operator=(const State&) = default;
    State& operator=(State&&) noexcept = default;
    // States are destroyed as their own class, never through a State pointer.
    ~State() = default;

    std::vector<std::size_t> m_qubits;
    bool m_constructed = false;
    SystemType m_system_type = Q2Q1Q0;
};

}  // namespace QuantumInformation
}  // namespace Kelvara3
