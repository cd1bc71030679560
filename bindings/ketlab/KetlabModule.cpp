// Entry of kelvara.ketlab (PyInit_ketlab): the quantum-information library
// from Python. pybind11's entry first compares the interpreter with the Python
// version the module was built for and refuses any other with ImportError
// "Python version mismatch: module was compiled for Python %s, but the
// interpreter version is incompatible: %s.". The module has no docstring.
//
// Registration order is part of what users see (overload order and the
// order of names): the analysis functions, then the classes Matrix, the
// channel classes, the enumeration and the state classes, all created before
// any member so that every signature names them by their Python names. ketlab registers no circuit type: circuit
// arguments take the QCircuit that kelvara.core registers in pybind11's shared
// registry, which importing the package loads first.
#include <pybind11/pybind11.h>

#include "KetlabBindings.h"
#include "MethodSelf.h"

PYBIND11_MODULE(ketlab, m) {
    Kelvara3::Bindings::bind_analysis(m);
    Kelvara3::Bindings::KetlabClasses classes = Kelvara3::Bindings::declare_classes(m);
    Kelvara3::Bindings::bind_matrix(classes);
    Kelvara3::Bindings::bind_channels(classes);
    Kelvara3::Bindings::bind_states(classes);
    Kelvara3::Bindings::refuse_none_as_self(m);
}
