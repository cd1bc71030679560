// A pure state of n qubits: a column vector of 2^n complex amplitudes, bit q
// of an amplitude's index belonging to qubit q for the count-derived qubit
// list n-1, ..., 0. Built from a count, a qubit list, or amplitude data;
// validated, normalised, tensored, turned into its density matrix and evolved
// by a circuit, gate by gate, without forming the circuit's unitary.
#pragma once

#include <complex>
#include <cstddef>
#include <map>
#include <vector>

#include <Eigen/Core>

#include "Core/QuantumCircuit/QCircuit.h"
#include "QuantumInformation/MatrixInterface.h"
#include "QuantumInformation/State.h"

namespace Kelvara3 {
namespace QuantumInformation {

class StateVector : public Matrix<std::complex<double>>, public State {
public:
    using Amplitude = std::complex<double>;

    // One qubit {0} in |0>.
    StateVector();
    // |0...0> on qbit_total - 1, ..., 0.
    explicit StateVector(std::size_t qbit_total);
    // |0...0> on the given list (neither sorted nor checked for repeats).
    StateVector(const std::vector<std::size_t>& qubits, SystemType system_type);
    // The given amplitudes at their positions, not normalised.
    StateVector(const std::vector<std::size_t>& qubits, const std::vector<Amplitude>& amplitudes,
                SystemType system_type);
    StateVector(const std::vector<std::size_t>& qubits, const std::map<std::size_t, Amplitude>& amplitudes,
                SystemType system_type);
    // Data constructors: the qubit count from the data length (largest key + 1
    // for a map), the list n-1, ..., 0, then normalised. Empty data, a zero or
    // non-finite norm and lengths beyond any index are refused.
    explicit StateVector(const std::map<std::size_t, Amplitude>& amplitudes);
    explicit StateVector(const std::vector<Amplitude>& amplitudes);
    explicit StateVector(Eigen::VectorXcd amplitudes);
    // The `length` amplitudes from `amplitudes` on (a buffer held elsewhere,
    // such as a numpy array's), read once.
    StateVector(const Amplitude* amplitudes, std::size_t length);

    StateVector(const StateVector&) = default;
    StateVector(StateVector&&) noexcept = default;
    StateVector& operator=(const StateVector&) = default;
    StateVector& operator=(StateVector&&) noexcept = default;
    ~StateVector() = default;

    // Norm 1 within 1e-4.
    bool is_valid() const;
    // Divides every amplitude by the norm, however small or large (the norm
    // is taken scaled where its square leaves the doubles). A vector of zero
    // or non-finite norm is refused and left as it was.
    StateVector& update_by_normalize();
    StateVector normalize() const;
    // (sum of |a_i|^2)^2; warns and returns 0 for a vector without amplitudes.
    Amplitude purity() const;
    // this (x) other: this state's qubits take the high bits. Refused when the
    // two lists share a qubit.
    StateVector tensor_on_left(const StateVector& other) const;
    // psi := U psi with U the unitary of the circuit (its qubit q on index bit
    // q, identity on the state's qubits above the circuit's highest). Refused,
    // unchanged, for a circuit that uses a qubit at or above the state's
    // qubit count, and unchanged when a gate fails.
    StateVector& update_by_evolve(const QCircuit& circuit);
    StateVector evolve(const QCircuit& circuit) const;
    // Same qubit list, shape and totals, elements within 1e-4.
    bool is_equal_with(const StateVector& other) const;

    // Grows a short vector to 2^n amplitudes; warns when it is too long.
    void repair_dim() override;
    Matrix<std::complex<double>> get_state_data() const override;
    // |psi><psi|.
    Matrix<std::complex<double>> get_density_matrix() const override;
    int get_state_type() const override { return 1; }

private:
    // The list, the amplitude count 2^k (checked) and the shape.
    void init_vector(std::vector<std::size_t> qubits, SystemType system_type);
    // The amplitudes evolved by the circuit, in storage of their own;
    // refuses a circuit wider than the state.
    Eigen::MatrixXcd evolved_column(const QCircuit& circuit) const;
};

}  // namespace QuantumInformation
}  // namespace Kelvara3
