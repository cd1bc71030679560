// The binding areas of kelvara.ketlab, one registration function per area,
// and the array and text forms of the library's matrix that they share. A
// class named in a signature shows its Python name only when it was registered
// before the member that names it, and the channels' members name the states:
// so the module entry creates every class first (declare_classes) and the
// areas then fill in their members.
#pragma once

#include <complex>
#include <cstddef>
#include <memory>
#include <string>

#include <pybind11/pybind11.h>

#include "NumpyConversions.h"
#include "QuantumInformation/Chi.h"
#include "QuantumInformation/Choi.h"
#include "QuantumInformation/DensityMatrix.h"
#include "QuantumInformation/Kraus.h"
#include "QuantumInformation/MatrixInterface.h"
#include "QuantumInformation/PTM.h"
#include "QuantumInformation/QuantumChannel.h"
#include "QuantumInformation/State.h"
#include "QuantumInformation/StateVector.h"
#include "QuantumInformation/SuperOp.h"
#include "QuantumInformation/Unitary.h"

namespace Kelvara3 {
namespace Bindings {

using QIMatrix = QuantumInformation::Matrix<Complex>;
using MatrixList = OperatorSequence<QIMatrix>;

// The class objects of the module, created in registration order with their
// class docstrings and no members yet.
struct KetlabClasses {
    pybind11::class_<QIMatrix> matrix;
    // The base is abstract with a protected destructor: a holder that never
    // deletes, since no object of it is ever made.
    pybind11::class_<QuantumInformation::QuantumChannel,
                     std::unique_ptr<QuantumInformation::QuantumChannel, pybind11::nodelete>>
        channel;
    pybind11::class_<QuantumInformation::Chi> chi;
    pybind11::class_<QuantumInformation::Choi> choi;
    pybind11::class_<QuantumInformation::SuperOp> superop;
    pybind11::class_<QuantumInformation::PTM> ptm;
    pybind11::class_<QuantumInformation::Kraus> kraus;
    pybind11::enum_<QuantumInformation::State::SystemType> system_type;
    pybind11::class_<QuantumInformation::Unitary> unitary;
    pybind11::class_<QuantumInformation::DensityMatrix> density_matrix;
    pybind11::class_<QuantumInformation::StateVector> state_vector;
};

// hellinger_distance, hellinger_fidelity, KL_divergence.
void bind_analysis(pybind11::module_& m);
// Every class of the module (StateSystemType with its member), without members.
KetlabClasses declare_classes(pybind11::module_& m);
// The members of Matrix.
void bind_matrix(KetlabClasses& classes);
// The members of Chi, Choi, SuperOp, PTM and Kraus.
void bind_channels(KetlabClasses& classes);
// The members of Unitary, DensityMatrix and StateVector.
void bind_states(KetlabClasses& classes);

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
