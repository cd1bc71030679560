// Conversions between numpy arrays and the core's dense values, shared
// by every binding area of every module of the package. Arrays come in through
// numpy's own casting, so any dtype numpy can cast in any memory order
// (Fortran-ordered, transposed, strided) is read in its logical order; results
// leave as new C-ordered complex128 arrays that own their data.
//
// Parameters typed Eigen::MatrixXcd or Eigen::VectorXcd go through pybind11's
// Eigen caster: without implicit conversion only complex128 arrays (any
// strides) match, with it anything numpy reads as a 1-D or 2-D array; a 1-D
// array becomes one column, and other dimension counts do not match, so
// overload resolution goes on to the next overload.
//
// Every parameter that takes numbers (an array, or nested lists a user may
// give instead) is typed Numbers<...>: numpy would otherwise cast an array of
// dtype object element by element (None becomes nan) and text by parsing it,
// and nested lists of different lengths would reach the core as short rows.
#pragma once

#include <algorithm>
#include <complex>
#include <cstddef>
#include <memory>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include <Eigen/Core>
#include <pybind11/eigen.h>
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include "Core/Utilities/TeamSlices.h"

// pybind11 before 2.12 (Debian's 2.10, say) reads numpy 2's dtype descriptors
// with numpy 1's layout, and its Eigen caster then crashes the interpreter.
static_assert(PYBIND11_VERSION_HEX >= 0x020D0000, "kelvara needs pybind11 2.13 or later");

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

// An argument that must hold numbers: converted as pybind11 converts Value
// (a dense Eigen type, an array_t, a list or nested lists of complex) once
// refuse_what_is_not_numbers let it through. Signatures show Value's name.
template <class Value>
struct Numbers {
    Value value;
};

// The amplitudes of a state: a 1-D numpy array is read where numpy holds it
// (numpy first converts another dtype, byte order or stride in one copy of
// its own), so that the state's one copy of it is made on the team; anything
// else is converted as a list of complex numbers.
struct Amplitudes {
    pybind11::array_t<Complex, pybind11::array::c_style | pybind11::array::forcecast> array;
    bool from_array = false;
    std::vector<Complex> list;

    const Complex* data() const { return from_array ? array.data() : list.data(); }
    std::size_t size() const { return from_array ? static_cast<std::size_t>(array.shape(0)) : list.size(); }
};

namespace detail {

// The type pybind11 converts a Numbers<Value> as: Amplitudes as a list.
template <class Value>
struct ConvertedAs {
    using type = Value;
};
template <>
struct ConvertedAs<Amplitudes> {
    using type = std::vector<Complex>;
};

// numpy's kinds of numbers: bool, signed and unsigned integer, float, complex.
inline void require_number_kind(const pybind11::handle& array, const char* what) {
    const auto kind = array.attr("dtype").attr("kind").cast<std::string>();
    if (kind.size() != 1 || std::string("biufc").find(kind[0]) == std::string::npos) {
        throw pybind11::type_error(std::string(what) + pybind11::str(array.attr("dtype")).cast<std::string>() +
                                   ": give a numeric array or nested lists of numbers");
    }
}

// A 1-D numpy array as amplitudes, rather than element by element as Python
// numbers (seconds for a state of 24 qubits): the arrays the list caster
// takes, with the same values. Without implicit conversions that is
// complex128 in either byte order, whose elements are Python complex
// numbers; with them any array of numbers, which numpy casts to complex128
// as Python's complex() would convert each element.
inline bool load_flat_amplitudes(const pybind11::handle& src, bool convert, Amplitudes& out) {
    if (!pybind11::isinstance<pybind11::array>(src)) return false;
    const auto a = pybind11::reinterpret_borrow<pybind11::array>(src);
    if (a.ndim() != 1) return false;
    const pybind11::dtype type = a.dtype();
    if (!convert && !(type.kind() == 'c' && type.itemsize() == sizeof(Complex))) return false;
    auto complex_array = pybind11::array_t<Complex, pybind11::array::c_style | pybind11::array::forcecast>::ensure(src);
    if (!complex_array) {
        PyErr_Clear();
        return false;
    }
    out.array = std::move(complex_array);
    out.from_array = true;
    return true;
}

inline bool is_nested_sequence_candidate(const pybind11::handle& src) {
    return PySequence_Check(src.ptr()) && !PyUnicode_Check(src.ptr()) && !PyBytes_Check(src.ptr()) &&
           !PyByteArray_Check(src.ptr());
}

}  // namespace detail

// Refuses, before any conversion, what numpy would turn into numbers only by
// guessing: with TypeError an array whose dtype is not one of numbers (object,
// text, dates) and a sequence that numpy reads as one (it holds None or other
// objects), with ValueError a sequence whose nested rows differ in length.
// Anything else is left to the caster, which may still refuse it.
inline void refuse_what_is_not_numbers(const pybind11::handle& src) {
    if (pybind11::isinstance<pybind11::array>(src)) {
        detail::require_number_kind(src, "expected an array of numbers, got an array of dtype ");
        return;
    }
    if (!detail::is_nested_sequence_candidate(src)) return;
    pybind11::object read;
    try {
        read = pybind11::module_::import("numpy").attr("asarray")(src);
    } catch (pybind11::error_already_set& error) {
        if (!error.matches(PyExc_ValueError)) return;  // the caster reports it
        throw pybind11::value_error(
            "ragged input: the nested lists have different lengths, so they are not the rows of an "
            "array; give every row the same length");
    }
    detail::require_number_kind(read, "expected numbers, but numpy reads this argument as an array of dtype ");
}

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

// A new rows x cols array whose element (i, j) is at(i, j). The copy goes tile
// by tile so that both a column-major source and the C-ordered array are
// touched in runs, and large arrays are filled by the OpenMP team, bands of
// rows dealt two at a time to whichever thread is free.
template <class At>
pybind11::array_t<Complex> to_ndarray(std::size_t rows, std::size_t cols, At&& at) {
    pybind11::array_t<Complex> out(
        {static_cast<pybind11::ssize_t>(rows), static_cast<pybind11::ssize_t>(cols)});
    Complex* data = out.mutable_data();
    constexpr std::size_t kTile = 32;
    Kelvara3::each_slice_on_team(rows, kTile, rows * cols, [&](std::size_t i0, std::size_t i1) {
        for (std::size_t j0 = 0; j0 < cols; j0 += kTile) {
            const std::size_t j1 = std::min(cols, j0 + kTile);
            for (std::size_t j = j0; j < j1; ++j) {
                for (std::size_t i = i0; i < i1; ++i) data[i * cols + j] = at(i, j);
            }
        }
    }, 2);
    return out;
}

// A new 1-D array of n elements, element i being at(i). Large arrays are
// filled by the OpenMP team, one run of elements per thread, so that a
// state's array is not written (and its fresh pages not brought in) on one
// thread.
template <class At>
pybind11::array_t<Complex> to_ndarray(std::size_t n, At&& at) {
    pybind11::array_t<Complex> out(static_cast<pybind11::ssize_t>(n));
    Complex* data = out.mutable_data();
    Kelvara3::each_slice_on_team(n, std::size_t{1} << 16, n, [&](std::size_t begin, std::size_t end) {
        for (std::size_t i = begin; i < end; ++i) data[i] = at(i);
    });
    return out;
}

// numpy's own text of an array, under its current print options.
inline std::string ndarray_text(const pybind11::array& a) { return pybind11::str(pybind11::handle(a)); }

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

// A list of operators given as a sequence (of arrays or of wrapped matrices),
// or as a 3-D array, a stack of 2-D ones. A 1-D or 2-D array is not taken as a
// list of its rows, not even one without rows: it is one operator, for the
// overload that takes a single matrix.
template <class Item>
struct OperatorSequence {
    std::vector<Item> operators;
};

using OperatorList = OperatorSequence<Eigen::MatrixXcd>;

}  // namespace Bindings
}  // namespace Kelvara3

namespace pybind11 {
namespace detail {

// Loads as pybind11's own list caster does, less the arrays above; signatures
// show it as that caster shows a list.
template <class Item>
struct type_caster<Kelvara3::Bindings::OperatorSequence<Item>> {
    using Items = std::vector<Item>;
    PYBIND11_TYPE_CASTER(Kelvara3::Bindings::OperatorSequence<Item>,
                         const_name("list[") + make_caster<Item>::name + const_name("]"));

    bool load(handle src, bool convert) {
        if (isinstance<array>(src) && reinterpret_borrow<array>(src).ndim() < 3) return false;
        // Each operator must be numbers, checked on its own: operators of
        // different shapes are no ragged array, the core judges them. Without
        // implicit conversions only complex128 arrays and wrapped matrices
        // load, which need no check.
        if (convert && Kelvara3::Bindings::detail::is_nested_sequence_candidate(src)) {
            for (const auto item : reinterpret_borrow<sequence>(src)) {
                Kelvara3::Bindings::refuse_what_is_not_numbers(item);
            }
        }
        make_caster<Items> items;
        if (!items.load(src, convert)) return false;
        value.operators = cast_op<Items&&>(std::move(items));
        return true;
    }
};

template <class Value>
struct type_caster<Kelvara3::Bindings::Numbers<Value>> {
    using Converted = typename Kelvara3::Bindings::detail::ConvertedAs<Value>::type;
    PYBIND11_TYPE_CASTER(Kelvara3::Bindings::Numbers<Value>, make_caster<Converted>::name);

    // With implicit conversions the checks run first, so that a refusal
    // names the fault rather than listing signatures. Without them only what
    // the caster took is checked: a value it refuses may still suit a later
    // overload (a list of operators of different shapes is no ragged matrix).
    bool load(handle src, bool convert) {
        if (convert) Kelvara3::Bindings::refuse_what_is_not_numbers(src);
        constexpr bool amplitudes = std::is_same_v<Value, Kelvara3::Bindings::Amplitudes>;
        if constexpr (amplitudes) {
            if (Kelvara3::Bindings::detail::load_flat_amplitudes(src, convert, value.value)) return true;
        }
        make_caster<Converted> inner;
        if (!inner.load(src, convert)) return false;
        if (!convert) Kelvara3::Bindings::refuse_what_is_not_numbers(src);
        if constexpr (amplitudes) value.value.list = cast_op<Converted&&>(std::move(inner));
        else value.value = cast_op<Value&&>(std::move(inner));
        return true;
    }
};

}  // namespace detail
}  // namespace pybind11
