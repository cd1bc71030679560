// The binding areas of kelvara.core, one registration function per area, called
// from the module entry in this order: a class must be registered before the
// members that name it, so their signatures show its Python name.
#pragma once

#include <pybind11/pybind11.h>

#include "Core/QuantumCircuit/QuantumGate/GateType.h"

namespace Kelvara3 {
namespace Bindings {

void bind_gate_type(pybind11::module_& m);

// The kind itself; ValueError "<value> is not a valid GateType", as Python's
// own enumerations word it, for a value that names no kind (12, say).
GateType require_gate_kind(GateType type);
void bind_gates(pybind11::module_& m);
void bind_circuit(pybind11::module_& m);
void bind_variational_gate(pybind11::module_& m);
void bind_pauli(pybind11::module_& m);

}  // namespace Bindings
}  // namespace Kelvara3
