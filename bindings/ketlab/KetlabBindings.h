// The binding areas of kelvara.ketlab, one registration function per area,
// and the array and text forms of the library's matrix that they share. The
// module entry calls the areas in a fixed order, which users see in every
// signature: a class named by a member shows its Python name only when it was
// registered before that member.
#pragma once

#include <complex>
#include <cstddef>
#include <string>

#include <pybind11/pybind11.h>

#include "NumpyConversions.h"
#include "QuantumInformation/MatrixInterface.h"

namespace Kelvara3 {
namespace Bindings {

using QIMatrix = QuantumInformation::Matrix<Complex>;
using MatrixList = OperatorSequence<QIMatrix>;

// hellinger_distance, hellinger_fidelity, KL_divergence.
void bind_analysis(pybind11::module_& m);
// Matrix.
void bind_matrix(pybind11::module_& m);
// QuantumChannel, Chi, Choi, SuperOp, PTM, Kraus.
void bind_channels(pybind11::module_& m);
// StateSystemType, Unitary, DensityMatrix, StateVector.
void bind_states(pybind11::module_& m);

// The matrix as a new rows x cols array; positions never written read 0.
inline pybind11::array_t<Complex> matrix_ndarray(const QIMatrix& m) {
    return to_ndarray(m.row_total(), m.col_total(),
                      [&m](std::size_t i, std::size_t j) { return m.at(i, j); });
}

// numpy's text of that array: str(x) == str(x.ndarray()).
inline std::string matrix_text(const QIMatrix& m) { return ndarray_text(matrix_ndarray(m)); }

// Matrix and Unitary compare as the same shape, the same totals and every
// element within 1e-4 in its real and its imaginary part.
inline bool matrices_equal(const QIMatrix& a, const QIMatrix& b) { return a.is_close_to(b, 1e-4); }

}  // namespace Bindings
}  // namespace Kelvara3
