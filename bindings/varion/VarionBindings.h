// The binding areas of kelvara.varion. The module entry creates the four
// classes first, in registration order (Parameter, Varion, ExpectationType,
// VarionResult), so that every signature names them by their Python names and
// the enumeration exists when the result's methods take a member of it as
// their default; the areas then fill in their members.
#pragma once

#include <pybind11/pybind11.h>

#include "VariationalCircuit/ExpectationType.h"
#include "VariationalCircuit/Param.h"
#include "VariationalCircuit/VariationalQuantumCircuit.h"
#include "VariationalCircuit/VarionResult.h"

namespace Kelvara3 {
namespace Bindings {

// The class objects of the module, with their class docstrings and no members yet.
struct VarionClasses {
    pybind11::class_<Parameter> parameter;
    pybind11::class_<VariationalQuantumCircuit> varion;
    pybind11::enum_<ExpectationType> expectation_type;
    pybind11::class_<VarionResult> result;
};

VarionClasses declare_classes(pybind11::module_& m);
// The members of Varion (Parameter has none).
void bind_variational_circuit(VarionClasses& classes);
// ExpectationType's member and the members of VarionResult.
void bind_varion_result(VarionClasses& classes);

}  // namespace Bindings
}  // namespace Kelvara3
