// The class objects of kelvara.ketlab with their class docstrings, created in
// registration order before any member: the channel classes' members name the
// state classes, and a signature shows a class by its Python name only when
// the class exists when the member is registered. The examples in the
// docstrings run as written, with `np` for numpy and `core` and `ketlab`
// imported from kelvara.
#include <pybind11/pybind11.h>

#include "KetlabBindings.h"

namespace py = pybind11;

namespace Kelvara3 {
namespace Bindings {

namespace {

namespace qi = QuantumInformation;

// Elements are complex whatever the input's type, so the integer 1 of the example reads back as
// (1+0j).
const char* const kMatrixDoc =
    "A complex matrix, built empty or from a 2-D array of numbers; read element by element with "
    "at(row, col) or whole as a new array with ndarray().\n\n"
    "Example:\n\n"
    ">>> m = ketlab.Matrix(np.array([[0, 1], [1, 0]]))\n"
    ">>> m.row_total(), m.at(0, 1), m.is_hermitian()\n"
    "(2, (1+0j), True)";

// isinstance is False because the channel classes are registered without a base, so pybind11 sets
// up no Python inheritance. In the example X takes |0> to |1>, which puts the whole weight at (1,
// 1); the rounding absorbs what the conversions between forms leave.
const char* const kChannelDoc =
    "The common name of the channel classes Chi, Choi, SuperOp, PTM and Kraus. It has no constructor "
    "and no object of it exists; the channel classes are not Python subclasses of it, and each of them "
    "is built from a channel of any of the five forms.\n\n"
    "Example:\n\n"
    ">>> flip = ketlab.Kraus([np.array([[0, 1], [1, 0]])])\n"
    ">>> forms = [ketlab.Chi, ketlab.Choi, ketlab.SuperOp, ketlab.PTM, ketlab.Kraus]\n"
    ">>> [round(form(flip).evolve(ketlab.StateVector(1)).at(1, 1).real, 12) for form in forms]\n"
    "[1.0, 1.0, 1.0, 1.0, 1.0]\n"
    ">>> isinstance(ketlab.Chi(flip), ketlab.QuantumChannel)\n"
    "False";

// For the bit flip of the example, rho goes to X rho X, so the one nonzero entry of the process
// matrix is that of X with X.
const char* const kChiDoc =
    "A quantum channel in its chi form: the process matrix over the Pauli basis. Built from a channel "
    "of any form (Chi, Choi, SuperOp, PTM or Kraus); evolve() takes a StateVector or a DensityMatrix and "
    "returns a new DensityMatrix.\n\n"
    "Example:\n\n"
    ">>> flip = ketlab.Kraus([np.array([[0, 1], [1, 0]])])\n"
    ">>> chi = ketlab.Chi(flip)\n"
    ">>> round(chi.evolve(ketlab.StateVector(1)).at(1, 1).real, 12)\n"
    "1.0";

// The two dimensions are those of the map's input and output, not of the Choi matrix, which is 4 x
// 4 for one qubit.
const char* const kChoiDoc =
    "A quantum channel in its Choi form: the Choi matrix of the map. Built from a channel of any form "
    "(Chi, Choi, SuperOp, PTM or Kraus); evolve() takes a StateVector or a DensityMatrix and returns a "
    "new DensityMatrix.\n\n"
    "Example:\n\n"
    ">>> choi = ketlab.Choi(ketlab.Kraus([np.eye(2)]))\n"
    ">>> choi.get_input_dim(), choi.get_output_dim()\n"
    "(2, 2)";

// One qubit has a 2 x 2 density matrix, hence a vector of 4 entries and a 4 x 4 superoperator.
const char* const kSuperOpDoc =
    "A quantum channel in its superoperator form: the matrix that acts on the density matrix written as "
    "one vector. Built from a channel of any form (Chi, Choi, SuperOp, PTM or Kraus); evolve() takes a "
    "StateVector or a DensityMatrix and returns a new DensityMatrix.\n\n"
    "Example:\n\n"
    ">>> identity = ketlab.SuperOp(ketlab.Kraus([np.eye(2)]))\n"
    ">>> identity.evolve(ketlab.StateVector(1)) == ketlab.DensityMatrix(1)\n"
    "True";

const char* const kPtmDoc =
    "A quantum channel in its Pauli-transfer-matrix form: how the map carries each Pauli operator onto "
    "the Pauli basis. Built from a channel of any form (Chi, Choi, SuperOp, PTM or Kraus); evolve() takes "
    "a StateVector or a DensityMatrix and returns a new DensityMatrix.\n\n"
    "Example:\n\n"
    ">>> ptm = ketlab.PTM(ketlab.Kraus([np.array([[1, 0], [0, -1]])]))\n"
    ">>> ptm == ketlab.PTM(ketlab.Kraus([np.array([[1, 0], [0, -1]])]))\n"
    "True";

const char* const kKrausDoc =
    "A quantum channel as its Kraus operators: a left list and, for a map written with two lists, a right "
    "list. Built empty, from a list of 2-D arrays or of Matrix objects, from two such lists, from one "
    "matrix, or from a channel of another form; the lists grow with left_push_back, right_push_back and "
    "append.\n\n"
    "Example:\n\n"
    ">>> p = 0.1\n"
    ">>> flip = ketlab.Kraus([np.sqrt(1 - p) * np.eye(2), np.sqrt(p) * np.array([[0, 1], [1, 0]])])\n"
    ">>> round(flip.evolve(ketlab.StateVector(1)).at(1, 1).real, 12)\n"
    "0.1";

// Column 0 of the unitary is the image of |00>. X on qubit 1 sets bit 1, worth 2, which puts the 1
// at index 2.
const char* const kSystemTypeDoc =
    "How the qubits of a basis state are written: Q2Q1Q0, the only member, writes qubit 0 last, so "
    "qubit k is bit k of the state's index. The default of Unitary's system_type.\n\n"
    "Example:\n\n"
    ">>> ketlab.StateSystemType.Q2Q1Q0 == 1\n"
    "True\n"
    ">>> u = ketlab.Unitary(core.QCircuit() << core.X(1), ketlab.StateSystemType.Q2Q1Q0)\n"
    ">>> [abs(a) for a in u.ndarray()[:, 0].tolist()]  # X on qubit 1 takes |00> to |10>, index 2\n"
    "[0.0, 0.0, 1.0, 0.0]";

// Columns are input states and rows are output states. The QCircuit argument converts only once
// kelvara.core has registered that class.
const char* const kUnitaryDoc =
    "The unitary matrix of a circuit: built from a kelvara.core.QCircuit (and a StateSystemType); its "
    "index is little-endian over the circuit's qubits, qubit 0 the lowest bit.\n\n"
    "Example:\n\n"
    ">>> u = ketlab.Unitary(core.QCircuit() << core.X(0))\n"
    ">>> u.ndarray().real.tolist()\n"
    "[[0.0, 1.0], [1.0, 0.0]]";

// Purity is the trace of rho squared, here 0.25 + 0.25 = 0.5, the least possible for one qubit. It
// comes back as a complex number, hence the .real in the example.
const char* const kDensityMatrixDoc =
    "A quantum state as its density matrix. Built from a number of qubits (every qubit in |0>), from a "
    "2-D array of numbers, from a StateVector or from another DensityMatrix; evolve() applies a "
    "kelvara.core.QCircuit and returns a new DensityMatrix.\n\n"
    "Example:\n\n"
    ">>> rho = ketlab.DensityMatrix(np.array([[0.5, 0], [0, 0.5]]))\n"
    ">>> rho.is_valid(), round(rho.purity().real, 12)\n"
    "(True, 0.5)";

// H(0) spreads the state over indices 0 and 1. CNOT then sets bit 1 where bit 0 is 1 and moves
// index 1 to index 3, so each of 0 and 3 ends with probability 0.5.
const char* const kStateVectorDoc =
    "A pure quantum state as its amplitudes; qubit k is bit k of an amplitude's index. Built from a "
    "number of qubits (every qubit in |0>), from a list or 1-D array of amplitudes, from a dict of index "
    "to amplitude, or from another StateVector; evolve() applies a kelvara.core.QCircuit and returns a new "
    "StateVector.\n\n"
    "Example:\n\n"
    ">>> bell = ketlab.StateVector(2).evolve(core.QCircuit() << core.H(0) << core.CNOT(0, 1))\n"
    ">>> [round(abs(a) ** 2, 12) for a in bell.ndarray().tolist()]\n"
    "[0.5, 0.0, 0.0, 0.5]";

}  // namespace

// Call it once per module, before bind_matrix, bind_channels and bind_states, which take the
// returned handles: pybind11 raises an error when a C++ type is registered a second time.
KetlabClasses declare_classes(py::module_& m) {
    // The entries match the members of KetlabClasses by position, and braces guarantee that they
    // are evaluated from left to right, which fixes the registration order. A swap of two entries
    // of the form {m, name, doc} would still compile, but would put a Python name on the wrong C++
    // type, so change the struct and this list together.
    KetlabClasses classes{
        py::class_<QIMatrix>(m, "Matrix", kMatrixDoc),
        {m, "QuantumChannel", kChannelDoc},
        {m, "Chi", kChiDoc},
        {m, "Choi", kChoiDoc},
        {m, "SuperOp", kSuperOpDoc},
        {m, "PTM", kPtmDoc},
        {m, "Kraus", kKrausDoc},
        {m, "StateSystemType", kSystemTypeDoc},
        {m, "Unitary", kUnitaryDoc},
        {m, "DensityMatrix", kDensityMatrixDoc},
        {m, "StateVector", kStateVectorDoc},
    };
    // The member is added here and not with the other classes' members because pybind11 converts a
    // default argument, and takes its text for the signature, when the function is registered.
    // Unitary's system_type default therefore needs the enumeration and its member name to exist
    // by then.
    classes.system_type.value("Q2Q1Q0", qi::State::Q2Q1Q0,
                              "if '10' is a quantum state,the qubit 1 will be '1', and the qubit 0 will be '0");
    // The handles refer to the Python classes and do not copy them, so members added through the
    // returned struct appear on the module's own classes.
    return classes;
}

}  // namespace Bindings
}  // namespace Kelvara3
