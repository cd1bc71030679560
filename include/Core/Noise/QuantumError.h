// One noise process that can follow a gate on one or two qubits, held either
// as Kraus matrices (applied later by a random choice of operator) or as
// weighted Pauli strings (drawn into an X/Y/Z circuit when a noisy program is
// generated).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "Core/Noise/Karus.h"
#include "Core/Noise/NoiseUtils.h"

namespace Kelvara3 {

class QCircuit;

enum class NoiseOpType : std::int32_t {
    KARUS_MATRICES = 1,
    PAULI_OPS = 2,
};

class QuantumError {
public:
    // Kraus form: every operator must have 4 entries (one qubit) or 16 (two),
    // and together they must preserve the trace: sum K^dag K = I within
    // NoiseUtils::completeness_tolerance.
    explicit QuantumError(const NoiseUtils::FlatMatrices& karus_matrices);

    // Pauli form: letter j of a key belongs to the j-th qubit the error is
    // applied to. Keys must be non-empty, of one length and spelt with
    // X, Y, Z, I; weights are relative, finite, non-negative and not all zero.
    explicit QuantumError(const NoiseUtils::PauliMap& pauli_ops);

    std::size_t qubit_num() const { return m_qubit_num; }
    NoiseOpType error_type() const { return m_type; }
    const NoiseUtils::FlatMatrices& karus_matrices() const { return m_karus_matrices; }
    const NoiseUtils::PauliMap& pauli_ops() const { return m_pauli_ops; }

    // Kraus operation of this error's matrices on the given qubits.
    Karus error_karus(const std::vector<std::size_t>& qubits) const;

    // A new circuit with the X, Y and Z gates of one Pauli string drawn by
    // weight. Pauli form only.
    QCircuit error_circuit(const std::vector<std::size_t>& qubits) const;

    // Two one-qubit Pauli-form errors side by side: this error's letter first.
    QuantumError tensor(const QuantumError& other) const;
    // One-qubit Kraus operators other_i * this_j (this error acts first).
    // A Pauli-form operand takes part through its Kraus form.
    QuantumError expand(const QuantumError& other) const;
    // Kraus operators this_i * other_j (the other error acts first). A
    // Pauli-form operand takes part through its Kraus form.
    QuantumError compose(const QuantumError& other) const;

private:
    // The Kraus operators of the same channel: this error's own in Kraus
    // form; in Pauli form sqrt(weight / sum of weights) times each string.
    NoiseUtils::FlatMatrices kraus_form() const;

    std::size_t m_qubit_num = 1;
    NoiseOpType m_type = NoiseOpType::KARUS_MATRICES;
    NoiseUtils::FlatMatrices m_karus_matrices;
    NoiseUtils::PauliMap m_pauli_ops;
};

}  // namespace Kelvara3
