// QGate and the ways to make one: the kind constructor, create_gate, one module
// function per name of the core's gate factory, QOracle and BARRIER.
#include <array>
#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include "Core/QuantumCircuit/QuantumGate/CreateGate.h"
#include "Core/QuantumCircuit/QuantumGate/QGate.h"
#include "CoreBindings.h"
#include "GateText.h"
#include "NumpyConversions.h"

namespace py = pybind11;

namespace Kelvara3 {
namespace Bindings {

namespace {

using Qubits = std::vector<std::size_t>;
using Parameters = std::vector<double>;

template <std::size_t>
using QubitArg = std::size_t;
template <std::size_t>
using AngleArg = double;

template <std::size_t... Q, std::size_t... P>
void def_named_gate(py::module_& m, const char* name, const char* const* args,
                    const std::string& doc, std::index_sequence<Q...>, std::index_sequence<P...>) {
    m.def(
        name,
        [gate = std::string(name)](QubitArg<Q>... qubits, AngleArg<P>... angles) {
            return create_gate(gate, Qubits{qubits...}, Parameters{angles...});
        },
        py::arg(args[Q])..., py::arg(args[sizeof...(Q) + P])..., doc.c_str());
}

// The module function `name` with NQ qubit arguments, then NP angles, in the
// order the factory reads them; it builds its gate through create_gate, so it
// is exactly the factory's gate of that name.
template <std::size_t NQ, std::size_t NP>
void def_named_gate(py::module_& m, const char* name, const std::array<const char*, NQ + NP>& args,
                    const char* note = "") {
    const std::string doc = std::string("The gate \"") + name +
                            "\" as the core's gate factory builds it (create_gate)." + note;
    def_named_gate(m, name, args.data(), doc, std::make_index_sequence<NQ>{},
                   std::make_index_sequence<NP>{});
}

void bind_named_gates(py::module_& m) {
    def_named_gate<1, 0>(m, "H", {"qubit"});
    def_named_gate<1, 0>(m, "T", {"qubit"});
    def_named_gate<1, 0>(m, "S", {"qubit"});
    def_named_gate<1, 0>(m, "X", {"qubit"});
    def_named_gate<1, 0>(m, "Y", {"qubit"});
    def_named_gate<1, 0>(m, "Z", {"qubit"});
    def_named_gate<1, 0>(m, "I", {"qubit"});
    def_named_gate<1, 0>(m, "X1", {"qubit"});
    def_named_gate<1, 0>(m, "Y1", {"qubit"});
    def_named_gate<1, 0>(m, "Z1", {"qubit"});
    def_named_gate<1, 1>(m, "P", {"qubit", "theta"});
    def_named_gate<1, 1>(m, "RX", {"qubit", "theta"});
    def_named_gate<1, 1>(m, "RY", {"qubit", "theta"});
    def_named_gate<1, 1>(m, "RZ", {"qubit", "theta"});
    def_named_gate<1, 1>(m, "U1", {"qubit", "theta"});
    def_named_gate<1, 2>(m, "U2", {"qubit", "phi", "lam"});
    def_named_gate<1, 2>(m, "RPHI", {"qubit", "theta", "phi"});
    def_named_gate<1, 3>(m, "U3", {"qubit", "theta", "phi", "lam"});
    def_named_gate<1, 4>(m, "U4", {"qubit", "alpha", "beta", "gamma", "delta"});
    def_named_gate<2, 0>(m, "CZ", {"control", "target"});
    def_named_gate<2, 0>(m, "CNOT", {"control", "target"});
    def_named_gate<2, 0>(m, "SWAP", {"qubit0", "qubit1"});
    def_named_gate<2, 0>(m, "ISWAP", {"qubit0", "qubit1"});
    def_named_gate<2, 1>(m, "CP", {"control", "target", "theta"});
    def_named_gate<2, 4>(m, "CU", {"control", "target", "alpha", "beta", "gamma", "delta"});
    def_named_gate<2, 1>(m, "RXX", {"qubit0", "qubit1", "theta"});
    def_named_gate<2, 1>(m, "RYY", {"qubit0", "qubit1", "theta"});
    def_named_gate<2, 1>(m, "RZZ", {"qubit0", "qubit1", "theta"});
    def_named_gate<2, 1>(m, "RZX", {"qubit0", "qubit1", "theta"},
                         " Z acts on qubit0, X on qubit1.");
    def_named_gate<3, 0>(m, "TOFFOLI", {"control0", "control1", "target"},
                         " An \"X\" gate on target with the two controls.");
}

}  // namespace

void bind_gates(py::module_& m) {
    py::class_<QGate>(m, "QGate",
                      "One gate application: kind, target and control qubits, parameters "
                      "and dagger flag. Two-qubit kinds hold both qubits as targets, control "
                      "first.")
        .def(py::init([](GateType type, Qubits targets, Qubits controls, const Parameters& params) {
                 return QGate(require_gate_kind(type), std::move(targets), std::move(controls), params);
             }),
             py::arg("gate_type"), py::arg("targets"), py::arg("controls") = Qubits{},
             py::arg("params") = Parameters{})
        .def("name", &QGate::name, "Display name of the gate's kind.")
        .def("gate_type", &QGate::gate_type)
        .def("target_qubits", [](const QGate& gate) { return gate.target_qubits(); })
        .def("control_qubits", [](const QGate& gate) { return gate.control_qubits(); })
        .def("qubits", &QGate::qubits, "Control qubits, then target qubits.")
        .def("parameters", [](const QGate& gate) { return gate.parameters(); })
        .def("is_dagger", &QGate::is_dagger)
        .def("dagger", &QGate::dagger, "A copy with the dagger flag inverted.")
        .def("control", py::overload_cast<const Qubits&>(&QGate::control, py::const_),
             py::arg("qubits"), "A copy whose control list is exactly the given qubits.")
        .def("power", &QGate::power, py::arg("exponent"),
             "A one-qubit gate raised to a real exponent, as a \"U4\" gate without controls or "
             "dagger flag; other gates come back unchanged.")
        .def(
            "matrix",
            [](const QGate& gate, bool expanded) { return to_ndarray(gate.matrix(expanded)); },
            py::arg("expanded") = false,
            "The gate's unitary as a new complex128 array. Not expanded: the kind's own matrix "
            "without controls or dagger. Expanded: the full matrix over controls and targets, "
            "little-endian over the qubits in ascending order, dagger applied.")
        .def("__repr__", &gate_repr);

    m.def("create_gate", &create_gate, py::arg("name"), py::arg("qubits"),
          py::arg("params") = Parameters{}, "A gate from the core's gate factory, by name.");
    bind_named_gates(m);
    m.def(
        "QOracle",
        [](const Qubits& qubits, const Numbers<ComplexArray>& matrix) {
            return ::QOracle(qubits, to_dense_matrix(matrix.value, "QOracle: matrix"));
        },
        py::arg("qubits"), py::arg("matrix"),
        "An \"ORACLE\" gate holding the 2^k x 2^k unitary of k qubits (any real or complex "
        "array). Its index reads the qubits in ascending order, the smallest as the lowest bit, "
        "whatever their order in the list.");
    m.def("BARRIER", &build_barrier_gate, py::arg("qubits"), "A \"BARRIER\" gate on the qubits.");
}

}  // namespace Bindings
}  // namespace Kelvara3
