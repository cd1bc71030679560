// A Hermitian Pauli sum has real coefficients once its equal strings are
// merged. The core keeps complex coefficients, as a PauliOperator needs them,
// and the simulator reads only their real parts, so an imaginary part would
// vanish from every expectation value without a word. The Hamiltonian
// constructors of kelvara.core and the expectation values of kelvara.varion
// refuse it through this one check.
#pragma once

#include <complex>
#include <string>

#include <pybind11/complex.h>
#include <pybind11/pybind11.h>

#include "Core/Hamiltonian/PauliOperator.h"

namespace Kelvara3 {
namespace Bindings {

// ValueError "<who>: the coefficient of '<letters>' is <coefficient as Python
// writes it>; <why>" for the first merged term whose coefficient has a
// non-zero (or NaN) imaginary part.
inline void require_real_coefficients(const PauliOperator& op, const std::string& who, const std::string& why) {
    for (const auto& entry : op.m_terms) {
        const HamiltonianPauli::PauliTerm& term = entry.second;
        if (term.m_coef.imag() == 0.0) continue;
        std::string letters = term.paulis_str("", false, false);
        while (!letters.empty() && letters.back() == ' ') letters.pop_back();
        throw pybind11::value_error(who + ": the coefficient of '" + letters + "' is " +
                                    pybind11::repr(pybind11::cast(term.m_coef)).cast<std::string>() + "; " + why);
    }
}

}  // namespace Bindings
}  // namespace Kelvara3
