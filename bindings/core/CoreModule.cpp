// Entry of kelvara.core (PyInit_core). The module registers the Python types of
// the circuit model, the variational gate record and the Pauli operators in
// pybind11's process-wide registry (not module-local), so the package's other
// modules accept and return these objects. pybind11's entry first compares the
// interpreter with the Python version the module was compiled for and refuses
// any other with ImportError "Python version mismatch: module was compiled for
// Python %s, but the interpreter version is incompatible: %s.".
#include <pybind11/pybind11.h>

#include "CoreBindings.h"
#include "MethodSelf.h"
#include "UninitialisedObjects.h"

PYBIND11_MODULE(core, m) {
    m.doc() = "Python types of Kelvara's circuit model: gate kinds, gates, circuits, "
              "variational gate records, Pauli operators and Hamiltonians. kelvara.ketlab and "
              "kelvara.varion take and return these objects.";
    Kelvara3::Bindings::bind_gate_type(m);
    Kelvara3::Bindings::bind_gates(m);
    Kelvara3::Bindings::bind_circuit(m);
    Kelvara3::Bindings::bind_variational_gate(m);
    Kelvara3::Bindings::bind_pauli(m);
    Kelvara3::Bindings::refuse_none_as_self(m);
    Kelvara3::Bindings::refuse_uninitialised_objects(m);
}
