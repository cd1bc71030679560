// A variational circuit: an ansatz of gate records with fixed and trainable
// parameters, the shape of one parameter set, and an optional layer
// mechanism. Given a flat row-major buffer of values and its shape it
// generates one circuit per parameter set and returns them as a VarionResult.
//
// The buffer's shape is, from the outside in: the batch dimensions, then the
// number of layers when the layer mechanism is on, then the Parameter's own
// dimensions. Each generated circuit repeats the ansatz once per layer, every
// layer reading the next slice of values.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "Core/QuantumCircuit/QCircuit.h"
#include "Core/QuantumCircuit/QuantumGate/QGate.h"
#include "VariationalCircuit/Param.h"
#include "VariationalCircuit/VarionResult.h"
#include "VariationalCircuit/VarionTemplate.h"

namespace Kelvara3 {

class VariationalQuantumCircuit {
public:
    VariationalQuantumCircuit();
    // A copy's template reads the copy's own Parameter.
    VariationalQuantumCircuit(const VariationalQuantumCircuit& other);
    VariationalQuantumCircuit(VariationalQuantumCircuit&& other) noexcept;
    VariationalQuantumCircuit& operator=(const VariationalQuantumCircuit& other);
    VariationalQuantumCircuit& operator=(VariationalQuantumCircuit&& other) noexcept;
    ~VariationalQuantumCircuit() = default;

    // Each returns this very circuit. A gate is kept as it is; a circuit
    // adds each of its gates (marks applied) the same way; a pair is checked
    // and refused whole with std::runtime_error.
    VariationalQuantumCircuit& operator<<(const QGate& gate);
    VariationalQuantumCircuit& operator<<(const QCircuit& circuit);
    VariationalQuantumCircuit& operator<<(const VarionGatePair& pair);

    void set_Param(const std::vector<std::size_t>& sizes);
    void set_Param(const std::vector<std::size_t>& sizes, const std::vector<std::string>& labels);
    std::vector<std::size_t> get_Param_dims() const { return m_param.dims(); }
    // Parameter::pos_at: a checked position, optionally labelled, or the
    // position of a labelled element.
    std::vector<std::size_t> Param(const std::vector<std::size_t>& idxs) const { return m_param.pos_at(idxs); }
    std::vector<std::size_t> Param(const std::vector<std::size_t>& idxs, const std::string& label) {
        return m_param.pos_at(idxs, label);
    }
    // A label that no element bears throws std::invalid_argument naming it:
    // the empty multi-index Parameter::pos_at answers would address the
    // array's first element, and a mistyped label would bind that element
    // without a word.
    std::vector<std::size_t> Param(const std::string& label) const;

    void enable_layer() { m_use_layer = true; }
    void disable_layer() { m_use_layer = false; }
    bool layer_enabled() const { return m_use_layer; }

    // Checks the shape and every trainable position first, so that nothing
    // is generated and no value outside the buffer is read on a mismatch:
    // std::out_of_range for a shape shorter than the Parameter's dimensions
    // or a position outside them, std::runtime_error for trailing dimensions
    // that differ from the Parameter's. `data` holds the product of `dims`
    // values. Fills `out` and returns the number of batch dimensions.
    std::size_t generate_qcircuit(const double* data, const std::vector<std::size_t>& dims,
                                  std::vector<QCircuit>& out);
    VarionResult apply_params(const double* data, const std::vector<std::size_t>& dims);
    VarionResult operator()(const double* data, const std::vector<std::size_t>& dims) {
        return apply_params(data, dims);
    }

    // The ansatz's records on the standard output.
    void display_ansatz() const { m_template.display_gates(); }
    void display_debug_info() const { m_template.display_gates(); }

    const Parameter& param() const { return m_param; }
    const VarionTemplate& ansatz() const { return m_template; }

private:
    Parameter m_param;
    VarionTemplate m_template;
    bool m_use_layer = false;
};

}  // namespace Kelvara3
