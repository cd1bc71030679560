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

namespace py = pybind11;

namespace Kelvara3 {
namespace Bindings {

namespace {

using Complex = std::complex<double>;
using TermMap = std::unordered_map<std::string, Complex>;
using Texts = std::vector<std::string>;
using Coefficients = std::vector<Complex>;

// A Hamiltonian is Hermitian: every coefficient of its merged terms is real.
// The core keeps complex coefficients, as a PauliOperator needs them, and the
// simulator reads only their real parts, so an imaginary part would vanish
// from every expectation value without a word.
Hamiltonian require_real_coefficients(Hamiltonian h) {
    for (const auto& entry : h.paulis().m_terms) {
        const HamiltonianPauli::PauliTerm& term = entry.second;
        if (term.m_coef.imag() != 0.0) {
            std::string letters = term.paulis_str("", false, false);
            while (!letters.empty() && letters.back() == ' ') letters.pop_back();
            throw py::value_error("Hamiltonian: the coefficient of '" + letters + "' is " +
                                  py::repr(py::cast(term.m_coef)).cast<std::string>() +
                                  "; a Hamiltonian is Hermitian, so its coefficients must be real "
                                  "(a PauliOperator keeps complex ones)");
        }
    }
    return h;
}

}  // namespace

void bind_pauli(py::module_& m) {
    py::class_<PauliOperator>(m, "PauliOperator",
                              "A sum of Pauli terms with complex coefficients; terms with the same "
                              "Pauli string merge.")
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

    py::class_<Hamiltonian>(m, "Hamiltonian", "A Pauli operator, as the simulator takes it.")
        .def(py::init([](const PauliOperator& op) { return require_real_coefficients(Hamiltonian(op)); }),
             py::arg("pauli_operator"))
        .def(py::init([](const TermMap& terms) { return require_real_coefficients(Hamiltonian(terms)); }), py::arg("terms"),
             "From texts with qubit indices (\"X0 Z1\") to coefficients.")
        .def("__str__", [](const Hamiltonian& h) { return h.to_string_without_I(false); });
}

}  // namespace Bindings
}  // namespace Kelvara3
