// Variational circuits: building the ansatz, and generating a batch of
// circuits from a parameter buffer after checking its shape.
#include "VariationalCircuit/VariationalQuantumCircuit.h"

#include <algorithm>
#include <stdexcept>
#include <utility>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "VarionError.h"

namespace Kelvara3 {

namespace {

const char* const kGenerate = "VariationalQuantumCircuit VariationalQuantumCircuit::generate_qcircuit";
const char* const kParamByLabel = "VariationalQuantumCircuit VariationalQuantumCircuit::Param";

// How a buffer's shape splits into batch, layers and one parameter set.
struct BatchShape {
    std::size_t batch_dims = 0;
    std::size_t batch = 1;
    std::size_t layers = 1;
};

}  // namespace

VariationalQuantumCircuit::VariationalQuantumCircuit() : m_template(&m_param) {}

VariationalQuantumCircuit::VariationalQuantumCircuit(const VariationalQuantumCircuit& other)
    : m_param(other.m_param), m_template(other.m_template), m_use_layer(other.m_use_layer) {
    m_template.set_param_ref(&m_param);
}

VariationalQuantumCircuit::VariationalQuantumCircuit(VariationalQuantumCircuit&& other) noexcept
    : m_param(std::move(other.m_param)), m_template(std::move(other.m_template)), m_use_layer(other.m_use_layer) {
    m_template.set_param_ref(&m_param);
}

VariationalQuantumCircuit& VariationalQuantumCircuit::operator=(const VariationalQuantumCircuit& other) {
    if (this != &other) {
        m_param = other.m_param;
        m_template = other.m_template;
        m_use_layer = other.m_use_layer;
        m_template.set_param_ref(&m_param);
    }
    return *this;
}

VariationalQuantumCircuit& VariationalQuantumCircuit::operator=(VariationalQuantumCircuit&& other) noexcept {
    if (this != &other) {
        m_param = std::move(other.m_param);
        m_template = std::move(other.m_template);
        m_use_layer = other.m_use_layer;
        m_template.set_param_ref(&m_param);
    }
    return *this;
}

VariationalQuantumCircuit& VariationalQuantumCircuit::operator<<(const QGate& gate) {
    m_template.register_gate(gate);
    return *this;
}

VariationalQuantumCircuit& VariationalQuantumCircuit::operator<<(const QCircuit& circuit) {
    const std::vector<QGate> gates = circuit.gate_operations(false);
    // All or nothing: no gate is added when one of them is refused.
    for (const QGate& gate : gates) VarionTemplate::check_gate(gate);
    for (const QGate& gate : gates) m_template.register_gate(gate);
    return *this;
}

VariationalQuantumCircuit& VariationalQuantumCircuit::operator<<(const VarionGatePair& pair) {
    m_template.register_gate(pair);
    return *this;
}

void VariationalQuantumCircuit::set_Param(const std::vector<std::size_t>& sizes) { m_param.set_dims_info(sizes); }

void VariationalQuantumCircuit::set_Param(const std::vector<std::size_t>& sizes,
                                          const std::vector<std::string>& labels) {
    m_param.set_dims_info(sizes, labels);
}

std::vector<std::size_t> VariationalQuantumCircuit::Param(const std::string& label) const {
    if (!m_param.labels_an_element(label)) {
        // A dimension label is the likeliest mix-up: Param(idxs, label) labels elements.
        const std::string hint = m_param.labels_a_dim(label) ? ", though a dimension does" : "";
        throw std::invalid_argument(varion_detail::error_block(
            kParamByLabel, "The label should be one given to an element with Param(idxs, label).",
            fmt::format("no element bears the label \"{}\"{}.", label, hint)));
    }
    return m_param.pos_at(label);
}

std::size_t VariationalQuantumCircuit::generate_qcircuit(const double* data, const std::vector<std::size_t>& dims,
                                                         std::vector<QCircuit>& out) {
    const std::vector<std::size_t> param_dims = m_param.dims();
    if (dims.size() < param_dims.size()) {
        throw std::out_of_range(varion_detail::error_block(
            kGenerate, "The params array should end with the dims of Param.",
            fmt::format("the array has the dims [{}] and Param the dims [{}].", fmt::join(dims, ","),
                        fmt::join(param_dims, ","))));
    }
    const std::size_t extra = dims.size() - param_dims.size();
    if (!std::equal(param_dims.begin(), param_dims.end(), dims.begin() + static_cast<std::ptrdiff_t>(extra))) {
        throw std::runtime_error(varion_detail::error_block(
            kGenerate, "The params array should end with the dims of Param.",
            fmt::format("the array has the dims [{}] and Param the dims [{}].", fmt::join(dims, ","),
                        fmt::join(param_dims, ","))));
    }

    BatchShape shape;
    if (extra > 0) {
        shape.batch_dims = m_use_layer ? extra - 1 : extra;
        if (m_use_layer) shape.layers = dims[shape.batch_dims];
        shape.batch = NdArray::product_of({dims.begin(), dims.begin() + static_cast<std::ptrdiff_t>(shape.batch_dims)});
    }
    // Also refuses counts of circuits and layers that cannot be addressed.
    const std::size_t values = NdArray::product_of(dims);
    NdArray::product_of({shape.batch, shape.layers});
    if (data == nullptr && values != 0) {
        throw std::runtime_error(varion_detail::error_block(
            kGenerate, "The params array should have a buffer.",
            fmt::format("the buffer of the dims [{}] is null.", fmt::join(dims, ","))));
    }
    m_template.check_mutable_positions();

    // Built in batch order on this thread: a circuit takes about as long to
    // build as a few of its gates take to simulate, too little to share out
    // to a team that other work may be holding. A Parameter without sizes
    // reads no values, so its slices never advance.
    const std::size_t step = m_param.size();
    std::vector<QCircuit> circuits;
    circuits.reserve(shape.batch);
    std::size_t offset = 0;
    for (std::size_t k = 0; k < shape.batch; ++k) {
        QCircuit circuit;
        for (std::size_t layer = 0; layer < shape.layers; ++layer, offset += step) {
            m_template.add_a_layer_circuit_to(data == nullptr ? nullptr : data + offset, circuit);
        }
        circuits.push_back(std::move(circuit));
    }
    out = std::move(circuits);
    return shape.batch_dims;
}

VarionResult VariationalQuantumCircuit::apply_params(const double* data, const std::vector<std::size_t>& dims) {
    std::vector<QCircuit> circuits;
    const std::size_t batch_dims = generate_qcircuit(data, dims, circuits);
    VarionResult result;
    result.set_data(std::move(circuits),
                    std::vector<std::size_t>(dims.begin(), dims.begin() + static_cast<std::ptrdiff_t>(batch_dims)));
    return result;
}

}  // namespace Kelvara3
