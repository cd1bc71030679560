// The binding areas of kelvara.varion, called from the module entry in this
// order: Parameter and Varion, then ExpectationType and VarionResult, so that
// the enumeration exists when the result's methods take a member of it as
// their default.
#pragma once

#include <pybind11/pybind11.h>

namespace Kelvara3 {
namespace Bindings {

void bind_variational_circuit(pybind11::module_& m);
void bind_varion_result(pybind11::module_& m);

}  // namespace Bindings
}  // namespace Kelvara3
