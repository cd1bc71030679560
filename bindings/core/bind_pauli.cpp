// PauliOperator and Hamiltonian: sums of Pauli terms with complex coefficients,
// built from texts such as "X0 Z1". str() is the form without identity letters.
#include <complex>
#include <string>
#include <unordered_map>
#include <vector>

#include <pybind11/complex.h>
#include <pybind11/operators.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include "Core/Hamiltonian/Hamiltonian.h"
#include "Core/Hamiltonian/PauliOperator.h"
#include "CoreBindings.h"
#include "RealCoefficients.h"

namespace py = pybind11;

namespace Kelvara3 {
namespace Bindings {

namespace {

using Complex = std::complex<double>;
using TermMap = std::unordered_map<std::string, Complex>;
using Texts = std::vector<std::string>;
using Coefficients = std::vector<Complex>;

// A Hamiltonian is Hermitian: every coefficient of its merged terms is real,
// up to the rounding that Bindings::require_real_coefficients lets pass and
// that the Hamiltonian then drops.
Hamiltonian require_real_coefficients(const Hamiltonian& h) {
    // The Bindings:: prefix is needed because the plain name would find this function itself
    // first. The check reads the terms of the built Hamiltonian and not the caller's input, so
    // coefficients 1+0.5j and 1-0.5j on the same Pauli string count as 2 and pass. It must come
    // before the next step, which would otherwise drop a large imaginary part unnoticed.
    Bindings::require_real_coefficients(
        h.paulis(), "Hamiltonian",
        "a Hamiltonian is Hermitian, so its coefficients must be real (a PauliOperator keeps complex ones)");
    // Builds a new Hamiltonian from the real parts: 0.25 - 1e-17j becomes 0.25 + 0j. The argument
    // stays as it was.
    return Hamiltonian(with_real_coefficients(h.paulis()));
}

}  // namespace

// PauliOperator is registered first because a constructor of Hamiltonian names it in its
// signature.
void bind_pauli(py::module_& m) {
    // Built at run time because the index limit comes from a constant of the core. pybind11 copies
    // the text into the class, so this local string may end with the function.
    const std::string operator_doc =
        "A sum of Pauli terms with complex coefficients; terms with the same Pauli string merge. Qubit "
        "indices run from 0 to " +
        std::to_string(HamiltonianPauli::PauliTerm::kMaxQubitIndex) +
        "; a higher one raises ValueError (a term's memory grows with its highest qubit).\n\n"
        "Example:\n\n"
        ">>> product = core.PauliOperator({\"X0\": 1}) * core.PauliOperator({\"Y0\": 1})\n"
        ">>> product == core.PauliOperator({\"Z0\": 1j})\n"
        "True";
    // The scalar product is registered for both sides, so 2 * op works as well as op * 2, and a
    // plain int or float converts to complex. Equality is a tolerance and so not transitive: of
    // the coefficients 1, 1.00008 and 1.00016, neighbours compare equal but the ends do not.
    // pybind11 makes a class with __eq__ and no __hash__ unhashable, so operators cannot be dict
    // keys.
    py::class_<PauliOperator>(m, "PauliOperator", operator_doc.c_str())
        .def(py::init<const TermMap&>(), py::arg("terms"),
             "From texts with qubit indices (\"X0 Z1\") to coefficients.")
        .def(py::init<const Texts&, const Coefficients&>(), py::arg("texts"), py::arg("coefs"),
             "texts[i] with coefs[i].")
        .def(py::self + py::self)
        .def(py::self - py::self)
        .def(py::self * py::self, "Operator product, this operator on the left.")
        .def(py::self * Complex())
        .def(Complex() * py::self)
        .def(py::self == py::self,
             "Same largest qubit index, same terms, coefficients within 1e-4 per part.")
        .def("__str__", [](const PauliOperator& op) { return op.to_string_without_I(false); });

    // Both constructors pass through require_real_coefficients, and a further one has to do the
    // same to keep the Hermitian rule. No arithmetic is bound here: sums and products are formed
    // as PauliOperator and then converted. The tolerance macro must expand to a string literal, as
    // it is joined with its neighbours at compile time.
    py::class_<Hamiltonian>(m, "Hamiltonian",
                            "A Hermitian Pauli operator, as the simulator takes it: the coefficients of its "
                            "merged terms are real. An imaginary part up to " KELVARA3_IMAG_TOLERANCE_TEXT
                            " (the rounding that products and sums leave) counts as zero and is dropped; a "
                            "larger one, or a NaN or infinite coefficient, raises ValueError naming its "
                            "term.\n\n"
                            "Example:\n\n"
                            ">>> h = core.Hamiltonian({\"Z0\": 0.5, \"X0 X1\": 0.25 - 1e-17j})\n"
                            ">>> print(h)\n"
                            "{ qbit_total = 2, pauli_with_coef_s = { 'X0 X1 ':0.25 + 0j, 'Z0 ':0.5 + 0j, } }")
        .def(py::init([](const PauliOperator& op) { return require_real_coefficients(Hamiltonian(op)); }),
             py::arg("pauli_operator"), "The operator pauli_operator, whose coefficients must be real (see above).")
        .def(py::init([](const TermMap& terms) { return require_real_coefficients(Hamiltonian(terms)); }), py::arg("terms"),
             "From texts with qubit indices (\"X0 Z1\") to real coefficients (see above).")
        .def("__str__", [](const Hamiltonian& h) { return h.to_string_without_I(false); });
}

}  // namespace Bindings
}  // namespace Kelvara3
