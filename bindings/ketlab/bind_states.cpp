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

template <class S>
const QIMatrix& matrix_part(const S& state) {
    return static_cast<const QIMatrix&>(state);
}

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
    const QIMatrix& m = matrix_part(state);
    return to_ndarray(m.dim(), [&m](std::size_t i) { return m.at(i); });
}

// The state evolved by a copy of the circuit (a circuit changes in place),
// without the GIL; the state is read in place.
template <class S>
S evolved(const S& self, const QCircuit& circuit) {
    const QCircuit gates = circuit;
    const SharedRead read(&self);
    return without_gil([&] { return self.evolve(gates); });
}

// Evolves the state in place and returns it (pybind11 hands back the very
// Python object). The evolved state is computed as by evolve and replaces
// the old one whole, so a thread reading the state meanwhile reads it as it
// was before or after; two in-place evolutions of one state take turns.
template <class S>
S& evolve_in_place(S& self, const QCircuit& circuit) {
    const ChangeTurn turn(&self);
    replace_when_unread(self, evolved(self, circuit));
    return self;
}

// A reading of a density matrix that takes long (an eigensolver), without
// the GIL.
template <class Read>
auto read_density_matrix(const DensityMatrix& self, Read read) {
    const SharedRead shared(&self);
    return without_gil([&] { return read(self); });
}

constexpr const char* kArrayDoc = "\n@brief Generate a numpy.ndarray object using data in self\n\n"
                                  "@return  a numpy.ndarray object\n            ";

void bind_unitary(py::class_<Unitary>& cls) {
    cls.def(py::init([](const QCircuit& qcircuit, State::SystemType system_type) {
                 const QCircuit circuit = qcircuit;
                 return without_gil([&] { return Unitary(circuit, system_type); });
             }),
             py::arg("qcircuit"),
             py::arg("system_type") = State::Q2Q1Q0,
             "\n@brief Constructs a Unitary operation from a quantum circuit and a system type.\n\n"
             "This constructor initializes a Unitary object based on the given quantum circuit and the "
             "specified system type.\n \n"
             "@param qcircuit The quantum circuit that defines the unitary operation.\n"
             "@param system_type The type of the system that the unitary operation acts on, with a default "
             "value of `SystemType::Q2Q1Q0`.\n            ")
        .def("ndarray", &square_ndarray<Unitary>, kArrayDoc)
        .def(
            "__eq__",
            [](const Unitary& self, const Unitary& other) {
                return matrices_equal(matrix_part(self), matrix_part(other));
            },
            py::is_operator(), py::arg("other"),
            "\n@brief Equality check. Determine if the internal data of two Unitary objects are equal.\n"
            "@param Unitary another Unitary object\n\n"
            "@return Bool if they are same, return true.\n            ")
        .def("__str__", &square_text<Unitary>);
}

void bind_density_matrix(py::class_<DensityMatrix>& cls) {
    constexpr const char* kDataDoc = "\n@brief Construct a density matrix based on the input 2D complex number array.\n"
                                     "@param data a 2D complex number array\n            ";
    cls.def(py::init<>(),
             "\n@brief Default constructor, which by default constructs a density matrix for a quantum system "
             "with only one qubit and its current state being all zeros.\n            ")
        .def(py::init<const DensityMatrix&>(), py::arg("other"),
             "\n@brief Generate a DensityMatrix object from another DensityMatrix\n"
             "@param other another DensityMatrix\n            ")
        // The constructors from numbers check the matrix with an eigensolver.
        .def(py::init([](const Numbers<std::vector<std::vector<Complex>>>& data) {
                 return without_gil([&] { return DensityMatrix(data.value); });
             }),
             py::arg("data"), kDataDoc)
        .def(py::init([](const Numbers<Eigen::MatrixXcd>& data) {
                 return without_gil([&] { return DensityMatrix(data.value); });
             }),
             py::arg("data"), kDataDoc)
        .def(py::init<std::size_t>(), py::arg("qbit_total"),
             "\n@brief Specify the total number of qubits in the quantum system and generate a density matrix "
             "where the state of each qubit is currently 0.\n"
             "@param qbit_total the total number of qubits in the quantum system\n            ")
        .def(py::init([](const StateVector& other) { return DensityMatrix(static_cast<const State&>(other)); }),
             py::arg("other"),
             "\n@brief Construct a new DensityMatrix object based on an existing StateVector object.\n"
             "@param other an existing StateVector object.\n            ")
        .def("ndarray", &square_ndarray<DensityMatrix>, kArrayDoc)
        .def("purity", &DensityMatrix::purity,
             "\n@brief Retrieve the purity of the density matrix.\n\n"
             "@return the purity of the density matrix\n            ")
        .def("evolve", &evolved<DensityMatrix>, py::arg("circuit"),
             "\n@brief Evolve the density matrix by the quantum circuit QCircuit; the internal data of this "
             "object are kept, and the result of the evolution is returned as a new DensityMatrix object.\n"
             "@param circuit a quantum circuit QCircuit\n\n"
             "@return a new DensityMatrix object\n            ")
        .def("update_by_evolve", &evolve_in_place<DensityMatrix>, py::arg("circuit"),
             "\n@brief Evolve the density matrix by the quantum circuit QCircuit and update the internal data "
             "of this object.\n"
             "@param circuit a quantum circuit QCircuit\n\n"
             "@return a new DensityMatrix object\n            ")
        .def(
            "is_valid",
            [](const DensityMatrix& self) {
                return read_density_matrix(self, [](const DensityMatrix& rho) { return rho.is_valid(); });
            },
             "\n@brief Validate the internal data of the density matrix.\n\n"
             "@return if is valid, return true\n            ")
        .def(
            "to_statevector",
            [](const DensityMatrix& self) {
                return read_density_matrix(self, [](const DensityMatrix& rho) { return rho.to_statevector(); });
            },
             "\n@brief Retrieve the corresponding state vector..\n\n"
             "@return the corresponding state vector\n            ")
        .def(
            "at",
            [](const DensityMatrix& self, std::size_t row, std::size_t col) { return matrix_part(self).at(row, col); },
            py::arg("row_idx"), py::arg("col_idx"),
            "\n@brief Retrieve a specific element of the internal data using matrix row and column indices\n"
            "@param row_idx row indices\n"
            "@param col_idx col indices\n\n"
            "@return a specific element of the internal data\n            ")
        .def("__eq__", &DensityMatrix::is_equal_with, py::is_operator(), py::arg("other"),
             "\n@brief Equality check. Determine if the internal data of two DensityMatrix objects are equal.\n"
             "@param DensityMatrix another DensityMatrix object\n\n"
             "@return Bool if they are same, return true.\n            ")
        .def("__str__", &square_text<DensityMatrix>)
        .def(
            "dim", [](const DensityMatrix& self) { return matrix_part(self).dim(); },
            "\n@brief Retrieve the number of ground states corresponding to the density matrix\n\n"
            "@return the number of ground states corresponding to the density matrix.\n            ");
}

void bind_state_vector(py::class_<StateVector>& cls) {
    constexpr const char* kDataDoc = "\n@brief Construct a state vector based on a given complex number array\n"
                                     "@param data a complex number array\n            ";
    cls.def(py::init<>(),
             "\n@brief Default constructor, which by default constructs a state vector for a quantum system "
             "with only one qubit and its current state being all zeros.\n            ")
        .def(py::init<const StateVector&>(), py::arg("other"),
             "\n@brief Generate a StateVector object from another StateVector object\n"
             "@param other another StateVector object\n            ")
        .def(py::init<const std::map<std::size_t, Complex>&>(), py::arg("data"),
             "\n@brief Construct a state vector based on the input dictionary\n"
             "@param data a dictionary\n            ")
        .def(py::init([](const Numbers<std::vector<Complex>>& data) { return StateVector(data.value); }),
             py::arg("data"), kDataDoc)
        .def(py::init([](Numbers<Eigen::VectorXcd> data) { return StateVector(std::move(data.value)); }),
             py::arg("data"), kDataDoc)
        .def(py::init<std::size_t>(), py::arg("qbit_total"),
             "\n@brief Specify the total number of qubits in the quantum system and generate a state vector "
             "where the state of each qubit is currently 0\n"
             "@param qbit_total the total number of qubits in the quantum system\n            ")
        .def("ndarray", &vector_ndarray, kArrayDoc)
        .def("purity", &StateVector::purity,
             "\n@brief Retrieve the purity of the state vector.\n\n"
             "@return the purity of the state vector\n            ")
        .def("evolve", &evolved<StateVector>, py::arg("circuit"),
             "\n@brief Evolve the quantum state by the quantum circuit QCircuit; the internal data of this "
             "object are kept, and the result is returned as a new StateVector object.\n"
             "@param circuit a quantum circuit QCircuit\n\n"
             "@return a new StateVector object\n            ")
        .def("update_by_evolve", &evolve_in_place<StateVector>, py::arg("circuit"),
             "\n@brief Evolve the quantum state by the quantum circuit QCircuit and update the internal data "
             "of this object.\n"
             "@param circuit a quantum circuit QCircuit\n\n"
             "@return a new StateVector object\n            ")
        .def("is_valid", &StateVector::is_valid,
             "\n@brief Check if the internal data of the state vector is valid.\n\n"
             "@return return true if is valid\n            ")
        .def(
            "get_density_matrix",
            // Through the State part, so that the state vector's own body runs.
            [](const StateVector& self) { return static_cast<const State&>(self).get_density_matrix(); },
            "\n@brief Retrieve the density matrix corresponding to the state vector.\n\n"
            "@return the density matrix corresponding to the state vector.\n            ")
        .def(
            "at", [](const StateVector& self, std::size_t idx) { return matrix_part(self).at(idx); },
            py::arg("idx"),
            "\n@brief Retrieve the element with index\n"
            "@param idx, the index of the element\n\n"
            "@return the element with index\n            ")
        .def("__eq__", &StateVector::is_equal_with, py::is_operator(), py::arg("other"),
             "\n@brief Equality check. Determine if the internal data of two StateVector objects are equal.\n"
             "@param StateVector another StateVector object\n\n"
             "@return Bool if they are same, return true.\n            ")
        .def("__str__", [](const StateVector& self) { return ndarray_text(vector_ndarray(self)); })
        .def(
            "dim", [](const StateVector& self) { return matrix_part(self).dim(); },
            "\n@brief Retrieve the number of ground states corresponding to the state vector\n\n"
            "@return the number of ground states corresponding to the state vector.\n            ");
}

}  // namespace

void bind_states(KetlabClasses& classes) {
    bind_unitary(classes.unitary);
    bind_density_matrix(classes.density_matrix);
    bind_state_vector(classes.state_vector);
}

}  // namespace Bindings
}  // namespace Kelvara3
