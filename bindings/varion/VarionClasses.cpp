// The class objects of kelvara.varion with their class docstrings, created in
// registration order before any member, so that every signature names them by
// their Python names (Varion.__call__ returns a VarionResult, registered after
// it). The examples in the docstrings run as written, with `np` for numpy and
// `core` and `varion` imported from kelvara.
#include <pybind11/pybind11.h>

#include "VarionBindings.h"

namespace py = pybind11;

namespace Kelvara3 {
namespace Bindings {

namespace {

// Both Param calls print [1, 2]: the first labels that element and returns its indices, the second
// finds them by the label. Indices count from zero.
const char* const kParameterDoc =
    "The description of a Varion's parameter array (its dimension sizes and labels). It has no "
    "constructor and no method takes or returns one: the description is set with Varion.set_Param and "
    "read with Varion.get_Param_dims and Varion.Param.\n\n"
    "Example:\n\n"
    ">>> v = varion.Varion()\n"
    ">>> v.set_Param([2, 3], [\"layer\", \"angle\"])\n"
    ">>> v.get_Param_dims()\n"
    "[2, 3]\n"
    ">>> v.Param([1, 2], \"theta\")\n"
    "[1, 2]\n"
    ">>> v.Param(\"theta\")\n"
    "[1, 2]";

// The example's array has shape (2, 1): the trailing 1 matches set_Param([1]) and the leading 2 is
// the batch, hence two circuits. RX by 0 leaves the qubit in |0>, where Z is 1; RX by pi flips it,
// giving -1.
const char* const kVarionDoc =
    "A variational circuit: a template of gates, circuits and (VariationalQuantumGate, parameter list) "
    "pairs appended with <<, where a parameter is a fixed float or the index list of a value in the "
    "parameter array. Built empty with Varion(); set_Param gives the trailing dimensions of the parameter "
    "array, and calling the Varion with an array whose leading dimensions index parameter sets returns a "
    "VarionResult with one circuit per set.\n\n"
    "Example:\n\n"
    ">>> v = varion.Varion()\n"
    ">>> v.set_Param([1])\n"
    ">>> _ = v << (core.VariationalQuantumGate([0], core.GateType.RX, param_num=1), [[0]])\n"
    ">>> result = v(np.array([[0.0], [np.pi]]))\n"
    ">>> [round(e, 12) for e in result.expval_pauli_operator(core.PauliOperator({\"Z0\": 1}))]\n"
    "[1.0, -1.0]";

// The comparison with 0 holds only while ExpectationType is an unscoped C++ enum; pybind11
// compares a scoped one with its own type alone.
const char* const kExpectationTypeDoc =
    "How a VarionResult computes expectation values: THEORETICAL, the only member and the default, "
    "takes them exactly from each circuit's final state.\n\n"
    "Example:\n\n"
    ">>> result = (varion.Varion() << core.X(0))(np.zeros(1))\n"
    ">>> result.expval_pauli_operator(core.PauliOperator({\"Z0\": 1}), varion.ExpectationType.THEORETICAL)\n"
    "[-1.0]\n"
    ">>> varion.ExpectationType.THEORETICAL == 0\n"
    "True";

// Without set_Param both dimensions of the (2, 3) array are batch dimensions, so there are six
// circuits and [1, 2] is the last, at row-major position 1 * 3 + 2 = 5.
const char* const kResultDoc =
    "The circuits one call of a Varion generated, one per parameter set, addressed by index lists over "
    "the leading (batch) dimensions of the parameter array; expval_hamiltonian and expval_pauli_operator "
    "evaluate the whole batch or one circuit. Built by calling a Varion; VarionResult() is empty.\n\n"
    "Example:\n\n"
    ">>> result = (varion.Varion() << core.X(0))(np.zeros((2, 3)))\n"
    ">>> [gate.name() for gate in result.at([1, 2]).gate_operations()]\n"
    "['X']\n"
    ">>> result.expval_pauli_operator(core.PauliOperator({\"Z0\": 1}), [1, 2])\n"
    "-1.0";

}  // namespace

// Runs once, before the bind functions: pybind11 throws when the same type is registered twice.
VarionClasses declare_classes(py::module_& m) {
    // Braced initialisers are evaluated left to right, so the order here is the registration
    // order, and it must follow the member order of VarionClasses.
    return VarionClasses{
        py::class_<Parameter>(m, "Parameter", kParameterDoc),
        {m, "Varion", kVarionDoc},
        {m, "ExpectationType", kExpectationTypeDoc},
        {m, "VarionResult", kResultDoc},
    };
}

}  // namespace Bindings
}  // namespace Kelvara3
