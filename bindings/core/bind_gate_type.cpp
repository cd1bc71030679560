// GateType: every gate kind under its name in the C++ enumeration.
#include <cstdint>
#include <string>

#include <pybind11/pybind11.h>

#include "Core/QuantumCircuit/QuantumGate/GateType.h"
#include "CoreBindings.h"

namespace py = pybind11;

namespace Kelvara3 {
namespace Bindings {

namespace {

// Compares the left operand's integer with the right operand, as pybind11 does
// for unscoped enumerations: a member equals the plain integer of its value,
// and never None. The integer is taken first, so that an object whose
// __init__ never ran is refused whatever it is compared with.
bool equal_as_int(const py::object& self, const py::object& other) {
    const py::int_ value(self);
    return !other.is_none() && value.equal(other);
}

GateType kind_of(std::int32_t value) { return require_gate_kind(static_cast<GateType>(value)); }

}  // namespace

GateType require_gate_kind(GateType type) {
    if (gate_type_name_map().count(type) == 0) {
        throw py::value_error(std::to_string(static_cast<std::int32_t>(type)) + " is not a valid GateType");
    }
    return type;
}

void bind_gate_type(py::module_& m) {
    py::enum_<GateType> kinds(m, "GateType",
                              "Gate kinds; members compare equal to their integer values.\n\n"
                              "Example:\n\n"
                              ">>> core.GateType.RX == 14, core.GateType(14).name\n"
                              "(True, 'RX')\n"
                              ">>> core.RX(0, 0.5).gate_type() == core.GateType.RX\n"
                              "True");
    // Members carry the C++ enumerators' names: the display names, except
    // MEASURE's ("Measure").
    for (const auto& [type, name] : gate_type_name_map()) {
        kinds.value(type == GateType::MEASURE ? "MEASURE" : name.c_str(), type);
    }
    // The C++ enumeration is scoped, for which pybind11 compares members only
    // with members of the same enumeration; replace that comparison.
    kinds.attr("__eq__") = py::cpp_function(
        [](const py::object& self, const py::object& other) { return equal_as_int(self, other); },
        py::name("__eq__"), py::is_method(kinds), py::arg("other"));
    kinds.attr("__ne__") = py::cpp_function(
        [](const py::object& self, const py::object& other) { return !equal_as_int(self, other); },
        py::name("__ne__"), py::is_method(kinds), py::arg("other"));
    // pybind11's enumerations are made from any integer, and a value that
    // names no kind (12) fails far from where it was made, deep in the core
    // as IndexError "map::at". Replace the two ways to make a member, from an
    // integer and from a pickle, by ones that take kinds only.
    for (const char* maker : {"__init__", "__getstate__", "__setstate__"}) py::delattr(kinds, maker);
    kinds.def(py::init(&kind_of), py::arg("value"));
    kinds.def(py::pickle([](GateType type) { return static_cast<std::int32_t>(type); }, &kind_of));
}

}  // namespace Bindings
}  // namespace Kelvara3
