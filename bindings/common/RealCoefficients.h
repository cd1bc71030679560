// A Hermitian Pauli sum has real coefficients once its equal strings are
// merged. The core keeps complex coefficients, as a PauliOperator needs them,
// and the simulator reads only their real parts, so an imaginary part would
// vanish from every expectation value without a word. The Hamiltonian
// constructors of kelvara.core and the expectation values of kelvara.varion
// refuse it through this one check.
//
// Products of Pauli operators, and sums simplified in floating point, leave
// imaginary parts of the order of the rounding error on operators that are
// Hermitian: those count as zero when they are at most kImagTolerance times
// the largest coefficient magnitude of the operator.
#pragma once

#include <cmath>
#include <complex>
#include <string>

#include <pybind11/complex.h>
#include <pybind11/pybind11.h>

#include "Core/Hamiltonian/PauliOperator.h"

namespace Kelvara3 {
namespace Bindings {

inline constexpr double kImagTolerance = 1e-12;
// How the docstrings and the refusal state the tolerance.
#define KELVARA3_IMAG_TOLERANCE_TEXT "1e-12 times the largest coefficient magnitude"

// The largest |coefficient| of the merged terms; NaN coefficients are skipped
// (their imaginary part, if NaN, is refused on its own).
inline double largest_coefficient_magnitude(const PauliOperator& op) {
    double largest = 0.0;
    for (const auto& entry : op.m_terms) largest = std::fmax(largest, std::abs(entry.second.m_coef));
    return largest;
}

inline bool imaginary_part_counts_as_zero(double imag, double largest) {
    return std::isfinite(imag) && std::abs(imag) <= kImagTolerance * largest;
}

// ValueError "<who>: the coefficient of '<letters>' is infinite" for the
// first merged term with an infinite part (the merge makes an infinite real
// part's imaginary part NaN, which would hide the cause), else "... is NaN"
// for the first with a NaN part (the merge makes both parts NaN, so that it
// would read as (nan+nanj), not real), else "<who>: the coefficient of
// '<letters>' is <coefficient as Python writes it>; <why> (an imaginary part
// up to 1e-12 times the largest coefficient magnitude counts as zero)" for
// the first merged term whose imaginary part is larger than that.
inline void require_real_coefficients(const PauliOperator& op, const std::string& who, const std::string& why) {
    const auto refuse = [&who](const HamiltonianPauli::PauliTerm& term, const std::string& what) {
        std::string letters = term.paulis_str("", false, false);
        while (!letters.empty() && letters.back() == ' ') letters.pop_back();
        throw pybind11::value_error(who + ": the coefficient of '" + letters + "' is " + what);
    };
    for (const auto& entry : op.m_terms) {
        const std::complex<double> c = entry.second.m_coef;
        if (std::isinf(c.real()) || std::isinf(c.imag())) refuse(entry.second, "infinite");
    }
    for (const auto& entry : op.m_terms) {
        const std::complex<double> c = entry.second.m_coef;
        if (std::isnan(c.real()) || std::isnan(c.imag())) refuse(entry.second, "NaN");
    }
    const double largest = largest_coefficient_magnitude(op);
    for (const auto& entry : op.m_terms) {
        const HamiltonianPauli::PauliTerm& term = entry.second;
        if (imaginary_part_counts_as_zero(term.m_coef.imag(), largest)) continue;
        refuse(term, pybind11::repr(pybind11::cast(term.m_coef)).cast<std::string>() + "; " + why +
                         " (an imaginary part up to " KELVARA3_IMAG_TOLERANCE_TEXT " counts as zero)");
    }
}

// The operator with the imaginary parts that count as zero set to zero, after
// require_real_coefficients accepted it.
inline PauliOperator with_real_coefficients(PauliOperator op) {
    for (auto& entry : op.m_terms) entry.second.m_coef.imag(0.0);
    return op;
}

}  // namespace Bindings
}  // namespace Kelvara3
