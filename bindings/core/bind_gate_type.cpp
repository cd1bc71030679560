// GateType: every gate kind under its name in the C++ enumeration.
#include <pybind11/pybind11.h>

#include "Core/QuantumCircuit/QuantumGate/GateType.h"
#include "CoreBindings.h"

namespace py = pybind11;

namespace Kelvara3 {
namespace Bindings {

namespace {

struct Kind {
    const char* name;
    GateType type;
};

constexpr Kind kKinds[] = {
    {"GATE_NOP", GateType::GATE_NOP}, {"GATE_UNDEFINED", GateType::GATE_UNDEFINED},
    {"P0", GateType::P0},             {"P1", GateType::P1},
    {"I", GateType::I},               {"X", GateType::X},
    {"Y", GateType::Y},               {"Z", GateType::Z},
    {"X1", GateType::X1},             {"Y1", GateType::Y1},
    {"Z1", GateType::Z1},             {"H", GateType::H},
    {"T", GateType::T},               {"S", GateType::S},
    {"P", GateType::P},               {"RX", GateType::RX},
    {"RY", GateType::RY},             {"RZ", GateType::RZ},
    {"RPHI", GateType::RPHI},         {"U1", GateType::U1},
    {"U2", GateType::U2},             {"U3", GateType::U3},
    {"U4", GateType::U4},             {"P00", GateType::P00},
    {"P11", GateType::P11},           {"CU", GateType::CU},
    {"CNOT", GateType::CNOT},         {"CZ", GateType::CZ},
    {"CP", GateType::CP},             {"MS", GateType::MS},
    {"RYY", GateType::RYY},           {"RXX", GateType::RXX},
    {"RZZ", GateType::RZZ},           {"RZX", GateType::RZX},
    {"ISWAP", GateType::ISWAP},       {"SQISWAP", GateType::SQISWAP},
    {"SWAP", GateType::SWAP},         {"ORACLE", GateType::ORACLE},
    {"TOFFOLI", GateType::TOFFOLI},   {"BARRIER", GateType::BARRIER},
    {"MEASURE", GateType::MEASURE},
};

// Compares the left operand's integer with the right operand, as pybind11 does
// for unscoped enumerations: a member equals the plain integer of its value,
// and never None.
bool equal_as_int(const py::object& self, const py::object& other) {
    return !other.is_none() && py::int_(self).equal(other);
}

}  // namespace

void bind_gate_type(py::module_& m) {
    py::enum_<GateType> kinds(m, "GateType", "Gate kinds; members compare equal to their integer values.");
    for (const Kind& k : kKinds) {
        kinds.value(k.name, k.type);
    }
    // The C++ enumeration is scoped, for which pybind11 compares members only
    // with members of the same enumeration; replace that comparison.
    kinds.attr("__eq__") = py::cpp_function(
        [](const py::object& self, const py::object& other) { return equal_as_int(self, other); },
        py::name("__eq__"), py::is_method(kinds), py::arg("other"));
    kinds.attr("__ne__") = py::cpp_function(
        [](const py::object& self, const py::object& other) { return !equal_as_int(self, other); },
        py::name("__ne__"), py::is_method(kinds), py::arg("other"));
}

}  // namespace Bindings
}  // namespace Kelvara3
