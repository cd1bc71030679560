// A mixed state of n qubits: a square 2^n x 2^n matrix over an ordered qubit
// list (bit q of a row or column index belonging to qubit q for the
// count-derived list n-1, ..., 0). Data constructors check that the trace is 1
// and no eigenvalue has a negative real part. Evolves by a circuit as
// U rho U-dagger, gate by gate on both sides without forming U; gives the
// state vector of a pure state.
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

class DensityMatrix : public SquareMatrix<std::complex<double>>, public State {
public:
    using Element = std::complex<double>;

    // One qubit {0} in |0><0|.
    DensityMatrix();
    // |0...0><0...0| on the given list, not validated.
    DensityMatrix(const std::vector<std::size_t>& qubits, SystemType system_type);
    // The validated constructors: the given elements at their positions on a
    // 2^k x 2^k matrix; throw the invalid-matrix error unless is_valid().
    DensityMatrix(const std::vector<std::size_t>& qubits,
                  const std::map<std::size_t, std::map<std::size_t, Element>>& elements, SystemType system_type);
    DensityMatrix(const std::vector<std::size_t>& qubits, const std::vector<std::vector<Element>>& rows,
                  SystemType system_type);
    // n from the larger of the row count and the longest row (of the row and
    // column counts); empty data is refused.
    explicit DensityMatrix(const std::vector<std::vector<Element>>& rows);
    explicit DensityMatrix(const Eigen::MatrixXcd& data);
    explicit DensityMatrix(std::size_t qbit_total);
    // The density matrix of a DensityMatrix or StateVector, not validated; a
    // Unitary is refused.
    explicit DensityMatrix(const State& state);

    DensityMatrix(const DensityMatrix&) = default;
    DensityMatrix(DensityMatrix&&) noexcept = default;
    DensityMatrix& operator=(const DensityMatrix&) = default;
    DensityMatrix& operator=(DensityMatrix&&) noexcept = default;
    ~DensityMatrix() = default;

    // Trace 1 within 1e-4 and no eigenvalue whose real part is below -1e-13
    // (rounding of a valid state stays above that).
    bool is_valid() const;
    // Trace of rho x rho.
    Element purity() const;
    // this (x) other; refused when the two lists share a qubit.
    DensityMatrix tensor_product_on_left(const DensityMatrix& other) const;
    // rho := U rho U-dagger with U the circuit's unitary (identity on the
    // qubits above the circuit's highest). Refused, unchanged, for a circuit
    // that uses a qubit at or above the qubit count; unchanged when a gate
    // fails.
    DensityMatrix& update_by_evolve(const QCircuit& circuit);
    DensityMatrix evolve(const QCircuit& circuit) const;
    // The eigenvector of the single eigenvalue 1 of a pure state; empty for a
    // mixed state. Refused for a matrix that is not hermitian.
    std::vector<Element> to_statevector() const;
    bool is_equal_with(const DensityMatrix& other) const;

    // Grows a small matrix to 2^n x 2^n; refuses a larger one.
    void repair_dim() override;
    Matrix<std::complex<double>> get_state_data() const override;
    Matrix<std::complex<double>> get_density_matrix() const override;
    int get_state_type() const override { return 0; }

private:
    void init_square(std::vector<std::size_t> qubits, SystemType system_type);
    void validate() const;
    // The elements evolved by the circuit, in storage of their own; refuses
    // a circuit wider than the matrix.
    Eigen::MatrixXcd evolved_matrix(const QCircuit& circuit) const;
};

}  // namespace QuantumInformation
}  // namespace Kelvara3
