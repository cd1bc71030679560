// Conversions between numpy arrays and the core's dense values, shared by every
// binding area of every module of the package. Arrays come in through numpy's
// own casting, so any dtype numpy can cast in any memory order (Fortran-ordered,
// transposed, strided) is read in its logical order; results leave as new
// C-ordered complex128 arrays that own their data.
#pragma once

#include <complex>
#include <cstddef>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <Eigen/Core>
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

namespace Kelvara3 {
namespace Bindings {

using Complex = std::complex<double>;
using RowMajorMatrixXcd = Eigen::Matrix<Complex, Eigen::Dynamic, Eigen::Dynamic, Eigen::RowMajor>;

// An array argument of any real or complex dtype. numpy casts it to complex128
// and lays it out in C order, copying only when it is not that already, so
// reading data() in order reads the array in logical order. Without the
// implicit-conversion pass only C-ordered complex128 arrays match.
using ComplexArray =
    pybind11::array_t<Complex, pybind11::array::c_style | pybind11::array::forcecast>;

// A real array argument of any shape: numpy casts it to float64 (forced, so
// from any numeric dtype, Python numbers and nested sequences) in C order,
// copying only when it is not that already. Without the implicit-conversion
// pass only C-ordered float64 arrays match, and those are read in place.
using RealArray =
    pybind11::array_t<double, pybind11::array::c_style | pybind11::array::forcecast>;

// The array's dimension sizes, outermost first; empty for a 0-D array.
inline std::vector<std::size_t> shape_of(const pybind11::array& a) {
    return std::vector<std::size_t>(a.shape(), a.shape() + a.ndim());
}

// Refuses an array of another dimension count with ValueError
// "<what> must be a <ndim>-D array, got a <k>-D array".
inline void require_ndim(const pybind11::array& a, pybind11::ssize_t ndim, const char* what) {
    if (a.ndim() != ndim) {
        throw pybind11::value_error(std::string(what) + " must be a " + std::to_string(ndim) +
                                    "-D array, got a " + std::to_string(a.ndim()) + "-D array");
    }
}

// A 2-D array as a dense (column-major) matrix: rows from the first dimension.
inline Eigen::MatrixXcd to_dense_matrix(const ComplexArray& a, const char* what) {
    require_ndim(a, 2, what);
    return Eigen::Map<const RowMajorMatrixXcd>(a.data(), a.shape(0), a.shape(1));
}

// A 1-D array as a list of amplitudes.
inline std::vector<Complex> to_complex_vector(const ComplexArray& a, const char* what) {
    require_ndim(a, 1, what);
    return std::vector<Complex>(a.data(), a.data() + a.shape(0));
}

// A new 2-D array holding a copy of the matrix (any Eigen storage order).
template <class Derived>
pybind11::array_t<Complex> to_ndarray(const Eigen::MatrixBase<Derived>& m) {
    pybind11::array_t<Complex> out({m.rows(), m.cols()});
    Eigen::Map<RowMajorMatrixXcd>(out.mutable_data(), m.rows(), m.cols()) = m;
    return out;
}

// A new 1-D array holding a copy of the amplitudes.
inline pybind11::array_t<Complex> to_ndarray(const std::vector<Complex>& v) {
    pybind11::array_t<Complex> out(static_cast<pybind11::ssize_t>(v.size()));
    std::copy(v.begin(), v.end(), out.mutable_data());
    return out;
}

namespace detail {

// Hands a value's buffer to numpy: the array keeps the value alive through a
// capsule and frees it with the array; nothing is copied.
template <class Value>
pybind11::array_t<Complex> adopt(Value&& value, std::vector<pybind11::ssize_t> shape) {
    auto owned = std::make_unique<Value>(std::move(value));
    Complex* data = owned->data();
    pybind11::capsule keeper(owned.get(), [](void* p) { delete static_cast<Value*>(p); });
    owned.release();
    return pybind11::array_t<Complex>(std::move(shape), data, keeper);
}

}  // namespace detail

// Large results without a copy: a row-major matrix already is the C-ordered
// layout, so its buffer becomes the array's.
inline pybind11::array_t<Complex> to_ndarray(RowMajorMatrixXcd&& m) {
    const pybind11::ssize_t rows = m.rows();
    const pybind11::ssize_t cols = m.cols();
    return detail::adopt(std::move(m), {rows, cols});
}

inline pybind11::array_t<Complex> to_ndarray(std::vector<Complex>&& v) {
    const auto n = static_cast<pybind11::ssize_t>(v.size());
    return detail::adopt(std::move(v), {n});
}

}  // namespace Bindings
}  // namespace Kelvara3
