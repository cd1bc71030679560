// The unitary matrix of a circuit or a gate, built in one of two ways:
// - circuit form: column j is the final state of the circuit run from basis
//   state j on the double-precision CPU simulator; bit q of a row or column
//   index belongs to qubit q, and the dimension is 2^(highest qubit + 1);
// - list form: the gates' full matrices (controls and dagger flags included)
//   placed onto an ordered qubit list and multiplied in circuit order, with
//   the first listed qubit as the most significant bit. On the list
//   n-1, ..., 0 both forms agree.
#pragma once

#include <complex>
#include <cstddef>
#include <vector>

#include <Eigen/Core>

#include "Core/QuantumCircuit/QCircuit.h"
#include "Core/QuantumCircuit/QProg.h"
#include "Core/QuantumCircuit/QuantumGate/QGate.h"
#include "QuantumInformation/MatrixInterface.h"
#include "QuantumInformation/State.h"

namespace Kelvara3 {
namespace QuantumInformation {

class Unitary : public SquareMatrix<std::complex<double>>, public State {
public:
    // Circuit form. The columns are simulated by a bounded pool of workers
    // (at most the hardware thread count), several columns per run; the
    // first failure in column order is rethrown. A circuit whose 4^n entries
    // cannot be held is refused. The system type is not used.
    explicit Unitary(const QCircuit& circuit, SystemType system_type = Q2Q1Q0);
    // List forms; an empty list is refused.
    Unitary(std::vector<std::size_t> all_qbits_with_order, const QGate& gate, SystemType system_type = Q2Q1Q0);
    Unitary(std::vector<std::size_t> all_qbits_with_order, const QCircuit& circuit,
            SystemType system_type = Q2Q1Q0);

    Unitary(const Unitary&) = default;
    Unitary(Unitary&&) noexcept = default;
    Unitary& operator=(const Unitary&) = default;
    Unitary& operator=(Unitary&&) noexcept = default;
    ~Unitary() = default;

    // The gate's full matrix (controls, dagger) on the ordered list. Every
    // qubit of the gate must be in the list, once; "BARRIER" is the identity;
    // kinds without a matrix are refused.
    Matrix from_gate(std::vector<std::size_t>& all_qbits_with_order, const QGate& gate,
                     SystemType system_type = Q2Q1Q0) const;
    // The product of the circuit's gates, with every dagger and control mark
    // applied, on the ordered list; the identity for a circuit without
    // operations.
    Matrix from_circuit(std::vector<std::size_t>& all_qbits_with_order, const QCircuit& circuit,
                        SystemType system_type = Q2Q1Q0) const;
    // The gate's own matrix (no controls, no dagger).
    Matrix matrix_from_gate(const QGate& gate) const;
    // Keeps 0..5, exchanges 6 and 7.
    Matrix toffoli_matrix() const;
    // Runs the program once from `input` (2^k amplitudes, k at least the
    // program's qubit count) on a fresh double-precision CPU machine without
    // noise and leaves the final amplitudes in `output`. `input` may hold
    // several basis columns side by side: the extra high index bits are
    // qubits that no gate touches.
    static void evolve_cols(QProg& program, const std::vector<std::complex<double>>& input,
                            std::vector<std::complex<double>>& output);
    // The highest qubit index among the gates, nested circuits included; 0
    // for a circuit without gates.
    std::size_t get_circuit_max_qbit_idx(const QCircuit& circuit) const;
    Eigen::MatrixXcd to_eigen() const { return Matrix::to_eigen(); }

    void repair_dim() override {}
    Matrix get_state_data() const override { return *this; }
    // A unitary is no state with a density matrix: 0 x 0.
    Matrix get_density_matrix() const override { return Matrix(); }
    int get_state_type() const override { return 2; }
};

// The circuit-form matrix as a dense 2^n x 2^n matrix (see Unitary).
Eigen::MatrixXcd circuit_unitary(const QCircuit& circuit);

}  // namespace QuantumInformation
}  // namespace Kelvara3
