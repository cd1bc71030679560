// Entry of kelvara.ketlab (PyInit_ketlab): the quantum-information library
// from Python. pybind11's entry first compares the interpreter with the Python
// version the module was built for and refuses any other with ImportError
// "Python version mismatch: module was compiled for Python %s, but the
// interpreter version is incompatible: %s.".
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
#include "UninitialisedObjects.h"

PYBIND11_MODULE(ketlab, m) {
    m.doc() =
        "Quantum information on Kelvara circuits: complex matrices (Matrix); pure and mixed states "
        "(StateVector, DensityMatrix) evolved by kelvara.core circuits; the unitary of a circuit (Unitary); "
        "quantum channels in five forms that convert into one another (Kraus, Choi, Chi, SuperOp, PTM); and "
        "the Hellinger distance and fidelity and the KL divergence of probability distributions. Arrays go "
        "in and come out as numpy arrays; qubit k is bit k of a basis state's index.";
    Kelvara3::Bindings::bind_analysis(m);
    Kelvara3::Bindings::KetlabClasses classes = Kelvara3::Bindings::declare_classes(m);
    Kelvara3::Bindings::bind_matrix(classes);
    Kelvara3::Bindings::bind_channels(classes);
    Kelvara3::Bindings::bind_states(classes);
    Kelvara3::Bindings::refuse_none_as_self(m);
    Kelvara3::Bindings::refuse_uninitialised_objects(m);
}
