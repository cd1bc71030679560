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
#include "UninitialisedObjects.h"

PYBIND11_MODULE(varion, m) {
    m.doc() =
        "Variational circuits on Kelvara gates. A Varion is a template of gates whose parameters are fixed "
        "values or positions in a parameter array; called with a numpy array of parameter sets it generates "
        "one circuit per set, and the VarionResult it returns evaluates expectation values of Hamiltonians "
        "and Pauli operators on every circuit or on one. Gates, circuits, variational gate records, "
        "Hamiltonians and Pauli operators are the types of kelvara.core.";
    Kelvara3::Bindings::VarionClasses classes = Kelvara3::Bindings::declare_classes(m);
    Kelvara3::Bindings::bind_variational_circuit(classes);
    Kelvara3::Bindings::bind_varion_result(classes);
    Kelvara3::Bindings::refuse_none_as_self(m);
    Kelvara3::Bindings::refuse_uninitialised_objects(m);
}
