// Matrix: the library's complex matrix, built empty or from a numpy array, read
// element by element or as a new array, transposed, conjugated and normed.
#include <cstddef>
#include <utility>

#include <pybind11/pybind11.h>

#include "KetlabBindings.h"

namespace py = pybind11;

namespace Kelvara3 {
namespace Bindings {

// Row and column indices are std::size_t, so pybind11 refuses a negative Python int with a
// TypeError instead of counting from the end. As an example, the 1-D array [3, 0, 4] becomes a 3 x
// 1 matrix: row_total gives 3, col_total gives 1, at(2, 0) gives 4 and L2 gives 5, the square root
// of 9 + 16.
void bind_matrix(KetlabClasses& classes) {
    // One text for transpose and T, and the next one for hermitian_conjugate and adjoint, so that
    // both names of an operation stay documented alike.
    constexpr const char* kTranspose = "The transpose, as a new Matrix.";
    constexpr const char* kAdjoint = "The adjoint (conjugate transpose), as a new Matrix.";

    // The array constructor takes its parameter by value on purpose: through a const reference
    // std::move would yield a const rvalue, and the elements would be copied a second time.
    classes.matrix.def(py::init<>(), "An empty matrix: no rows and no columns.")
        // The array's storage is taken over, not copied again.
        .def(py::init([](Numbers<Eigen::MatrixXcd> data) { return QIMatrix(std::move(data.value)); }),
             py::arg("data"),
             "A matrix holding a copy of data, a 2-D array or list of rows of numbers (converted to "
             "complex128); a 1-D array is one column.")
        .def("ndarray", &matrix_ndarray,
             "The elements as a new 2-D complex128 numpy array.")
        .def("row_total", &QIMatrix::row_total,
             "The number of rows, an int.")
        .def("col_total", &QIMatrix::col_total,
             "The number of columns, an int.")
        .def("is_hermitian", &QIMatrix::is_hermitian,
             "Whether the matrix is square and equals its conjugate transpose, every element within 1e-4 "
             "in its real and its imaginary part.")
        .def("transpose", &QIMatrix::transpose, kTranspose)
        .def("T", &QIMatrix::T, kTranspose)
        .def("hermitian_conjugate", &QIMatrix::hermitian_conjugate, kAdjoint)
        .def("adjoint", &QIMatrix::adjoint, kAdjoint)
        .def("L2", &QIMatrix::L2,
             "The L2 (spectral) norm, as a complex number with imaginary part 0: the largest singular "
             "value, which for a single row or column is its Euclidean norm; 0 for an empty matrix.")
        .def("__eq__", &matrices_equal, py::is_operator(), py::arg("other"),
             "Whether other has the same numbers of rows and columns and every element within 1e-4 in its "
             "real and its imaginary part.")
        .def("__str__", &matrix_text)
        .def(
            "at", [](const QIMatrix& self, std::size_t row, std::size_t col) { return self.at(row, col); },
            py::arg("rowIdx"), py::arg("colIdx"),
            "The element in row rowIdx and column colIdx (both counted from 0), a complex number.");
}

}  // namespace Bindings
}  // namespace Kelvara3
