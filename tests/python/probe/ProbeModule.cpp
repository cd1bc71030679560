// A test-only module that, like the package's other modules, registers none of
// kelvara.core's types: it takes and returns them through pybind11's shared
// registry, and runs the shared numpy conversions on whatever it is given.
#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include "Core/Hamiltonian/Hamiltonian.h"
#include "Core/Hamiltonian/PauliOperator.h"
#include "Core/QuantumCircuit/QCircuit.h"
#include "Core/QuantumCircuit/QuantumGate/QGate.h"
#include "NumpyConversions.h"
#include "VariationalCircuit/VariationalQuantumGate.h"

namespace py = pybind11;
using namespace Kelvara3;
using namespace Kelvara3::Bindings;

// Gives Python small functions that carry circuits, gates, records and operators across the module
// boundary, and others that turn numpy input into dense C++ values and back. The first group
// returns plain names, numbers or text, so a test can see what arrived; bell_circuit covers the
// opposite direction. pybind11 looks the types up when a function is called, so the module that
// registers them must be imported before these are used.
PYBIND11_MODULE(kelvara_probe, m) {
    m.def("gate_names", [](const QCircuit& circuit) {
        std::vector<std::string> names;
        for (const QGate& gate : circuit.gate_operations()) {
            names.push_back(gate.name());
        }
        return names;
    });
    m.def("gate_qubits", [](const QGate& gate) { return gate.qubits(); });
    m.def("record_fields", [](const VariationalQuantumGate& record) {
        // The enum is cast to int, so the tuple holds an ordinary Python number and not an enum
        // object.
        return py::make_tuple(record.id, record.qubits, static_cast<int>(record.gate_type),
                              record.dagger, static_cast<int>(record.param_num));
    });
    m.def("pauli_text", [](const PauliOperator& op) { return op.to_string_without_I(false); });
    m.def("hamiltonian_text", [](const Hamiltonian& h) { return h.to_string_without_I(false); });
    m.def("bell_circuit", [] {
        QCircuit circuit;
        circuit << QGate(GateType::H, {0}, {}) << QGate(GateType::CNOT, {0, 1}, {});
        return circuit;
    });

    m.def("matrix_copy", [](const Numbers<ComplexArray>& a) { return to_ndarray(to_dense_matrix(a.value, "a")); });
    m.def("matrix_moved", [](const Numbers<ComplexArray>& a) {
        // The matrix is a non-const local so that std::move can offer its storage to to_ndarray().
        RowMajorMatrixXcd rows = to_dense_matrix(a.value, "a");
        return to_ndarray(std::move(rows));
    });
    m.def("vector_copy", [](const Numbers<ComplexArray>& a) {
        // A const named vector cannot be moved from, unlike the temporary that vector_moved passes
        // straight on.
        const std::vector<Complex> amplitudes = to_complex_vector(a.value, "a");
        return to_ndarray(amplitudes);
    });
    m.def("vector_moved", [](const Numbers<ComplexArray>& a) {
        return to_ndarray(to_complex_vector(a.value, "a"));
    });
}
