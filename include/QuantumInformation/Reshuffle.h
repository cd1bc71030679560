// Rearrangement of a matrix read as a four-index tensor: the d1 x d2 matrix
// holds T[j3][j4][j5][j6] row-major, and the result of d4*d6 rows and d3*d5
// columns holds it with the first and last index exchanged,
// N(j6*d4 + j4, j5*d3 + j3) = T[j3][j4][j5][j6]. Turns a Choi matrix into a
// superoperator and back.
#pragma once

#include <complex>
#include <cstddef>

#include "QuantumInformation/MatrixInterface.h"

namespace Kelvara3 {
namespace QuantumInformation {

class Reshuffle {
public:
    // Throws the reshape error when d1*d2 differs from d3*d4*d5*d6.
    Reshuffle(std::size_t d1, std::size_t d2, std::size_t d3, std::size_t d4, std::size_t d5, std::size_t d6);

    // The input's own totals are not consulted: positions beyond them read as
    // `at` reads them. The result has shape UNSET.
    Matrix<std::complex<double>> operator()(const Matrix<std::complex<double>>& m) const;

    std::size_t dst_row_total() const { return m_dst_row_total; }
    std::size_t dst_col_total() const { return m_dst_col_total; }

private:
    std::size_t m_d2;
    std::size_t m_d3;
    std::size_t m_d4;
    std::size_t m_d5;
    std::size_t m_d6;
    std::size_t m_dst_row_total;
    std::size_t m_dst_col_total;
};

}  // namespace QuantumInformation
}  // namespace Kelvara3
