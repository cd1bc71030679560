// VariationalQuantumGate: the gate record of a variational template, with every
// field readable and writable. The varion module reads these records field by
// field, so this is the one registration of the type.
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include "CoreBindings.h"
#include "VariationalCircuit/VariationalQuantumGate.h"

namespace py = pybind11;

namespace Kelvara3 {
namespace Bindings {

// GateType must be registered before a record is made or printed from Python, since the
// constructor, the gate_type field and the repr all convert it.
void bind_variational_gate(py::module_& m) {
    // Reading qubits makes a new Python list, so record.qubits.append(1) changes only that list;
    // assign a whole list to change the record. param_num is a signed 8-bit integer, and pybind11
    // refuses a value outside -128 to 127 instead of wrapping it.
    py::class_<VariationalQuantumGate>(m, "VariationalQuantumGate",
                                       "The gate record of a variational template: kind, qubits "
                                       "(controls first), dagger flag and number of parameters. "
                                       "kelvara.varion.Varion takes it with the list of its "
                                       "parameters.\n\n"
                                       "Example:\n\n"
                                       ">>> record = core.VariationalQuantumGate([0], core.GateType.RY, param_num=1)\n"
                                       ">>> record.gate_type, record.qubits, record.param_num\n"
                                       "(<GateType.RY: 15>, [0], 1)")
        .def(py::init([](std::vector<std::size_t> qubits, GateType gate_type, bool dagger,
                         std::int8_t param_num, std::size_t id) {
                 // Filled by field name, so the order of the Python arguments, with id last, does
                 // not depend on the order of the fields in the struct.
                 VariationalQuantumGate record;
                 record.id = id;
                 // The vector was converted from the Python list for this call alone, so it can be
                 // moved.
                 record.qubits = std::move(qubits);
                 record.gate_type = gate_type;
                 record.dagger = dagger;
                 record.param_num = param_num;
                 return record;
             }),
             py::arg("qubits"), py::arg("gate_type"), py::arg("dagger") = false,
             py::arg("param_num") = std::int8_t{0}, py::arg("id") = std::size_t{0})
        .def_readwrite("id", &VariationalQuantumGate::id)
        .def_readwrite("qubits", &VariationalQuantumGate::qubits)
        .def_readwrite("gate_type", &VariationalQuantumGate::gate_type)
        .def_readwrite("dagger", &VariationalQuantumGate::dagger)
        .def_readwrite("param_num", &VariationalQuantumGate::param_num)
        .def("__repr__", [](const VariationalQuantumGate& record) {
            // The enum's name attribute gives RY where its own text would add the type. The record
            // of the example above prints as <VariationalQuantumGate RY [0] dagger=False
            // param_num=1 id=0>.
            return py::str("<VariationalQuantumGate {} {} dagger={} param_num={} id={}>")
                .format(py::cast(record.gate_type).attr("name"), py::cast(record.qubits),
                        record.dagger, static_cast<int>(record.param_num), record.id);
        });
}

}  // namespace Bindings
}  // namespace Kelvara3
