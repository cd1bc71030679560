// Kraus operators to Choi matrices and back.
#include "ChoiAlgebra.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <stdexcept>
#include <string>

#include <Eigen/Eigenvalues>
#include <Eigen/SVD>

#include "QuantumInformation/MatrixInterface.h"
#include "QuantumInformation/Reshape.h"
#include "HermitianEigen.h"
#include "MatVec.h"

namespace Kelvara3 {
namespace QuantumInformation {

namespace {

using cd = std::complex<double>;
using Index = Eigen::Index;

// The Hermitian and the negative-eigenvalue tests allow 1e-4, taken relative
// to the matrix's scale when that is below 1: a channel scaled down keeps its
// kind (a faint map that is not completely positive is not made one).
constexpr double kTolerance = 1e-4;

// An eigenvalue at most this fraction of the largest modulus is zero to
// rounding. Any absolute cut drops the small operators of weak channels (an
// amplitude damping of 5e-5 loses its damping operator) and makes a channel
// scaled down to that size zero.
constexpr double kRoundingZero = 1e-12;

// The operator whose column stacking is v: K(r, c) = v(r + d_out c).
Eigen::MatrixXcd unstack(const Eigen::Ref<const Eigen::VectorXcd>& v, std::size_t d_out, std::size_t d_in,
                         double factor) {
    Eigen::MatrixXcd k = Eigen::Map<const Eigen::MatrixXcd>(v.data(), static_cast<Index>(d_out),
                                                            static_cast<Index>(d_in));
    k *= factor;
    return k;
}

KrausPairs from_singular_values(const Eigen::MatrixXcd& choi, std::size_t d_out, std::size_t d_in) {
    // choi = U S V-dagger = sum_j vec(R_j) vec(L_j)-dagger with R_j from U and L_j from V.
    const Eigen::BDCSVD<Eigen::MatrixXcd> svd(choi, Eigen::ComputeThinU | Eigen::ComputeThinV);
    if (svd.info() != Eigen::Success) {
        throw std::runtime_error(
            "\nError: \t<Code Pos> Kraus Kraus::from_choi\n\t<Problem> The singular value decomposition of the "
            "Choi matrix failed.\n");
    }
    KrausPairs pairs;
    for (Index j = 0; j < svd.singularValues().size(); ++j) {
        const double root = std::sqrt(svd.singularValues()(j));
        pairs.left.push_back(unstack(svd.matrixV().col(j), d_out, d_in, root));
        pairs.right.push_back(unstack(svd.matrixU().col(j), d_out, d_in, root));
    }
    return pairs;
}

// Column c of the Choi matrix: (right columns) x conj(row c of the left
// columns). With few operators a matrix is as many short products as it has
// columns.
void choi_column(const Eigen::MatrixXcd& left_columns, const Eigen::MatrixXcd& right_columns, Index c,
                 Eigen::VectorXcd& coefficients, cd* out) {
    coefficients = left_columns.row(c).adjoint();
    multiply_vector(right_columns, coefficients.data(), out);
}

}  // namespace

Eigen::MatrixXcd choi_from_columns(const Eigen::MatrixXcd& left_columns, const Eigen::MatrixXcd& right_columns) {
    Eigen::MatrixXcd choi = allocate_dense(static_cast<std::size_t>(right_columns.rows()),
                                           static_cast<std::size_t>(left_columns.rows()), left_columns.cols() == 0);
    if (left_columns.cols() == 0) return choi;
    Eigen::VectorXcd coefficients(left_columns.cols());
    for (Index c = 0; c < left_columns.rows(); ++c) {
        choi_column(left_columns, right_columns, c, coefficients, choi.col(c).data());
    }
    return choi;
}

Eigen::MatrixXcd superop_from_columns(const Eigen::MatrixXcd& left_columns, const Eigen::MatrixXcd& right_columns,
                                      std::size_t d_out, std::size_t d_in) {
    Eigen::MatrixXcd superop = allocate_dense(d_out * d_out, d_in * d_in, left_columns.cols() == 0);
    if (left_columns.cols() == 0) return superop;
    const auto out = static_cast<Index>(d_out);
    const auto in = static_cast<Index>(d_in);
    Eigen::VectorXcd coefficients(left_columns.cols());
    Eigen::VectorXcd column(out * in);
    // Choi column b d_out + j holds, in runs of d_out, the rows j d_out ... of
    // the superoperator's columns b d_in + a.
    for (Index b = 0; b < in; ++b) {
        for (Index j = 0; j < out; ++j) {
            choi_column(left_columns, right_columns, b * out + j, coefficients, column.data());
            for (Index a = 0; a < in; ++a) superop.col(b * in + a).segment(j * out, out) = column.segment(a * out, out);
        }
    }
    return superop;
}

KrausPairs kraus_from_choi(const Eigen::MatrixXcd& choi, std::size_t d_out, std::size_t d_in) {
    // Every eigen- or singular vector must fold into a d_out x d_in operator.
    Reshape({static_cast<std::size_t>(choi.rows())}, {d_out, d_in});
    Reshape({static_cast<std::size_t>(choi.cols())}, {d_out, d_in});
    if (!choi.allFinite()) {
        throw std::runtime_error(
            "\nError: \t<Code Pos> Kraus Kraus::from_choi\n\t<Problem> The Choi matrix has an element that is "
            "not a finite number.\n");
    }
    KrausPairs result;
    // The channel on 0 x 0 matrices (Eigen's solvers do not take an empty
    // matrix) and the zero channel, whose scale is no scale: no eigenvalue
    // above zero, so the one zero operator of the rule below.
    const double element_scale = choi.size() == 0 ? 0.0 : choi.cwiseAbs().maxCoeff();
    if (element_scale == 0.0) {
        result.left.push_back(Eigen::MatrixXcd::Zero(static_cast<Index>(d_out), static_cast<Index>(d_in)));
        return result;
    }
    if (!is_hermitian_dense(choi, kTolerance * std::min(1.0, element_scale))) {
        return from_singular_values(choi, d_out, d_in);
    }

    // The Hermitian part, so that both triangles count alike.
    const Eigen::MatrixXcd hermitian = (choi + choi.adjoint()) * 0.5;
    Eigen::VectorXd values;  // ascending
    Eigen::MatrixXcd vectors;
    if (!hermitian_eigen(hermitian, values, vectors)) throw_eigen_solver_error();
    const double scale = std::max(std::abs(values(0)), std::abs(values(values.size() - 1)));
    // Not completely positive: the eigen-decomposition cannot give one list.
    if (values(0) < -kTolerance * std::min(1.0, scale)) return from_singular_values(choi, d_out, d_in);

    // Eigenvalues at or below the rounding zero, negative ones within the
    // tolerance among them, give no operator.
    for (Index k = values.size(); k-- > 0;) {
        if (values(k) > kRoundingZero * scale) {
            result.left.push_back(unstack(vectors.col(k), d_out, d_in, std::sqrt(values(k))));
        }
    }
    if (result.left.empty()) {
        result.left.push_back(Eigen::MatrixXcd::Zero(static_cast<Index>(d_out), static_cast<Index>(d_in)));
    }
    return result;
}

}  // namespace QuantumInformation
}  // namespace Kelvara3
