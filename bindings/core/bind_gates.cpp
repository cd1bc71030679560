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

// Ignores its index and is always std::size_t, so expanding it over the indices 0, 1 yields two
// qubit parameters. The lambda below gets its fixed arity this way.
template <std::size_t>
using QubitArg = std::size_t;
// The same device for angles; an empty index pack yields no parameter at all.
template <std::size_t>
using AngleArg = double;

// Q and P are deduced from the two index sequences, and args is one flat list with the qubit names
// first. For CP, with two qubits and one angle, Q is 0, 1 and P is 0, so the names are args[0],
// args[1] and args[2 + 0].
template <std::size_t... Q, std::size_t... P>
void def_named_gate(py::module_& m, const char* name, const char* const* args,
                    const std::string& doc, std::index_sequence<Q...>, std::index_sequence<P...>) {
    // The lambda owns its gate name as a std::string, as it lives as long as the module function.
    // The braces in Qubits{qubits...} matter: with one qubit 3 they make the list [3], where
    // parentheses would make three zeros. pybind11 copies the docstring, so doc may end with the
    // caller.
    m.def(
        name,
        [gate = std::string(name)](QubitArg<Q>... qubits, AngleArg<P>... angles) {
            return create_gate(gate, Qubits{qubits...}, Parameters{angles...});
        },
        py::arg(args[Q])..., py::arg(args[sizeof...(Q) + P])..., doc.c_str());
}

// The module function `name` with NQ qubit arguments, then NP angles, in the
// order the factory reads them; it builds its gate through create_gate, so it
// is exactly the factory's gate of that name. `what` names the gate's matrix
// or its convention in one line (angles in radians).
template <std::size_t NQ, std::size_t NP>
void def_named_gate(py::module_& m, const char* name, const std::array<const char*, NQ + NP>& args,
                    const char* what) {
    // For H this reads: The gate "H" of create_gate: Hadamard, and so on.
    const std::string doc = std::string("The gate \"") + name + "\" of create_gate: " + what;
    // Passes the counts on as index sequences, which selects the overload above. With NP = 0 the
    // second sequence is empty and the factory gets an empty parameter list.
    def_named_gate(m, name, args.data(), doc, std::make_index_sequence<NQ>{},
                   std::make_index_sequence<NP>{});
}

// The matrices as the core's gate-matrix builders write them; the two-qubit
// ones written out are the same either way round but CNOT's, shown with its
// control as the high bit (QGate.matrix(True) orders by qubit number instead,
// the lowest qubit as the lowest bit).
void bind_named_gates(py::module_& m) {
    // The two template counts must match the names in braces. One name too many does not compile,
    // but one too few does, and leaves a null pointer where pybind11 expects a name.
    def_named_gate<1, 0>(m, "H", {"qubit"}, "Hadamard, [[1, 1], [1, -1]]/sqrt(2).");
    def_named_gate<1, 0>(m, "T", {"qubit"}, "diag(1, e^(i pi/4)).");
    def_named_gate<1, 0>(m, "S", {"qubit"}, "diag(1, i).");
    def_named_gate<1, 0>(m, "X", {"qubit"}, "Pauli X, [[0, 1], [1, 0]].");
    def_named_gate<1, 0>(m, "Y", {"qubit"}, "Pauli Y, [[0, -i], [i, 0]].");
    def_named_gate<1, 0>(m, "Z", {"qubit"}, "Pauli Z, diag(1, -1).");
    def_named_gate<1, 0>(m, "I", {"qubit"}, "the identity, diag(1, 1).");
    // Follows from the RX matrix at theta = pi/2, where cos(pi/4) = sin(pi/4) = 1/sqrt(2).
    def_named_gate<1, 0>(m, "X1", {"qubit"}, "RX(pi/2) = [[1, -i], [-i, 1]]/sqrt(2).");
    def_named_gate<1, 0>(m, "Y1", {"qubit"}, "RY(pi/2) = [[1, -1], [1, 1]]/sqrt(2).");
    // Equals e^(-i pi/4) times S. That global phase has no effect on a lone gate, but becomes a
    // relative phase once the gate is controlled, so the two are not interchangeable there.
    def_named_gate<1, 0>(m, "Z1", {"qubit"}, "RZ(pi/2) = diag(e^(-i pi/4), e^(i pi/4)).");
    def_named_gate<1, 1>(m, "P", {"qubit", "theta"}, "phase, diag(1, e^(i theta)).");
    def_named_gate<1, 1>(m, "RX", {"qubit", "theta"},
                         "exp(-i theta X/2) = [[cos(theta/2), -i sin(theta/2)], [-i sin(theta/2), cos(theta/2)]].");
    def_named_gate<1, 1>(m, "RY", {"qubit", "theta"},
                         "exp(-i theta Y/2) = [[cos(theta/2), -sin(theta/2)], [sin(theta/2), cos(theta/2)]].");
    // Differs from P(theta) by the factor e^(-i theta/2), with the same consequence under control
    // as for Z1 and S.
    def_named_gate<1, 1>(m, "RZ", {"qubit", "theta"}, "exp(-i theta Z/2) = diag(e^(-i theta/2), e^(i theta/2)).");
    def_named_gate<1, 1>(m, "U1", {"qubit", "theta"}, "P(theta) = diag(1, e^(i theta)).");
    // With theta = pi/2 both cosine and sine are 1/sqrt(2). For example U2(0, pi) is [[1, 1], [1,
    // -1]]/sqrt(2), the matrix of H.
    def_named_gate<1, 2>(m, "U2", {"qubit", "phi", "lam"}, "U3(pi/2, phi, lam).");
    // phi = 0 gives RX(theta). At phi = pi/2 the off-diagonal factors become -1 and 1, which gives
    // RY(theta).
    def_named_gate<1, 2>(m, "RPHI", {"qubit", "theta", "phi"},
                         "rotation by theta about the axis cos(phi) X + sin(phi) Y, "
                         "[[cos(theta/2), -i e^(-i phi) sin(theta/2)], [-i e^(i phi) sin(theta/2), cos(theta/2)]].");
    // The angle order is theta, phi, lam; with phi = lam = 0 the matrix is that of RY(theta).
    def_named_gate<1, 3>(m, "U3", {"qubit", "theta", "phi", "lam"},
                         "[[cos(theta/2), -e^(i lam) sin(theta/2)], "
                         "[e^(i phi) sin(theta/2), e^(i (phi + lam)) cos(theta/2)]].");
    // The rightmost factor acts first, so delta is the first rotation and beta the last. For
    // example (pi/2, 0, pi/2, pi) gives H: RY(pi/2) RZ(pi) is [[-i, -i], [-i, i]]/sqrt(2), and the
    // factor i from alpha makes it [[1, 1], [1, -1]]/sqrt(2).
    def_named_gate<1, 4>(m, "U4", {"qubit", "alpha", "beta", "gamma", "delta"},
                         "e^(i alpha) RZ(beta) RY(gamma) RZ(delta), any one-qubit unitary.");
    def_named_gate<2, 0>(m, "CZ", {"control", "target"}, "controlled Z, diag(1, 1, 1, -1); the same either way round.");
    // The names control and target describe positions only: the gate holds both qubits as targets,
    // in this order, and swapping them gives a different gate. In the matrix, |10> is column 2 and
    // goes to row 3, |11>.
    def_named_gate<2, 0>(m, "CNOT", {"control", "target"},
                         "controlled X, control first: flips target where control is 1; with the control as the "
                         "high bit, [[1, 0, 0, 0], [0, 1, 0, 0], [0, 0, 0, 1], [0, 0, 1, 0]].");
    def_named_gate<2, 0>(m, "SWAP", {"qubit0", "qubit1"},
                         "exchanges the two qubits, [[1, 0, 0, 0], [0, 0, 1, 0], [0, 1, 0, 0], [0, 0, 0, 1]].");
    // Unlike SWAP it is not its own inverse: applied twice, it multiplies |01> and |10> by i * i =
    // -1.
    def_named_gate<2, 0>(m, "ISWAP", {"qubit0", "qubit1"},
                         "exchanges the two qubits with a phase i on |01> and |10>, "
                         "[[1, 0, 0, 0], [0, 0, i, 0], [0, i, 0, 0], [0, 0, 0, 1]].");
    // CP(pi) is CZ, since e^(i pi) = -1.
    def_named_gate<2, 1>(m, "CP", {"control", "target", "theta"},
                         "controlled P(theta), diag(1, 1, 1, e^(i theta)); the same either way round.");
    // alpha is observable here, unlike in a lone U4: with the other three angles 0, the gate puts
    // the phase e^(i alpha) on the states where control is 1.
    def_named_gate<2, 4>(m, "CU", {"control", "target", "alpha", "beta", "gamma", "delta"},
                         "controlled U4(alpha, beta, gamma, delta), control first: U4 acts on target where "
                         "control is 1.");
    // X(x)X squares to the identity, so this is cos(theta/2) I - i sin(theta/2) X(x)X.
    def_named_gate<2, 1>(m, "RXX", {"qubit0", "qubit1", "theta"}, "exp(-i theta X(x)X/2).");
    def_named_gate<2, 1>(m, "RYY", {"qubit0", "qubit1", "theta"}, "exp(-i theta Y(x)Y/2).");
    // The sign follows parity: Z(x)Z is 1 on |00> and |11> and -1 on |01> and |10>.
    def_named_gate<2, 1>(m, "RZZ", {"qubit0", "qubit1", "theta"},
                         "exp(-i theta Z(x)Z/2) = diag(e^(-i theta/2), e^(i theta/2), e^(i theta/2), e^(-i theta/2)).");
    // The qubit order matters: qubit1 turns by RX(theta) when qubit0 is 0 and by RX(-theta) when
    // it is 1.
    def_named_gate<2, 1>(m, "RZX", {"qubit0", "qubit1", "theta"},
                         "exp(-i theta Z(x)X/2) with Z on qubit0 and X on qubit1.");
    // Here the controls are real control qubits of a one-target gate, whereas CNOT, CZ, CP and CU
    // hold both of their qubits as targets.
    def_named_gate<3, 0>(m, "TOFFOLI", {"control0", "control1", "target"},
                         "an \"X\" gate on target with the two controls: flips target where both controls are 1.");
}

}  // namespace

// The QGate class is registered before the module functions that return it, so that their
// signatures show its Python name. GateType has to be registered earlier for the same reason.
void bind_gates(py::module_& m) {
    // The getters written as lambdas return by value, so changing a returned list does not change
    // the gate. As an example of power, -1 = e^(i pi) on the principal branch, so Z to the power
    // 0.5 has the matrix diag(1, i), that of S.
    py::class_<QGate>(m, "QGate",
                      "One gate application: kind, target and control qubits, parameters "
                      "and dagger flag. Two-qubit kinds hold both qubits as targets, control "
                      "first.\n\n"
                      "Example:\n\n"
                      ">>> gate = core.QGate(core.GateType.RX, [1], controls=[0], params=[0.5])\n"
                      ">>> gate.name(), gate.qubits(), gate.parameters()\n"
                      "('RX', [0, 1], [0.5])\n"
                      ">>> core.CNOT(0, 1).target_qubits()\n"
                      "[0, 1]")
        .def(py::init([](GateType type, Qubits targets, Qubits controls, const Parameters& params) {
                 // The kind is checked before a gate is built from it, so a value that names no
                 // kind raises ValueError here. The qubit lists are this call's own copies and can
                 // be moved.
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
             "A gate with one target raised to a real exponent (principal branch), as a \"U4\" gate "
             "on the same target that keeps the controls and the dagger flag: it acts as the source "
             "gate's matrix, dagger included, to that power. A gate with another number of targets "
             "comes back unchanged.")
        .def(
            "matrix",
            [](const QGate& gate, bool expanded) { return to_ndarray(gate.matrix(expanded)); },
            py::arg("expanded") = false,
            "The gate's unitary as a new complex128 array. Not expanded: the kind's own matrix "
            "without controls or dagger. Expanded: the full matrix over controls and targets, "
            "little-endian over the qubits in ascending order, dagger applied.")
        .def("__repr__", &gate_repr);

    // Takes lists of any length, where the named functions fix the number of qubits and angles in
    // their signatures.
    m.def("create_gate", &create_gate, py::arg("name"), py::arg("qubits"),
          py::arg("params") = Parameters{}, "A gate from the core's gate factory, by name.");
    bind_named_gates(m);
    // For qubits [3, 1] the index bit 0 is qubit 1 and bit 1 is qubit 3, so index 2 means that
    // qubit 3 is 1 and qubit 1 is 0.
    m.def(
        "QOracle",
        [](const Qubits& qubits, const Numbers<ComplexArray>& matrix) {
            // The leading :: names the core's function in the global namespace, outside Kelvara3.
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
