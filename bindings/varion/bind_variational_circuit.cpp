// Parameter and Varion: the variational circuit, built with << from gates,
// circuits and (variational gate, parameter list) pairs and called with a numpy
// array of parameter sets. Each method converts its arguments and calls one
// operation of Kelvara3::VariationalQuantumCircuit; refusals of the model
// travel as they are (RuntimeError, IndexError, ValueError).
#include <cstddef>
#include <string>
#include <vector>

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

#include "Core/QuantumCircuit/QCircuit.h"
#include "Core/QuantumCircuit/QuantumGate/QGate.h"
#include "NumpyConversions.h"
#include "VariationalCircuit/Param.h"
#include "VariationalCircuit/VariationalQuantumCircuit.h"
#include "VarionBindings.h"
#include "VarionCasters.h"
#include "WithoutGil.h"

namespace py = pybind11;

namespace Kelvara3 {
namespace Bindings {

namespace {

using Indices = std::vector<std::size_t>;
using Labels = std::vector<std::string>;
using Vqc = VariationalQuantumCircuit;

// Docstrings: a line feed, one line per tag, and twelve blanks at the end.
#define KELVARA3_DOC_END "\n            "

const char* const kInitDoc =
    "\n@brief Constructs a new instance of the VariationalQuantumCircuit class.\n"
    "\n@details This constructor initializes a new empty instance of the VariationalQuantumCircuit class, "
    "ready for further configuration and use." KELVARA3_DOC_END;

const char* const kInsertGateDoc =
    "\n@brief Inserts a quantum gate into the variational quantum circuit.\n"
    "@details This operator overload allows for the insertion of quantum gates into the variational quantum "
    "circuit using the stream insertion operator (`<<`). The quantum \n"
    "@param qgate the quantum gate will be inserted to the variational quantum circuit,the qgate is with fixed "
    "params or without pparams gate to be inserted is specified as the parameter `qgate`." KELVARA3_DOC_END;

const char* const kInsertCircuitDoc =
    "\n@brief Inserts a quantum circuit into the variational quantum circuit.\n"
    "@details This operator overload allows for the insertion of a complete quantum circuit into the "
    "variational quantum circuit using the stream insertion operator (`<<`). The quantum circuit to be "
    "inserted is specified as the parameter `qcircuit`\n"
    "@param qcircuit the quantum qcircuit will be inserted to the variational quantum circuit,its gates are "
    "with fixed params or without params gate to be inserted." KELVARA3_DOC_END;

const char* const kInsertPairDoc =
    "\n@brief Inserts a variational quantum gate into the variational quantum circuit.\n"
    "@details This operator overload allows for the insertion of a variational quantum gate into the "
    "variational quantum circuit using the stream insertion operator (`<<`). The variational quantum gate to "
    "be inserted is specified as the parameter `vqgate`.\n"
    "@param vqgate a variational quantum gate object" KELVARA3_DOC_END;

const char* const kCallDoc =
    "\n@brief Applies parameter values to the variational quantum circuit and evaluates it.\n"
    "@details This method applies the parameter values (`data`) under the dimension sizes (`dim_size_s`) to "
    "the variational quantum circuit, whose variational quantum gates are inserted as the parameter `vqgate` "
    "with the stream insertion operator (`<<`), and returns the result as a `VarionResult` object.\n"
    "@param params a numpy.ndarray object with all params to generate QCircuit objects" KELVARA3_DOC_END;

const char* const kDisplayDoc =
    "\n@brief Displays the structure of the ansatz (variational quantum circuit).\n"
    "@details This method prints or otherwise displays the structure and components of the variational "
    "quantum circuit (ansatz) to the user." KELVARA3_DOC_END;

const char* const kGetDimsDoc =
    "\n@brief Retrieves the dimension information of the `Param` object.\n"
    "@return returns a vector of size_t values representing the dimension sizes associated with the `Param` "
    "object." KELVARA3_DOC_END;

const char* const kSetParamLabelsDoc =
    "\n@brief Sets the dimension sizes and labels for the `Param` object.\n"
    "@details This method allows the user to specify both the dimension sizes and corresponding labels for "
    "the `Param` object.\n"
    "@param dim_size_s a vector with dim's sizes\n"
    "@param dim_label_s a vector with dim's labels" KELVARA3_DOC_END;

const char* const kSetParamDoc =
    "\n@brief Sets the dimension sizes for the `Param` object.\n"
    "@details This method allows the user to specify the dimension sizes for the `Param` object using a "
    "vector of size_t values.\n"
    "@param dim_size_s a vector with dim's sizes" KELVARA3_DOC_END;

#define KELVARA3_PARAM_BRIEF                                                                                  \
    "\n@brief Retrieves the multi-dimensional array indices and associates a label with the corresponding "  \
    "parameter.\n"                                                                                            \
    "@details This method takes a vector of indices (`idxs`) and a label string (`element_label`), returns "  \
    "the indices and associates the label with the corresponding parameter.\n"                               \
    "@param idxs a vector of indices specifying a position in a multi-dimensional array\n"

const char* const kParamLabelledDoc = KELVARA3_PARAM_BRIEF
    "@param emement_label a label string to identify the parameter \n"
    "@return th position in the multi-dimensional array" KELVARA3_DOC_END;

const char* const kParamDoc = KELVARA3_PARAM_BRIEF "@return th position in the multi-dimensional array" KELVARA3_DOC_END;

const char* const kParamByLabelDoc =
    "\n@brief Retrieves the multidimensional array index for a variable parameter with a specified label.\n"
    "@details This method takes a label string for a variable parameter and returns the corresponding "
    "multidimensional array index.\n"
    "@param emement_label a label string to identify the parameter \n"
    "@return th position in the multi-dimensional array" KELVARA3_DOC_END;

const char* const kEnableLayerDoc =
    "\n@brief Enables the layer mechanism for the variational quantum circuit.\n"
    "@details This method activates a mechanism where the variational quantum circuit (Varion) is composed "
    "of a series of sub-circuits,each with the same n-layer structure as the ansatz but potentially "
    "different parameters." KELVARA3_DOC_END;

const char* const kDisableLayerDoc =
    "\n@brief Disables the layer mechanism for the variational quantum circuit.\n"
    "@details This method deactivates the layer mechanism, resulting in a variational quantum circuit "
    "(Varion) that has the same structure as the ansatz,with parameters updated based on the input "
    "parameters." KELVARA3_DOC_END;

#undef KELVARA3_PARAM_BRIEF
#undef KELVARA3_DOC_END

}  // namespace

void bind_variational_circuit(VarionClasses& classes) {
    // operator<< returns the circuit it was called on; pybind11 finds that
    // object already owned by `self` and hands back `self` itself, so chains
    // extend one circuit. Registered as a plain method, not an operator: an
    // operand of no supported type is a TypeError, never NotImplemented.
    classes.varion.def(py::init<>(), kInitDoc)
        .def("__lshift__", py::overload_cast<const QGate&>(&Vqc::operator<<), py::arg("qgate"), kInsertGateDoc)
        .def("__lshift__", py::overload_cast<const QCircuit&>(&Vqc::operator<<), py::arg("qcircuit"),
             kInsertCircuitDoc)
        .def("__lshift__", py::overload_cast<const VarionGatePair&>(&Vqc::operator<<), py::arg("vqgate"),
             kInsertPairDoc)
        // The array arrives in C order (numpy copies any other layout), so the
        // model's row-major reading sees the values in their logical order.
        // The circuits are made without the GIL from copies of the values and
        // of the Varion, which other threads may change meanwhile.
        .def(
            "__call__",
            [](const Vqc& vqc, const Numbers<RealArray>& params) {
                const std::vector<double> values(params.value.data(), params.value.data() + params.value.size());
                const Indices dims = shape_of(params.value);
                Vqc varion = vqc;
                return without_gil([&] { return varion.apply_params(values.data(), dims); });
            },
            py::arg("params"), kCallDoc)
        .def("display_ansatz", &Vqc::display_ansatz, kDisplayDoc)
        .def("get_Param_dims", &Vqc::get_Param_dims, kGetDimsDoc)
        .def("set_Param", py::overload_cast<const Indices&, const Labels&>(&Vqc::set_Param), py::arg("dim_size_s"),
             py::arg("dim_label_s"), kSetParamLabelsDoc)
        .def("set_Param", py::overload_cast<const Indices&>(&Vqc::set_Param), py::arg("dim_size_s"), kSetParamDoc)
        .def("Param", py::overload_cast<const Indices&, const std::string&>(&Vqc::Param), py::arg("idxs"),
             py::arg("emement_label"), kParamLabelledDoc)
        .def("Param", py::overload_cast<const Indices&>(&Vqc::Param, py::const_), py::arg("idxs"), kParamDoc)
        .def("Param", py::overload_cast<const std::string&>(&Vqc::Param, py::const_), py::arg("emement_label"),
             kParamByLabelDoc)
        .def("enable_layer", &Vqc::enable_layer, kEnableLayerDoc)
        .def("disable_layer", &Vqc::disable_layer, kDisableLayerDoc);
}

}  // namespace Bindings
}  // namespace Kelvara3
