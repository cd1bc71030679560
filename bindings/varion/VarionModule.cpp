// Entry of kelvara.varion (PyInit_varion): variational circuits from Python.
// The module registers its own four types only; gates, circuits, variational
// gate records, Hamiltonians and Pauli operators are kelvara.core's types,
// found in pybind11's shared registry at each call. pybind11's entry first
// compares the interpreter with the Python version the module was compiled for
// and refuses any other with ImportError "Python version mismatch: module was
// compiled for Python %s, but the interpreter version is incompatible: %s.".
#include <pybind11/pybind11.h>

#include "VarionBindings.h"
#include "MethodSelf.h"

PYBIND11_MODULE(varion, m) {
    Kelvara3::Bindings::VarionClasses classes = Kelvara3::Bindings::declare_classes(m);
    Kelvara3::Bindings::bind_variational_circuit(classes);
    Kelvara3::Bindings::bind_varion_result(classes);
    Kelvara3::Bindings::refuse_none_as_self(m);
}
