// The batch of circuits one call of a variational circuit generated, in
// row-major order over the batch dimensions of its parameter array, and the
// expectation values of a Hamiltonian or Pauli operator on them. Every
// circuit is evaluated on its own fresh double-precision CPU machine with an
// empty noise model; a whole batch is evaluated on several threads, with the
// values (and the error, if one occurs) exactly those of evaluating the
// circuits one after another.
#pragma once

#include <cstddef>
#include <utility>
#include <vector>

#include "Core/Hamiltonian/Hamiltonian.h"
#include "Core/Hamiltonian/PauliOperator.h"
#include "Core/QuantumCircuit/QCircuit.h"
#include "VariationalCircuit/ExpectationType.h"
#include "VariationalCircuit/NdArray.h"

namespace Kelvara3 {

class VarionResult {
public:
    VarionResult() = default;

    void set_data(std::vector<QCircuit>&& circuits, const std::vector<std::size_t>& dims);
    void set_dim_info(const std::vector<std::size_t>& dims);

    std::vector<QCircuit>& circuits() { return m_circuit_s; }
    const std::vector<QCircuit>& circuits() const { return m_circuit_s; }
    const std::vector<std::size_t>& dims() const { return m_batch_array.dims(); }

    // The circuit, or the value of the last whole-batch evaluation, at a
    // multi-index over the batch dimensions (std::out_of_range outside them).
    QCircuit& at(const std::vector<std::size_t>& idxs);
    const QCircuit& at(const std::vector<std::size_t>& idxs) const;
    double expval_at(const std::vector<std::size_t>& idxs) const;

    // Whole batch: one value per circuit, kept for expval_at. With a type
    // other than THEORETICAL every value is 0.0. When a circuit fails, the
    // values before it are kept, the rest are 0.0, and its error is thrown.
    const std::vector<double>& expval_hamiltonian(const Hamiltonian& hamiltonian,
                                                  ExpectationType type = THEORETICAL);
    const std::vector<double>& expval_pauli_operator(const PauliOperator& op,
                                                     ExpectationType type = THEORETICAL);

    // The whole-batch values without keeping them: `values` gets what the
    // whole-batch forms keep, also when they throw. Only the circuits are
    // read, so several threads may evaluate one result at once while it is
    // not changed.
    void evaluate_hamiltonian(const Hamiltonian& hamiltonian, ExpectationType type,
                              std::vector<double>& values) const;
    void evaluate_pauli_operator(const PauliOperator& op, ExpectationType type, std::vector<double>& values) const;
    // Keeps values as those of the last whole-batch evaluation.
    void keep_expvals(std::vector<double> values) { m_expval_s = std::move(values); }

    // One circuit; the kept values stay. With a type other than THEORETICAL
    // the result is the largest finite double and nothing is evaluated.
    double expval_hamiltonian(const Hamiltonian& hamiltonian, const std::vector<std::size_t>& idxs,
                              ExpectationType type = THEORETICAL) const;
    double expval_pauli_operator(const PauliOperator& op, const std::vector<std::size_t>& idxs,
                                 ExpectationType type = THEORETICAL) const;

private:
    std::size_t flat_index(const std::vector<std::size_t>& idxs, std::size_t count) const;
    template <class Evaluate>
    void evaluate_batch(ExpectationType type, const Evaluate& evaluate, std::vector<double>& values) const;

    std::vector<QCircuit> m_circuit_s;
    std::vector<double> m_expval_s;
    // Dimensions only, no buffer: turns a multi-index into a flat position.
    NdArray m_batch_array;
};

}  // namespace Kelvara3
