// QCircuit: gates and nested circuits appended with <<, dagger and control
// marks, and the flattened gates with every mark applied.
#include <cstddef>
#include <vector>

#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include "Core/QuantumCircuit/QCircuit.h"
#include "CoreBindings.h"
#include "GateText.h"

namespace py = pybind11;

namespace Kelvara3 {
namespace Bindings {

namespace {

using Qubits = std::vector<std::size_t>;

// `circuit << x` and the in-place marks answer the very Python object they
// changed, so chains change one circuit and never copy it.
template <class Operand>
py::object append(py::object self, const Operand& operand) {
    // The cast gives a reference to the C++ circuit inside self, so << changes that object and not
    // a temporary. Operand picks the core's overload, which takes either a single gate or a whole
    // circuit as one operation.
    self.cast<QCircuit&>() << operand;
    // Python reads `c << a << b` as `(c << a) << b`; since the first step answers c itself, b
    // lands in the same circuit.
    return self;
}

}  // namespace

// The signatures here name QGate, so they show its Python name only if bind_gates has run before.
void bind_circuit(py::module_& m) {
    // pybind11 tries the two __lshift__ overloads in this order. With py::is_operator, an operand
    // that fits neither gives NotImplemented, which Python turns into a TypeError once the other
    // operand has had its turn. The gate_operations lambda returns by value, so a caller who edits
    // the resulting list leaves the circuit alone.
    py::class_<QCircuit>(m, "QCircuit",
                         "Ordered gates and nested circuits with a unique name, and dagger and "
                         "control marks over what it holds.\n\n"
                         "Example:\n\n"
                         ">>> bell = core.QCircuit() << core.H(0) << core.CNOT(0, 1)\n"
                         ">>> [gate.name() for gate in bell.gate_operations()], bell.qubits()\n"
                         "(['H', 'CNOT'], [0, 1])\n"
                         ">>> [gate.name() for gate in bell.dagger().gate_operations()]\n"
                         "['CNOT', 'H']")
        .def(py::init<>(), "An empty circuit with a new unique name.")
        .def("__lshift__", &append<QGate>, py::is_operator(), py::arg("gate"),
             "Appends a copy of the gate; returns this circuit.")
        .def("__lshift__", &append<QCircuit>, py::is_operator(), py::arg("circuit"),
             "Appends a copy of the circuit as one nested operation; returns this circuit.")
        .def(
            "dagger_in_place",
            [](py::object self) {
                // A second call undoes the first: H, CNOT is stored as CNOT, H and then as H, CNOT
                // again.
                self.cast<QCircuit&>().dagger_in_place();
                return self;
            },
            "Toggles the dagger mark and reverses the stored order; returns this circuit.")
        .def("control_in_place", &QCircuit::control_in_place, py::arg("qubits"),
             "Adds the qubits as controls of everything the circuit holds; a qubit the circuit "
             "already uses is refused and nothing changes.")
        .def("dagger", &QCircuit::dagger, "A daggered copy.")
        .def("control", &QCircuit::control, py::arg("qubits"), "A copy controlled by the qubits.")
        .def("qubits", &QCircuit::qubits,
             "Control qubits of the first control mark, then the qubits of the operations in "
             "first-use order.")
        .def(
            "gate_operations", [](const QCircuit& circuit) { return circuit.gate_operations(); },
            "Every gate, nested circuits expanded, with the dagger and control marks applied.")
        .def("name", &QCircuit::name)
        .def("__repr__", &circuit_repr);
}

}  // namespace Bindings
}  // namespace Kelvara3
