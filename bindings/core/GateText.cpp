// Texts of gates and circuits for repr().
#include "GateText.h"

#include <cstddef>
#include <vector>

#include <pybind11/pybind11.h>

namespace py = pybind11;

namespace Kelvara3 {
namespace Bindings {

namespace {

// Enough gates to read a small circuit whole; a long one is cut, not wrapped.
constexpr std::size_t kMaxGatesShown = 32;

std::string qubit_list(const std::vector<std::size_t>& qubits) {
    std::string s = "[";
    for (std::size_t i = 0; i < qubits.size(); ++i) {
        s += (i ? ", " : "") + std::to_string(qubits[i]);
    }
    return s + "]";
}

// Python's own float text (0.3, 1.0, nan), so parameters read as a user typed them.
std::string parameter_list(const std::vector<double>& parameters) {
    std::string s = "(";
    for (std::size_t i = 0; i < parameters.size(); ++i) {
        s += (i ? ", " : "") + py::repr(py::float_(parameters[i])).cast<std::string>();
    }
    return s + ")";
}

}  // namespace

std::string gate_text(const QGate& gate) {
    std::string s = gate.name();
    if (!gate.parameters().empty()) {
        s += parameter_list(gate.parameters());
    }
    s += " " + qubit_list(gate.target_qubits());
    if (!gate.control_qubits().empty()) {
        s += " controls " + qubit_list(gate.control_qubits());
    }
    if (gate.is_dagger()) {
        s += " dagger";
    }
    return s;
}

std::string gate_repr(const QGate& gate) { return "<QGate " + gate_text(gate) + ">"; }

std::string circuit_repr(const QCircuit& circuit) {
    const std::vector<QGate> gates = circuit.gate_operations();
    std::string s = "<QCircuit " + circuit.name() + ", " + std::to_string(gates.size()) +
                    (gates.size() == 1 ? " gate" : " gates");
    for (std::size_t i = 0; i < gates.size() && i < kMaxGatesShown; ++i) {
        s += (i ? ", " : ": ") + gate_text(gates[i]);
    }
    if (gates.size() > kMaxGatesShown) {
        s += ", ...";
    }
    return s + ">";
}

}  // namespace Bindings
}  // namespace Kelvara3
