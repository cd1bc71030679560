// Matrix: the library's complex matrix, built empty or from a numpy array, read
// element by element or as a new array, transposed, conjugated and normed.
#include <cstddef>
#include <utility>

#include <pybind11/pybind11.h>

#include "KetlabBindings.h"

namespace py = pybind11;

namespace Kelvara3 {
namespace Bindings {

void bind_matrix(KetlabClasses& classes) {
    constexpr const char* kConstruct = "\n@brief Construct Matrix using data.\n            ";
    constexpr const char* kTranspose =
        "\n@brief Return the corresponding transpose matrix.\n"
        "@return Matrix the corresponding transpose matrix.\n            ";
    constexpr const char* kAdjoint =
        "\n@brief Return the corresponding adjoint matrix (conjugate transpose).\n"
        "@return Matrix the corresponding adjoint matrix (conjugate transpose).\n            ";

    classes.matrix.def(py::init<>(), kConstruct)
        // The array's storage is taken over, not copied again.
        .def(py::init([](Numbers<Eigen::MatrixXcd> data) { return QIMatrix(std::move(data.value)); }),
             py::arg("data"),
             kConstruct)
        .def("ndarray", &matrix_ndarray,
             "\n@brief Return internal data as a numpy.ndarray.\n"
             "@return numpy.ndarray The internal data.\n            ")
        .def("row_total", &QIMatrix::row_total,
             "\n@brief Return the total rows' total of the matrix.\n"
             "@return size_t The total rows' total of the matrix.\n            ")
        .def("col_total", &QIMatrix::col_total,
             "\n@brief Return the total cols' total of the matrix.\n"
             "@return size_t The total cols' total of the matrix.\n            ")
        .def("is_hermitian", &QIMatrix::is_hermitian,
             "\n@brief Determine if the matrix is Hermitian.\n"
             "@return bool if the matrix is Hermitian,return true.\n            ")
        .def("transpose", &QIMatrix::transpose, kTranspose)
        .def("T", &QIMatrix::T, kTranspose)
        .def("hermitian_conjugate", &QIMatrix::hermitian_conjugate, kAdjoint)
        .def("adjoint", &QIMatrix::adjoint, kAdjoint)
        .def("L2", &QIMatrix::L2,
             "\n@brief Return the L2 norm value of the matrix.\n"
             "@return Matrix the L2 norm value of the matrix.\n            ")
        .def("__eq__", &matrices_equal, py::is_operator(), py::arg("other"),
             "\n@brief Equality check. Determine if the internal data of two Matrix objects are equal.\n"
             "@param other another Matrix object\n\n"
             "@return bool if they are same, return true.\n            ")
        .def("__str__", &matrix_text)
        .def(
            "at", [](const QIMatrix& self, std::size_t row, std::size_t col) { return self.at(row, col); },
            py::arg("rowIdx"), py::arg("colIdx"),
            "\n@brief Get element at (rowIdx,colIdx).\n"
            "@rowIdx size_t row idx\n"
            "@colIdx size_t col idx\n\n"
            "@return complex the val of the element.\n            ");
}

}  // namespace Bindings
}  // namespace Kelvara3
