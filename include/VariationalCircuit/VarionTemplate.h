// The ansatz of a variational circuit: gate records whose parameters are
// fixed values or positions in the circuit's parameter array, turned into
// the gates of one layer for one slice of parameter values.
//
// A record made from a QGate keeps a copy of that gate and emits it unchanged,
// controls, dagger flag and matrix included. A record given as a pair is
// checked when it is added (its parameter list, its qubits, its kind) and is
// rebuilt at every generation from its kind, qubits, values and dagger flag.
#pragma once

#include <cstddef>
#include <unordered_map>
#include <utility>
#include <variant>
#include <vector>

#include <Eigen/Core>

#include "Core/QuantumCircuit/QCircuit.h"
#include "Core/QuantumCircuit/QuantumGate/QGate.h"
#include "VariationalCircuit/Param.h"
#include "VariationalCircuit/VariationalQuantumGate.h"

namespace Kelvara3 {

// One parameter of a record: a fixed value, or the multi-index of a trainable
// value in the parameter array.
using VarionParam = std::variant<double, std::vector<std::size_t>>;
// What a caller hands to a variational circuit for a trainable gate.
using VarionGatePair = std::pair<VariationalQuantumGate, std::vector<VarionParam>>;

class VarionTemplate {
public:
    // The Parameter that generation reads; not owned.
    explicit VarionTemplate(Parameter* param = nullptr) : m_param_ref(param) {}
    void set_param_ref(Parameter* param) { m_param_ref = param; }

    // Throws std::runtime_error, registering nothing, for a gate with more
    // than 127 parameters (check_gate alone makes that test).
    void register_gate(const QGate& gate);
    static void check_gate(const QGate& gate);
    // Throws std::runtime_error, registering nothing, when the pair's count
    // differs from its list, or its kind or qubits cannot make a gate.
    void register_gate(VarionGatePair pair);
    void register_param(const std::vector<double>& values);
    void register_param(const std::vector<VarionParam>& entries);

    bool try_get_fixed_param_val(std::size_t param_id, std::size_t slot, std::vector<double>& values) const;
    void get_mutable_param_val(std::size_t param_id, std::size_t slot, std::vector<double>& values) const;

    // Throws std::out_of_range unless every trainable position lies inside
    // the Parameter's dimensions (and the Parameter has been given sizes).
    void check_mutable_positions() const;
    // Binds the Parameter to the slice and appends one layer of gates.
    void add_a_layer_circuit_to(const double* slice, QCircuit& circuit);

    std::size_t size() const { return m_gate_s.size(); }
    // Copy of record n (std::out_of_range past the end).
    VariationalQuantumGate at(std::size_t n) const { return m_gate_s.at(n); }
    // Stored matrix of an "ORACLE" record (std::out_of_range for other ids).
    Eigen::MatrixXcd get_oracle_matrix(std::size_t gate_id) const;
    std::size_t mutable_param_num() const { return m_mutable_param_num; }

    // The records on the standard output.
    void display_gates() const;

private:
    // The Parameter this template reads; std::runtime_error when it has none.
    Parameter& param() const;
    void count_gate();

    std::vector<VariationalQuantumGate> m_gate_s;
    // The gate each QGate record was made from, by gate id.
    std::unordered_map<std::size_t, QGate> m_gate_id__qgate;
    std::unordered_map<std::size_t, double> m_param_id__fixed_val;
    std::unordered_map<std::size_t, std::vector<std::size_t>> m_param_id__mutable_pos;
    std::size_t m_mutable_param_num = 0;
    std::size_t m_gate_num = 0;
    std::size_t m_param_num = 0;
    Parameter* m_param_ref = nullptr;
};

}  // namespace Kelvara3
