// Which quantum errors follow which gates, and how measurements are misread.
// Errors are registered per gate kind, for given qubits (one qubit for a
// one-qubit kind, an ordered pair for a two-qubit kind) or for every qubit;
// registrations only ever add: an every-qubit registration keeps holding when
// specific qubits are registered later, and a lookup returns the errors of
// every matching registration in the order they were made. A failing
// registration leaves the model unchanged. An empty model means no noise.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <utility>
#include <vector>

#include "Core/Noise/QuantumError.h"
#include "Core/QuantumCircuit/QuantumGate/GateType.h"

namespace Kelvara3 {

class NoiseModel {
public:
    using ReadOutMatrix = std::vector<std::vector<double>>;

    // True once any error or read-out matrix is registered.
    bool is_enabled() const;

    // Whether a gate of this kind on these qubits (its targets) carries noise.
    // Qubits beyond the first (one-qubit kinds) or first two are not looked at;
    // a shorter list never matches.
    bool check(GateType type, std::vector<std::size_t> qubits) const;
    // Errors of every matching registration, in registration order; throws
    // "get_quantum_error" when none matches.
    std::vector<QuantumError> get_quantum_error(GateType type,
                                                const std::vector<std::size_t>& qubits) const;

    // Low-level steps of the add operations: record an error for qubit q (-1
    // for every qubit) or for the pair (q0, q1) ((-1, -1) for every pair).
    void update_error_tuple(GateType type, std::int32_t qubit, const QuantumError& error);
    void update_error_tuple(GateType type, std::int32_t qubit0, std::int32_t qubit1,
                            const QuantumError& error);
    void set_single_gate_error(GateType type, const QuantumError& error,
                               const std::vector<std::size_t>& qubits);
    void set_double_gate_error(GateType type, const QuantumError& error,
                               const std::vector<std::size_t>& qubits);

    // An empty qubit list means every qubit (every pair). The error must act
    // on as many qubits as the kind has.
    void add_quantum_error(const QuantumError& error, GateType type, std::vector<std::size_t> qubits);
    // All kinds or none: every kind is checked before any is registered.
    void add_quantum_error(const QuantumError& error, const std::vector<GateType>& types,
                           const std::vector<std::size_t>& qubits);
    void add_all_qubit_quantum_error(const QuantumError& error, GateType type);
    void add_all_qubit_quantum_error(const QuantumError& error, const std::vector<GateType>& types);

    // 2 x 2, entries in [0, 1], rows summing to 1; qubit -1 means every qubit.
    void add_read_out_error(const ReadOutMatrix& matrix, std::int32_t qubit);
    void add_all_qubit_read_out_error(const ReadOutMatrix& matrix);

    // The matrix for this qubit, else the every-qubit one, else nullptr.
    const ReadOutMatrix* find_read_out_error(std::size_t qubit) const;

private:
    struct SingleEntry {
        GateType type;
        std::int32_t qubit;  // -1: every qubit
        std::vector<QuantumError> errors;
    };
    struct DoubleEntry {
        GateType type;
        std::int32_t qubit0;  // (-1, -1): every pair
        std::int32_t qubit1;
        std::vector<QuantumError> errors;
    };

    void check_registration(const QuantumError& error, GateType type,
                            const std::vector<std::size_t>& qubits) const;
    void register_error(const QuantumError& error, GateType type, std::vector<std::size_t> qubits);

    // Qubits that carry errors per kind; an empty list means every qubit.
    std::map<GateType, std::vector<std::size_t>> m_single_gate_qubits;
    // Ordered pairs that carry errors per kind; an empty list means every pair.
    std::map<GateType, std::vector<std::pair<std::size_t, std::size_t>>> m_double_gate_qubits;
    std::map<std::int32_t, ReadOutMatrix> m_read_out;
    std::vector<SingleEntry> m_single_errors;
    std::vector<DoubleEntry> m_double_errors;
};

}  // namespace Kelvara3
