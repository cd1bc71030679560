// The channel classes: QuantumChannel (a name only: its class is abstract and
// no Python object of it exists), then Chi, Choi, SuperOp and PTM, each built
// from a channel of any representation and evolving states into density
// matrices, then Kraus with its operator lists. The Python classes do not
// mirror the C++ inheritance: every argument names one concrete class.
#include <cstddef>
#include <string>
#include <vector>

#include <pybind11/pybind11.h>

#include "KetlabBindings.h"
#include "QuantumInformation/Chi.h"
#include "QuantumInformation/Choi.h"
#include "QuantumInformation/DensityMatrix.h"
#include "QuantumInformation/Kraus.h"
#include "QuantumInformation/PTM.h"
#include "QuantumInformation/QuantumChannel.h"
#include "QuantumInformation/StateVector.h"
#include "QuantumInformation/SuperOp.h"
#include "WithoutGil.h"

namespace py = pybind11;

namespace Kelvara3 {
namespace Bindings {

namespace {

using QuantumInformation::Chi;
using QuantumInformation::Choi;
using QuantumInformation::DensityMatrix;
using QuantumInformation::Kraus;
using QuantumInformation::PTM;
using QuantumInformation::StateVector;
using QuantumInformation::SuperOp;

// Every member's docstring: a line break, the lines, twelve blanks.
std::string doc(const std::string& lines) { return "\n" + lines + "\n            "; }

// The Python name of each channel class, for the docstrings.
template <class Channel>
constexpr const char* kName = nullptr;
template <>
constexpr const char* kName<Kraus> = "Kraus";
template <>
constexpr const char* kName<Choi> = "Choi";
template <>
constexpr const char* kName<SuperOp> = "SuperOp";
template <>
constexpr const char* kName<Chi> = "Chi";
template <>
constexpr const char* kName<PTM> = "PTM";

// What a conversion or an evolution reads without the GIL: a Kraus, whose
// lists change in place, as a copy; any other channel as it is (no method
// changes it).
template <class Channel>
const Channel& readable(const Channel& channel) {
    return channel;
}
Kraus readable(const Kraus& channel) { return channel; }

template <class Channel, class Source>
Channel converted(const Source& other) {
    const auto& source = readable(other);
    return without_gil([&] { return Channel(source); });
}

// The state is read in place, announced: it may be evolved in place meanwhile.
template <class Channel, class S>
DensityMatrix evolved_by(const Channel& self, const S& state) {
    const auto& channel = readable(self);
    const SharedRead read(&state);
    return without_gil([&] { return channel.evolve(state); });
}

// One constructor per source class, in the order given: the copy constructor
// when the source is the class itself, else the conversion.
template <class Channel, class... Sources>
void def_from(py::class_<Channel>& cls) {
    const std::string name(kName<Channel>);
    (cls.def(py::init(&converted<Channel, Sources>), py::arg("other"),
             doc("@brief Generate " + name + " object based on a " + kName<Sources> + " object\n" +
                 "@param other a quantum channel as a " + kName<Sources> + " object")
                 .c_str()),
     ...);
}

template <class Channel>
void def_evolve(py::class_<Channel>& cls) {
    const std::string result = "@return DensityMatrix a DensityMatrix object as result of evolving.";
    cls.def(
        "evolve", [](const Channel& self, const DensityMatrix& state) { return evolved_by(self, state); },
        py::arg("state"),
        doc("@brief Evolve a quantum state (density matrix) and return the result as a DensityMatrix "
            "object.\n@param state a DensityMatrix object as a quantum state\n\n" + result)
            .c_str());
    cls.def(
        "evolve", [](const Channel& self, const StateVector& state) { return evolved_by(self, state); },
        py::arg("state"),
        doc("@brief Evolve a quantum state (state vector).\n@param state a StateVector object as a quantum "
            "state\n\n" + result)
            .c_str());
}

template <class Channel>
void def_equality(py::class_<Channel>& cls, const char* arg, const char* param) {
    const std::string n(kName<Channel>);
    cls.def("__eq__", &Channel::is_equal_with, py::is_operator(), py::arg(arg),
            doc("@brief Equality check. Determine if the internal data of two " + n + " objects are equal.\n" +
                "@param " + param + " another " + n + " object\n\n@return Bool if they are same, return true.")
                .c_str());
}

// Chi's get_output_dim ends with its last line break, without the blanks.
template <class Channel>
void def_dimensions(py::class_<Channel>& cls, bool output_doc_unindented = false) {
    const std::string output = "\n@brief Get the output dimension of the QuantumChannel\n\n"
                               "@return size_t the output dimension of the QuantumChannel\n";
    cls.def("get_input_dim", &Channel::get_input_dim,
            doc("@brief Get the input dimension of the QuantumChannel\n\n"
                "@return size_t the input dimension of the QuantumChannel")
                .c_str());
    cls.def("get_output_dim", &Channel::get_output_dim,
            (output_doc_unindented ? output : output + "            ").c_str());
}

// The representation matrix as numpy writes it.
template <class Channel>
void def_text(py::class_<Channel>& cls) {
    cls.def("__str__", [](const Channel& self) { return matrix_text(self); });
}

void bind_chi(py::class_<Chi>& cls) {
    def_from<Chi, Chi, Choi, PTM, SuperOp, Kraus>(cls);
    def_evolve(cls);
    def_equality(cls, "other", "other");
    def_dimensions(cls, true);
    cls.def(
        "ndarray", [](const Chi& self) { return matrix_ndarray(self); },
        doc("@brief Return internal data as a numpy.ndarray.\n@return numpy.ndarray The internal data.").c_str());
    def_text(cls);
}

void bind_choi(py::class_<Choi>& cls) {
    def_from<Choi, Kraus, Choi, PTM, Chi, SuperOp>(cls);
    def_equality(cls, "other", "other");
    def_evolve(cls);
    def_dimensions(cls);
    def_text(cls);
}

void bind_superop(py::class_<SuperOp>& cls) {
    def_from<SuperOp, Choi, SuperOp, Chi, PTM, Kraus>(cls);
    def_evolve(cls);
    def_equality(cls, "other", "other");
    def_dimensions(cls);
    def_text(cls);
}

void bind_ptm(py::class_<PTM>& cls) {
    def_from<PTM, Choi, PTM, Chi, SuperOp, Kraus>(cls);
    def_evolve(cls);
    def_equality(cls, "state", "other");
    def_dimensions(cls);
    def_text(cls);
}

void bind_kraus(py::class_<Kraus>& cls) {
    const std::string one_list = "@brief Construct a Kraus object based on a list of operators (an array of 2D "
                                 "matrices)..\n@detail The left operator list of the generated Kraus object is "
                                 "constructed from the input array of matrices, while the right operator list is "
                                 "empty\n";
    const std::string two_lists =
        doc("@brief Construct a Kraus object based on two lists of operators (arrays of 2D matrices).\n"
            "@detail The left operator list of the generated Kraus object is constructed from the first input "
            "array, and the right operator list is constructed from the second input array.\n"
            "@param left a kraus operator list for left operator list of the generated Kraus object\n"
            "@param right a kraus operator list for right operator list of the generated Kraus object");
    const std::string single =
        doc("@brief Construct a Kraus object based on a single operator (a 2D matrix).\n"
            "@detail The left operator list of the generated Kraus object is constructed from the input. The "
            "right operator list of the generated Kraus object is empty.\n"
            "@param matrix a single operator (a 2D matrix)");
    const auto push_doc = [](const char* side) {
        return doc(std::string("@brief Add the data from a Matrix object to the end of the ") + side +
                   " operator list inside a Kraus object\n@param val a Matrix object");
    };
    const auto list_doc = [](const char* side) {
        return doc(std::string("@brief Retrieve the list of ") + side + " operators inside a Kraus object\n\n" +
                   "@return the list of " + side + " operators inside a Kraus object");
    };
    const std::string left_push = push_doc("left");
    const std::string right_push = push_doc("right");

    cls.def(py::init<>(), doc("@brief Default constructor, generates a Kraus object with no elements").c_str())
        .def(py::init([](const MatrixList& left) { return Kraus(left.operators); }), py::arg("left"),
             doc(one_list + "@param left a kraus operator list").c_str())
        .def(py::init([](const OperatorList& left) { return Kraus(left.operators); }), py::arg("left"),
             doc(one_list + "@param right a kraus operator list").c_str())
        .def(py::init([](const MatrixList& left, const MatrixList& right) {
                 return Kraus(left.operators, right.operators);
             }),
             py::arg("left"), py::arg("right"), two_lists.c_str())
        .def(py::init([](const OperatorList& left, const OperatorList& right) {
                 return Kraus(left.operators, right.operators);
             }),
             py::arg("left"), py::arg("right"), two_lists.c_str())
        .def(py::init([](const Numbers<Eigen::MatrixXcd>& matrix) { return Kraus(matrix.value); }),
             py::arg("matrix"), single.c_str())
        .def(py::init<const QIMatrix&>(), py::arg("matrix"), single.c_str());
    def_from<Kraus, Choi, Chi, SuperOp, PTM, Kraus>(cls);
    cls.def("__str__", [](const Kraus& self) { return self.to_string(true); });
    def_equality(cls, "other", "Kraus");
    def_evolve(cls);
    def_dimensions(cls);
    cls.def("left", &Kraus::left, list_doc("left").c_str())
        .def("right", &Kraus::right, list_doc("right").c_str())
        .def("clear", &Kraus::clear, doc("@brief Clear the data in Kraus object").c_str())
        .def("append", &Kraus::append, py::arg("other"),
             doc("@brief Append the internal data of another Kraus object to the end of the current Kraus "
                 "object's internal data\n@param other another Kraus object")
                 .c_str())
        .def(
            "left_push_back", [](Kraus& self, const QIMatrix& val) { self.push_back(val, Kraus::LEFT); },
            py::arg("val"), left_push.c_str())
        .def(
            "left_push_back",
            [](Kraus& self, Numbers<Eigen::MatrixXcd> val) {
                self.emplace_back(QIMatrix(std::move(val.value)), Kraus::LEFT);
            },
            py::arg("val"), left_push.c_str())
        .def(
            "right_push_back", [](Kraus& self, const QIMatrix& val) { self.push_back(val, Kraus::RIGHT); },
            py::arg("val"), right_push.c_str())
        .def(
            "right_push_back",
            [](Kraus& self, Numbers<Eigen::MatrixXcd> val) {
                self.emplace_back(QIMatrix(std::move(val.value)), Kraus::RIGHT);
            },
            py::arg("val"), right_push.c_str());
}

}  // namespace

void bind_channels(KetlabClasses& classes) {
    // QuantumChannel has no members.
    bind_chi(classes.chi);
    bind_choi(classes.choi);
    bind_superop(classes.superop);
    bind_ptm(classes.ptm);
    bind_kraus(classes.kraus);
}

}  // namespace Bindings
}  // namespace Kelvara3
