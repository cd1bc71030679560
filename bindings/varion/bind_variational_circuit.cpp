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

const char* const kInitDoc =
    "An empty variational circuit: no gates, a parameter array without dimensions, the layer mechanism off.";

const char* const kInsertGateDoc =
    "Appends qgate, a kelvara.core.QGate, with its parameters fixed, and returns this same Varion, so that "
    "<< chains: v << core.H(0) << core.CNOT(0, 1) extends v.";

const char* const kInsertCircuitDoc =
    "Appends every gate of qcircuit, a kelvara.core.QCircuit (nested circuits expanded, dagger and control "
    "marks applied), with its parameters fixed, and returns this same Varion.";

const char* const kInsertPairDoc =
    "Appends a gate with trainable parameters and returns this same Varion.\n\n"
    "vqgate is a pair (record, params): record is a kelvara.core.VariationalQuantumGate (kind, qubits, "
    "param_num) and params holds one entry per gate parameter, either a float (a fixed value) or a list of "
    "ints (the position of a value in the parameter array, one int per dimension, so [0] also for a "
    "one-dimensional array; Param gives such positions). A bare int is a fixed value, never a position.";

const char* const kCallDoc =
    "Generates one circuit per parameter set of params and returns them as a VarionResult.\n\n"
    "params is a float64 numpy array (other arrays and nested lists are converted) whose shape is, from "
    "the outside in: the batch dimensions, then the number of layers when enable_layer is on, then the "
    "dimensions set with set_Param. Trainable parameters read their values from it in row-major order.";

const char* const kDisplayDoc =
    "Prints the gates of the template, with each parameter's fixed value or its position and label, on "
    "the process's standard output (directly, not through sys.stdout).";

const char* const kGetDimsDoc = "The dimension sizes of the parameter array, a list of ints; empty until set_Param.";

const char* const kSetParamLabelsDoc =
    "Sets the dimension sizes of the parameter array to dim_size_s, a list of ints, and names dimension i "
    "dim_label_s[i], a list of strings.";

const char* const kSetParamDoc =
    "Sets the dimension sizes of the parameter array to dim_size_s, a list of ints; the dimension labels "
    "stay as they were.";

const char* const kParamLabelledDoc =
    "Labels the element of the parameter array at idxs (a list of ints, one per dimension) with "
    "emement_label and returns idxs, for use as a trainable parameter in <<.\n\n"
    "RuntimeError when idxs does not have one entry per dimension. An element keeps its first label and a "
    "label names one element: a second label for the element, or a label another element bears, is "
    "refused with a warning on the standard error stream and changes nothing.";

const char* const kParamDoc =
    "Returns idxs, a list of ints, once it has one entry per dimension of the parameter array "
    "(RuntimeError otherwise), for use as a trainable parameter in <<.";

const char* const kParamByLabelDoc =
    "The position (a list of ints) of the element that Param(idxs, emement_label) labelled emement_label.\n\n"
    "ValueError naming the label when no element bears it; the dimension labels of set_Param are not "
    "element labels.";

const char* const kEnableLayerDoc =
    "Turns the layer mechanism on: the parameter array given to a call gains a layer dimension just before "
    "the dimensions set with set_Param, and each generated circuit repeats the template once per layer, "
    "each layer with its own values.";

const char* const kDisableLayerDoc =
    "Turns the layer mechanism off, as it is at first: each generated circuit holds the template once.";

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
