// The channel classes: QuantumChannel (a name only: its class is abstract and
// no Python object of it exists), then Chi, Choi, SuperOp and PTM, each built
// from a channel of any representation and evolving states into density
// matrices, then Kraus with its operator lists. The Python classes do not
// mirror the C++ inheritance: every argument names one concrete class.
#include <cstddef>
#include <string>
#include <type_traits>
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

// The Python name of each channel class, for the docstrings.
template <class Channel>
constexpr const char* kName = nullptr;
// def_from and def_equality build a std::string from kName<Channel>, and building one from a null
// pointer is undefined behaviour, so a further channel class needs its own specialization here
// before either template is instantiated for it.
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
    // Hands back the caller's object itself. The reference holds for the whole call because the
    // Python argument it came from stays alive that long.
    return channel;
}
// Overload resolution prefers this plain function to the template above when the argument is a
// Kraus. Returning by value is what makes the copy, and it is made while the GIL is still held, so
// no Python thread can append an operator halfway through it.
Kraus readable(const Kraus& channel) { return channel; }

// def_from instantiates this once per source class. With Source equal to Channel the expression
// Channel(source) is the copy constructor; for Kraus that means two copies, the guarded one from
// readable and then the result.
template <class Channel, class Source>
Channel converted(const Source& other) {
    // A const reference fits both overloads of readable: it refers to the caller's channel, or it
    // extends the life of the Kraus copy to the end of the function. This has to come before
    // without_gil, since the copy relies on the GIL.
    const auto& source = readable(other);
    return without_gil([&] { return Channel(source); });
}

// The state is read in place, announced: it may be evolved in place meanwhile.
template <class Channel, class S>
DensityMatrix evolved_by(const Channel& self, const S& state) {
    // Taken before the GIL is released, as in converted: a Kraus is copied here, so a later
    // append, clear or push on the Python object does not reach the evolution.
    const auto& channel = readable(self);
    // Has to be a named variable: a temporary would end at the semicolon, before evolve has read
    // the state. It is counterpart to ChangeTurn and replace_when_unread, with which
    // update_by_evolve changes a state in place.
    const SharedRead read(&state);
    return without_gil([&] { return channel.evolve(state); });
}

// One constructor per source class, in the order given: the copy constructor
// when the source is the class itself, else the conversion.
template <class Channel, class... Sources>
void def_from(py::class_<Channel>& cls) {
    // The fold below uses the comma operator, which runs from left to right, so the order of
    // Sources is the order in which pybind11 lists and tries the overloads. The temporary
    // docstrings may end with each def call because pybind11 keeps its own copy.
    const std::string name(kName<Channel>);
    // Compares names by their text. In def_from<Chi, Chi, Choi, ...> the source "Chi" gives "A
    // copy of other, a Chi." and the source "Choi" gives "The channel other, a Choi, converted to
    // the Chi form."
    const auto from = [&name](const std::string& source) {
        return source == name ? "A copy of other, a " + name + "."
                              : "The channel other, a " + source + ", converted to the " + name + " form.";
    };
    (cls.def(py::init(&converted<Channel, Sources>), py::arg("other"), from(kName<Sources>).c_str()), ...);
}

// Both overloads end in evolved_by; the state type written in each lambda selects its
// instantiation and gives the signature that Python shows.
template <class Channel>
void def_evolve(py::class_<Channel>& cls) {
    cls.def(
        "evolve", [](const Channel& self, const DensityMatrix& state) { return evolved_by(self, state); },
        py::arg("state"),
        "The channel applied to state, a DensityMatrix, as a new DensityMatrix; state is left as it is.");
    cls.def(
        "evolve", [](const Channel& self, const StateVector& state) { return evolved_by(self, state); },
        py::arg("state"),
        "The channel applied to the density matrix of state, a StateVector, as a new DensityMatrix; state is "
        "left as it is.");
}

// With py::is_operator an operand that pybind11 cannot convert gives NotImplemented instead of a
// TypeError, so Python goes on to its fallback and a comparison such as chi == 3 is simply False.
// The parameter arg is the keyword name shown in the signature.
template <class Channel>
void def_equality(py::class_<Channel>& cls, const char* arg) {
    const std::string n(kName<Channel>);
    const std::string what = std::is_same_v<Channel, Kraus> ? "operator lists" : "matrix";
    cls.def("__eq__", &Channel::is_equal_with, py::is_operator(), py::arg(arg),
            ("Whether the other " + n + " has the same input and output dimensions and the same " + what +
             ", every element within 1e-4 in its real and its imaginary part.")
                .c_str());
}

// These count the dimension of the states, not the size of the representation matrix: a one-qubit
// SuperOp reports 2 and 2, although its matrix is 4 x 4.
template <class Channel>
void def_dimensions(py::class_<Channel>& cls) {
    cls.def("get_input_dim", &Channel::get_input_dim,
            "The dimension of the states the channel takes, an int: 2**n for n qubits.");
    cls.def("get_output_dim", &Channel::get_output_dim,
            "The dimension of the states the channel gives, an int: 2**n for n qubits.");
}

// The representation matrix as numpy writes it.
template <class Channel>
void def_text(py::class_<Channel>& cls) {
    // Suits the classes that are one matrix. Kraus holds lists of operators instead, so bind_kraus
    // registers its own __str__.
    cls.def("__str__", [](const Channel& self) { return matrix_text(self); });
}

void bind_chi(py::class_<Chi>& cls) {
    // The first template argument is the class being built and the rest are its sources, so the
    // second Chi stands for the copy constructor.
    def_from<Chi, Chi, Choi, PTM, SuperOp, Kraus>(cls);
    def_evolve(cls);
    def_equality(cls, "other");
    def_dimensions(cls);
    // The lambda makes self a Chi in the signature; matrix_ndarray itself is registered in
    // bind_matrix as a method of Matrix.
    cls.def(
        "ndarray", [](const Chi& self) { return matrix_ndarray(self); },
        "The chi matrix as a new 2-D complex128 numpy array.");
    def_text(cls);
}

// Here __eq__ is registered before evolve, unlike in Chi, SuperOp and PTM. The order of names is
// visible to users, so lining the functions up would change what they see.
void bind_choi(py::class_<Choi>& cls) {
    def_from<Choi, Kraus, Choi, PTM, Chi, SuperOp>(cls);
    def_equality(cls, "other");
    def_evolve(cls);
    def_dimensions(cls);
    def_text(cls);
}

void bind_superop(py::class_<SuperOp>& cls) {
    def_from<SuperOp, Choi, SuperOp, Chi, PTM, Kraus>(cls);
    def_evolve(cls);
    def_equality(cls, "other");
    def_dimensions(cls);
    def_text(cls);
}

void bind_ptm(py::class_<PTM>& cls) {
    def_from<PTM, Choi, PTM, Chi, SuperOp, Kraus>(cls);
    def_evolve(cls);
    // The keyword is "state" here and "other" in the remaining channel classes. The == operator
    // passes its operand by position, so only the signature and an explicit __eq__(state=...)
    // depend on it.
    def_equality(cls, "state");
    def_dimensions(cls);
    def_text(cls);
}

void bind_kraus(py::class_<Kraus>& cls) {
    // The constructor texts are kept in locals because two overloads share each of them.
    const std::string one_list =
        "The channel rho -> sum_k L_k rho L_k^dagger of the operators L_k in left, a list of 2-D arrays or "
        "of Matrix objects of one size; the right list stays empty.";
    // Operators pair up by position: left [A, B] with right [C, D] stands for C rho A^dagger + D
    // rho B^dagger, which is why two non-empty lists need one length.
    const std::string two_lists =
        "The channel rho -> sum_k R_k rho L_k^dagger of the operators L_k in left and R_k in right, two lists "
        "of 2-D arrays or of Matrix objects, all of one size; two non-empty lists have the same length.";
    const std::string single =
        "The channel rho -> L rho L^dagger of the one operator L given as matrix, a 2-D array or a Matrix; "
        "the right list stays empty.";
    const auto push_doc = [](const char* side) {
        return std::string("Appends a copy of val, a Matrix or a 2-D array, to the ") + side +
               " operator list; RuntimeError, and nothing changes, when its size differs from the operators' "
               "already held.";
    };
    const auto list_doc = [](const char* side) {
        return std::string("The ") + side + " operators, as a new list of Matrix objects.";
    };
    const std::string left_push = push_doc("left");
    const std::string right_push = push_doc("right");

    cls.def(py::init<>(), "A channel without operators: both lists empty, both dimensions 0.")
        .def(py::init([](const MatrixList& left) { return Kraus(left.operators); }), py::arg("left"),
             one_list.c_str())
        .def(py::init([](const OperatorList& left) { return Kraus(left.operators); }), py::arg("left"),
             one_list.c_str())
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
    // Registered after the list and single-operator constructors, so pybind11 comes to the channel
    // sources last within a pass over the overloads.
    def_from<Kraus, Choi, Chi, SuperOp, PTM, Kraus>(cls);
    cls.def("__str__", [](const Kraus& self) { return self.to_string(true); });
    // Compares operators, not their effect: the lists [I] and [-I] describe the same channel, as
    // the signs cancel in L rho L^dagger, yet they are unequal element by element.
    def_equality(cls, "other");
    def_evolve(cls);
    def_dimensions(cls);
    // Python gets a new list, so appending to it leaves the channel as it was; left_push_back,
    // right_push_back and append are the ways to add operators. These methods run with the GIL
    // held, which is what the copy made by readable counts on.
    cls.def("left", &Kraus::left, list_doc("left").c_str())
        .def("right", &Kraus::right, list_doc("right").c_str())
        .def("clear", &Kraus::clear, "Empties both operator lists and sets both dimensions to 0.")
        .def("append", &Kraus::append, py::arg("other"),
             "Appends the left operators of other, a Kraus, to the left list and its right operators to the "
             "right list, and returns True; RuntimeError, and nothing changes, when the sizes differ or the "
             "two lists would end up non-empty and of different lengths.")
        .def(
            "left_push_back", [](Kraus& self, const QIMatrix& val) { self.push_back(val, Kraus::LEFT); },
            py::arg("val"), left_push.c_str())
        .def(
            "left_push_back",
            [](Kraus& self, Numbers<Eigen::MatrixXcd> val) {
                // The converted array is already this call's own copy, so it is moved into the
                // list; the Matrix overload uses push_back because its argument still belongs to
                // the caller.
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
