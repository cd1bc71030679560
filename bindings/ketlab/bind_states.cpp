// The members of the state classes Unitary, DensityMatrix and StateVector.
// What the states offer of their matrix (elements, dimension, array and text
// forms, the equality of Unitary) works on the object's matrix part, never on
// its State part.
#include <complex>
#include <cstddef>
#include <map>
#include <utility>
#include <vector>

#include <pybind11/pybind11.h>

#include "Core/QuantumCircuit/QCircuit.h"
#include "KetlabBindings.h"
#include "QuantumInformation/DensityMatrix.h"
#include "QuantumInformation/State.h"
#include "QuantumInformation/StateVector.h"
#include "QuantumInformation/Unitary.h"
#include "WithoutGil.h"

namespace py = pybind11;

namespace Kelvara3 {
namespace Bindings {

namespace {

using QuantumInformation::DensityMatrix;
using QuantumInformation::State;
using QuantumInformation::StateVector;
using QuantumInformation::Unitary;

// The cast picks one base explicitly, so a call such as at or dim on the result is looked up in
// QIMatrix alone. It copies nothing: the reference is good only while the state lives and is not
// being replaced.
template <class S>
const QIMatrix& matrix_part(const S& state) {
    return static_cast<const QIMatrix&>(state);
}

// A template so that each class gets a function whose self has its own type, which cls.def can
// then take by address. It builds a Python object and therefore needs the GIL.
template <class S>
py::array_t<Complex> square_ndarray(const S& state) {
    return matrix_ndarray(matrix_part(state));
}

template <class S>
std::string square_text(const S& state) {
    return matrix_text(matrix_part(state));
}

// The amplitudes as a 1-D array of dim() elements.
py::array_t<Complex> vector_ndarray(const StateVector& state) {
    // matrix_ndarray would give a 2-D array, so the amplitudes are read one by one through the
    // single-index at. One qubit in |0> comes out as [1, 0] with shape (2,).
    const QIMatrix& m = matrix_part(state);
    return to_ndarray(m.dim(), [&m](std::size_t i) { return m.at(i); });
}

// The state evolved by a copy of the circuit (a circuit changes in place),
// without the GIL; the state is read in place.
template <class S>
S evolved(const S& self, const QCircuit& circuit) {
    // Copied while the GIL is held; once it is released another thread could add gates to the
    // caller's circuit during the evolution.
    const QCircuit gates = circuit;
    // Announced before the GIL is released and kept until the result exists, so an
    // update_by_evolve in another thread does not replace the matrix under this reading.
    const SharedRead read(&self);
    return without_gil([&] { return self.evolve(gates); });
}

// Evolves the state in place and returns it (pybind11 hands back the very
// Python object). The evolved state is computed as by evolve and replaces
// the old one whole, so a thread reading the state meanwhile reads it as it
// was before or after; two in-place evolutions of one state take turns.
template <class S>
S& evolve_in_place(S& self, const QCircuit& circuit) {
    // The turn covers both the computation and the replacement. Take |0> and two threads that each
    // apply an X gate: in turn they give |1> and then |0>, but if both started from the old |0>
    // each would compute |1> and one gate would be lost.
    const ChangeTurn turn(&self);
    // The argument is complete before the call, so the SharedRead inside evolved has already ended
    // when replace_when_unread starts; holding one across this line would make the thread one of
    // the readers that the replacement has to outlast. If the evolution throws, the state has not
    // been touched.
    replace_when_unread(self, evolved(self, circuit));
    // pybind11 finds the Python object already registered for this address and returns it, so the
    // new value has to be put into self and not into another object.
    return self;
}

// A reading of a density matrix that takes long (an eigensolver), without
// the GIL.
template <class Read>
auto read_density_matrix(const DensityMatrix& self, Read read) {
    // Keeps the state from being replaced until read has returned. The plain auto return type
    // drops references, so the caller gets a value that no longer depends on the matrix once the
    // announcement ends.
    const SharedRead shared(&self);
    return without_gil([&] { return read(self); });
}


constexpr const char* kSquareArrayDoc = "The matrix as a new 2-D complex128 numpy array.";

// pybind11 converts a default argument when def runs, so the enumeration behind State::Q2Q1Q0 must
// be registered by then; declare_classes sees to that. For the size, a circuit whose highest qubit
// is 2 gives n = 3 and an 8 x 8 matrix, even if qubits 0 and 1 carry no gate; index 5, binary 101,
// has qubits 0 and 2 set.
void bind_unitary(py::class_<Unitary>& cls) {
    cls.def(py::init([](const QCircuit& qcircuit, State::SystemType system_type) {
                 // Same rule as in evolved: copy the circuit under the GIL, then compute from the
                 // copy without it.
                 const QCircuit circuit = qcircuit;
                 return without_gil([&] { return Unitary(circuit, system_type); });
             }),
             py::arg("qcircuit"),
             py::arg("system_type") = State::Q2Q1Q0,
             "The unitary of qcircuit, a kelvara.core.QCircuit: a 2**n x 2**n matrix, n being one more than "
             "the circuit's highest qubit, whose index has qubit k as bit k (system_type, "
             "StateSystemType.Q2Q1Q0 by default, the only member).")
        .def("ndarray", &square_ndarray<Unitary>, kSquareArrayDoc)
        .def(
            "__eq__",
            [](const Unitary& self, const Unitary& other) {
                // The tolerance is that of Matrix, since the same function compares both. No
                // member registered for Unitary changes it, so its readings need no SharedRead.
                return matrices_equal(matrix_part(self), matrix_part(other));
            },
            py::is_operator(), py::arg("other"),
            "Whether other has the same size and every element within 1e-4 in its real and its imaginary "
            "part.")
        .def("__str__", &square_text<Unitary>);
}

// Members that change the object go through evolve_in_place, and readings that release the GIL
// announce themselves with SharedRead. A new member has to keep to the same scheme, or it could
// read a matrix while another thread replaces it.
void bind_density_matrix(py::class_<DensityMatrix>& cls) {
    constexpr const char* kDataDoc =
        "The density matrix given by data, a square 2-D array or list of rows of numbers, 2**n x 2**n for "
        "n qubits; RuntimeError unless it is a density matrix (see is_valid).";
    cls.def(py::init<>(),
             "One qubit in |0>: the density matrix [[1, 0], [0, 0]].")
        .def(py::init<const DensityMatrix&>(), py::arg("other"), "A copy of other.")
        // The constructors from numbers check the matrix with an eigensolver.
        .def(py::init([](const Numbers<std::vector<std::vector<Complex>>>& data) {
                 // data.value is C++ storage filled by the argument conversion and kept for the
                 // whole call, so the constructor touches no Python object while the GIL is
                 // released.
                 return without_gil([&] { return DensityMatrix(data.value); });
             }),
             py::arg("data"), kDataDoc)
        .def(py::init([](const Numbers<Eigen::MatrixXcd>& data) {
                 return without_gil([&] { return DensityMatrix(data.value); });
             }),
             py::arg("data"), kDataDoc)
        .def(py::init<std::size_t>(), py::arg("qbit_total"),
             "qbit_total qubits, every one in |0>: a 2**qbit_total x 2**qbit_total matrix with 1 in its "
             "first element and 0 elsewhere.")
        .def(py::init([](const StateVector& other) { return DensityMatrix(static_cast<const State&>(other)); }),
             py::arg("other"),
             "The density matrix |psi><psi| of other, a StateVector.")
        .def("ndarray", &square_ndarray<DensityMatrix>, kSquareArrayDoc)
        .def("purity", &DensityMatrix::purity,
             "The purity trace(rho @ rho), a complex number: 1 for a pure state, 1/2**n for the maximally "
             "mixed state of n qubits.")
        .def("evolve", &evolved<DensityMatrix>, py::arg("circuit"),
             "U rho U^dagger as a new DensityMatrix, U being the unitary of circuit (a kelvara.core.QCircuit); "
             "this density matrix is left as it is.")
        .def("update_by_evolve", &evolve_in_place<DensityMatrix>, py::arg("circuit"),
             "Replaces this density matrix rho by U rho U^dagger, U being the unitary of circuit (a "
             "kelvara.core.QCircuit), and returns this same DensityMatrix.")
        .def(
            "is_valid",
            [](const DensityMatrix& self) {
                // This and to_statevector release the GIL for their eigensolver, hence the detour
                // through read_density_matrix; purity, at and dim are plain calls that take
                // neither step here.
                return read_density_matrix(self, [](const DensityMatrix& rho) { return rho.is_valid(); });
            },
            "Whether the matrix is a density matrix: trace 1 within 1e-4 and no negative eigenvalue "
            "(beyond rounding).")
        .def(
            "to_statevector",
            [](const DensityMatrix& self) {
                // [[0.5, 0.5], [0.5, 0.5]] is pure and gives two amplitudes of size 0.7071 with a
                // common phase; [[0.5, 0], [0, 0.5]] has purity 0.5 and gives the empty list, so
                // callers should test for that before using the result.
                return read_density_matrix(self, [](const DensityMatrix& rho) { return rho.to_statevector(); });
            },
            "The amplitudes of the pure state this density matrix is, as a list of complex numbers (fixed "
            "up to a global phase); an empty list for a mixed state.")
        .def(
            "at",
            [](const DensityMatrix& self, std::size_t row, std::size_t col) { return matrix_part(self).at(row, col); },
            py::arg("row_idx"), py::arg("col_idx"),
            "The element in row row_idx and column col_idx (both counted from 0), a complex number.")
        .def("__eq__", &DensityMatrix::is_equal_with, py::is_operator(), py::arg("other"),
             "Whether other is the same density matrix, every element within 1e-4 in its real and its "
             "imaginary part.")
        .def("__str__", &square_text<DensityMatrix>)
        .def(
            "dim", [](const DensityMatrix& self) { return matrix_part(self).dim(); },
            "The dimension of the state space, an int: the number of rows (and columns) of the matrix, "
            "2**n for n qubits.");
}

// The type of the argument decides its meaning: the int 3 asks for three qubits, thus 8
// amplitudes; the dict {5: 1} also needs three qubits, as index 5 does not fit in two; the list
// [1, 1, 1] is padded to four entries and normalised to 0.5774, 0.5774, 0.5774 and 0.
void bind_state_vector(py::class_<StateVector>& cls) {
    constexpr const char* kDataDoc =
        "The state with the amplitudes in data, a list or 1-D array of numbers, normalised; n qubits hold "
        "2**n amplitudes, and a shorter list is padded with zeros to the next power of two.";
    cls.def(py::init<>(),
             "One qubit in |0>: the amplitudes [1, 0].")
        .def(py::init<const StateVector&>(), py::arg("other"), "A copy of other.")
        .def(py::init<const std::map<std::size_t, Complex>&>(), py::arg("data"),
             "The state with the amplitudes of data, a dict from basis-state index to amplitude "
             "(missing indices hold 0), normalised, with 2**n amplitudes for the fewest qubits n that hold "
             "the largest index.")
        .def(py::init([](const Numbers<Amplitudes>& data) {
                 // The pointer leads into the converted argument, which ends with the call, so
                 // StateVector must not hold on to it. The overload after this one owns a vector
                 // and moves it in instead.
                 return StateVector(data.value.data(), data.value.size());
             }),
             py::arg("data"), kDataDoc)
        .def(py::init([](Numbers<Eigen::VectorXcd> data) { return StateVector(std::move(data.value)); }),
             py::arg("data"), kDataDoc)
        .def(py::init<std::size_t>(), py::arg("qbit_total"),
             "qbit_total qubits, every one in |0>: 2**qbit_total amplitudes, the first 1 and the others 0.")
        .def("ndarray", &vector_ndarray,
             "The amplitudes as a new 1-D complex128 numpy array; qubit k is bit k of an amplitude's "
             "index.")
        .def("purity", &StateVector::purity,
             "The purity (sum of |amplitude|**2)**2, a complex number: 1 for a normalised state.")
        .def("evolve", &evolved<StateVector>, py::arg("circuit"),
             "U psi as a new StateVector, U being the unitary of circuit (a kelvara.core.QCircuit); this "
             "state is left as it is.")
        .def("update_by_evolve", &evolve_in_place<StateVector>, py::arg("circuit"),
             "Replaces this state psi by U psi, U being the unitary of circuit (a kelvara.core.QCircuit), "
             "and returns this same StateVector.")
        .def("is_valid", &StateVector::is_valid,
             "Whether the state is normalised: norm 1 within 1e-4.")
        .def(
            "get_density_matrix",
            // Through the State part, so that the state vector's own body runs.
            [](const StateVector& self) { return static_cast<const State&>(self).get_density_matrix(); },
            "The density matrix |psi><psi| of this state, as a Matrix.")
        .def(
            "at", [](const StateVector& self, std::size_t idx) { return matrix_part(self).at(idx); },
            py::arg("idx"),
            "The amplitude of basis state idx (counted from 0), a complex number.")
        .def("__eq__", &StateVector::is_equal_with, py::is_operator(), py::arg("other"),
             "Whether other is the same state on the same qubits, every amplitude within 1e-4 in its real "
             "and its imaginary part.")
        .def("__str__", [](const StateVector& self) { return ndarray_text(vector_ndarray(self)); })
        .def(
            "dim", [](const StateVector& self) { return matrix_part(self).dim(); },
            "The dimension of the state space, an int: the number of amplitudes, 2**n for n qubits.");
}

}  // namespace

// The DensityMatrix constructor names StateVector in its signature before that class has members;
// this works because the class objects already exist, so only the order of names and overloads
// within each class matters here.
void bind_states(KetlabClasses& classes) {
    bind_unitary(classes.unitary);
    bind_density_matrix(classes.density_matrix);
    bind_state_vector(classes.state_vector);
}

}  // namespace Bindings
}  // namespace Kelvara3
