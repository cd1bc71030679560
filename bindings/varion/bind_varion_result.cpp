// ExpectationType and VarionResult: the batch of circuits a Varion call made,
// each circuit returned as a copy (a kelvara.core QCircuit), and Hamiltonian or
// Pauli-operator expectation values of the whole batch or of one circuit.
#include <cstddef>
#include <utility>
#include <vector>

#include <pybind11/pybind11.h>

#include "Core/Hamiltonian/Hamiltonian.h"
#include "Core/Hamiltonian/PauliOperator.h"
#include "VariationalCircuit/ExpectationType.h"
#include "VariationalCircuit/VarionResult.h"
#include "RealCoefficients.h"
#include "VarionBindings.h"
#include "VarionCasters.h"
#include "WithoutGil.h"

namespace py = pybind11;

namespace Kelvara3 {
namespace Bindings {

namespace {

using Indices = std::vector<std::size_t>;

const char* const kInitDoc =
    "An empty result without circuits; a call of a Varion returns the results that hold circuits.";

// After set_Param([1]), an array of shape (1,) has no batch dimension left and its single circuit
// is at []; shape (4, 1) gives [0] to [3].
const char* const kAtDoc =
    "A copy of the circuit at idxs, as a kelvara.core.QCircuit. idxs is a list of ints, one per batch "
    "dimension ([] for a call without batch dimensions); IndexError outside the batch.";

// A batch call that throws also stores what it had computed, see batch_values.
const char* const kExpvalAtDoc =
    "The value that the last batch call of expval_hamiltonian or expval_pauli_operator (the form without "
    "idx_s) stored for the circuit at idxs, a list of ints as for at. Make such a batch call first: "
    "before it, and outside the batch, IndexError.";

// The pieces join as adjacent string literals, so both arguments must be literals themselves. A
// value other than THEORETICAL can arrive because pybind11's enum constructor also takes integers
// that name no member.
#define KELVARA3_BATCH_DOC(what, arg)                                                                        \
    "The expectation value of " arg ", a kelvara.core." what ", on the final state of each circuit of the " \
    "batch, as a list of floats in row-major order over the batch dimensions; expval_at reads them "        \
    "afterwards.\n\n"                                                                                        \
    "exp_type: ExpectationType.THEORETICAL, the default and only member, computes the values exactly; any " \
    "other value computes nothing and gives 0.0 for every circuit."

// The number quoted for other values is the largest finite double, unlike the 0.0 of the batch
// form.
#define KELVARA3_SINGLE_DOC(what, arg)                                                                       \
    "The expectation value of " arg ", a kelvara.core." what ", on the final state of the circuit at "      \
    "idx_s (a list of ints, as for at), as a float; the values stored for expval_at stay as they are.\n\n"  \
    "exp_type: ExpectationType.THEORETICAL, the default and only member, computes the value exactly; any "  \
    "other value computes nothing and gives 1.7976931348623157e308."

// Appended to the Pauli docstrings alone, since only those bindings call require_hermitian.
#define KELVARA3_HERMITIAN_DOC                                                                               \
    "\n\nThe operator must be Hermitian: ValueError naming the first term whose coefficient has an "       \
    "imaginary part larger than " KELVARA3_IMAG_TOLERANCE_TEXT ", or that is NaN or infinite; smaller "  \
    "imaginary parts count as zero."

// The macros expand in these four definitions, so they can be undefined right after.
const char* const kHamiltonianBatchDoc = KELVARA3_BATCH_DOC("Hamiltonian", "hamiltonian");
const char* const kPauliBatchDoc = KELVARA3_BATCH_DOC("PauliOperator", "pauli_operator") KELVARA3_HERMITIAN_DOC;
const char* const kHamiltonianSingleDoc = KELVARA3_SINGLE_DOC("Hamiltonian", "hamiltonian");
const char* const kPauliSingleDoc = KELVARA3_SINGLE_DOC("PauliOperator", "pauli_operator") KELVARA3_HERMITIAN_DOC;

#undef KELVARA3_HERMITIAN_DOC
#undef KELVARA3_SINGLE_DOC
#undef KELVARA3_BATCH_DOC

// The simulator adds the real part of each coefficient: an operator that is
// not Hermitian would get a real number that is not its expectation value.
void require_hermitian(const PauliOperator& op) {
    // A coefficient of 1 + 0.5i would otherwise count as 1, and the result would look like a valid
    // expectation value.
    require_real_coefficients(op, "expval_pauli_operator",
                              "the operator of an expectation value must be Hermitian, so its coefficients must "
                              "be real");
}

// A whole batch is evaluated without the GIL, reading the result's circuits
// (no method changes them) and the operator (nor it); the values are kept,
// also those before a failing circuit, once the GIL is back.
template <class Evaluate>
std::vector<double> batch_values(VarionResult& self, const Evaluate& evaluate) {
    // Filled locally, so self is not written while the GIL is released; declared outside the try
    // so that the handler can still reach it.
    std::vector<double> values;
    try {
        // The cast hands evaluate a const view, which keeps it from calling keep_expvals or
        // another changing method off the GIL.
        without_gil([&] { evaluate(static_cast<const VarionResult&>(self), values); });
    } catch (...) {
        // Nothing is returned on this path, so the vector can be moved; the bare throw passes the
        // original exception on to pybind11, which turns it into a Python one.
        self.keep_expvals(std::move(values));
        throw;
    }
    // Copied, not moved, because the same values are returned to Python below.
    self.keep_expvals(values);
    return values;
}

}  // namespace

// Overloads are tried in registration order. An index list does not convert to ExpectationType, so
// a call with (op, [1, 2]) fails the batch form and reaches the single one; a call with (op) alone
// fits only the batch form, as idx_s has no default.
void bind_varion_result(VarionClasses& classes) {
    // Added before the methods are defined, because their signatures show the default through its
    // repr, which looks up the member's name. The member is not exported to the module, so Python
    // reaches it through ExpectationType.
    classes.expectation_type.value("THEORETICAL", THEORETICAL);

    // The default becomes a Python object on this line, which needs the enumeration already
    // registered by declare_classes. The four expectation methods share it.
    const auto theoretical = py::arg("exp_type") = THEORETICAL;
    classes.result.def(py::init<>(), kInitDoc)
        // A copy: the circuit stays with the result.
        .def("at", py::overload_cast<const Indices&>(&VarionResult::at, py::const_), py::arg("idxs"),
             py::return_value_policy::copy, kAtDoc)
        .def("expval_at", &VarionResult::expval_at, py::arg("idxs"), kExpvalAtDoc)
        .def(
            "expval_hamiltonian",
            [](VarionResult& self, const Hamiltonian& hamiltonian, ExpectationType type) {
                // Capturing by reference is enough, as batch_values finishes the evaluation before
                // it returns.
                return batch_values(self, [&](const VarionResult& result, std::vector<double>& values) {
                    result.evaluate_hamiltonian(hamiltonian, type, values);
                });
            },
            py::arg("hamiltonian"), theoretical, kHamiltonianBatchDoc)
        .def(
            "expval_pauli_operator",
            [](VarionResult& self, const PauliOperator& op, ExpectationType type) {
                // Checked before batch_values, so a refused operator leaves the values of an
                // earlier batch call in place.
                require_hermitian(op);
                return batch_values(self, [&](const VarionResult& result, std::vector<double>& values) {
                    result.evaluate_pauli_operator(op, type, values);
                });
            },
            py::arg("pauli_operator"), theoretical, kPauliBatchDoc)
        .def(
            "expval_hamiltonian",
            [](const VarionResult& self, const Hamiltonian& hamiltonian, const Indices& idx_s, ExpectationType type) {
                // No Python object is touched here: idx_s is already a C++ vector, and the double
                // becomes a Python float after the GIL is back.
                return without_gil([&] { return self.expval_hamiltonian(hamiltonian, idx_s, type); });
            },
            py::arg("hamiltonian"), py::arg("idx_s"), theoretical, kHamiltonianSingleDoc)
        .def(
            "expval_pauli_operator",
            [](const VarionResult& self, const PauliOperator& op, const Indices& idx_s, ExpectationType type) {
                // Comes before idx_s is used, so an operator that is not Hermitian is reported
                // even when the index is outside the batch.
                require_hermitian(op);
                return without_gil([&] { return self.expval_pauli_operator(op, idx_s, type); });
            },
            py::arg("pauli_operator"), py::arg("idx_s"), theoretical, kPauliSingleDoc);
}

}  // namespace Bindings
}  // namespace Kelvara3
