// Evolution of states through a superoperator.
#include "ChannelEvolution.h"

#include <utility>

#include "ChannelConversion.h"
#include "ChannelErrors.h"
#include "HermitianEigen.h"
#include "HermitianRows.h"
#include "MatVec.h"
#include "QuantumInformation/Reshape.h"
#include "StateSize.h"

namespace Kelvara3 {
namespace QuantumInformation {

namespace {

using cd = std::complex<double>;

}  // namespace

void check_evolve_qubits(std::size_t d_in, const State& state, const std::string& cls) {
    const std::size_t n = state.qubits().size();
    if (n >= 64 || d_in != (std::size_t{1} << n)) throw_evolve_dimension(cls);
}

DensityMatrix apply_superop(const Matrix<cd>& superop, std::size_t d_out, const State& state,
                            const std::function<std::shared_ptr<const HermitianRows>()>& hermitian_rows) {
    const Matrix<cd> rho = state.get_density_matrix();
    // S times vec(rho), the columns of rho stacked (Eigen's own storage order).
    if (superop.col_total() != rho.row_total() * rho.col_total()) throw_product_error();
    Reshape({superop.row_total()}, {d_out, d_out});
    const auto s = superop.dense_view();
    const auto r = rho.dense_view();
    Eigen::MatrixXcd image = allocate_dense(d_out, d_out, false);
    if (hermitian_rows && is_exactly_hermitian(*r)) {
        const auto rows = hermitian_rows();
        if (rows->preserves_hermitian) {
            multiply_hermitian(*rows, *s, r->data(), image.data());
            return density_matrix_of(std::move(image));
        }
    }
    multiply_vector(*s, r->data(), image.data());
    return density_matrix_of(std::move(image));
}

DensityMatrix apply_choi(const Matrix<cd>& choi, std::size_t d_out, std::size_t d_in, const State& state) {
    const Matrix<cd> rho = state.get_density_matrix();
    const std::size_t side = d_out * d_in;
    // Read in place only where the Choi matrix and the state have the sizes
    // the reshuffle expects; anything else takes the reshuffle and its errors.
    if (d_in == 0 || side / d_in != d_out || choi.row_total() != side || choi.col_total() != side ||
        rho.row_total() != d_in || rho.col_total() != d_in) {
        return apply_superop(choi_to_superop(choi, d_out, d_in), d_out, state);
    }
    const auto c = choi.dense_view();
    const auto r = rho.dense_view();
    Eigen::MatrixXcd image = allocate_dense(d_out, d_out, false);
    multiply_choi_vector(*c, d_out, d_in, r->data(), image.data());
    return density_matrix_of(std::move(image));
}

DensityMatrix density_matrix_of(Eigen::MatrixXcd rho) {
    const std::size_t n = qubits_for_length(static_cast<std::size_t>(rho.rows()));
    const std::size_t dim = checked_dimension(n, true, "DensityMatrix DensityMatrix::DensityMatrix");
    DensityMatrix result(descending_qubits(n), State::Q2Q1Q0);
    if (static_cast<std::size_t>(rho.rows()) == dim && static_cast<std::size_t>(rho.cols()) == dim) {
        // Already of a power-of-two size: the image is the state, not copied.
        static_cast<Matrix<cd>&>(result) = Matrix<cd>::from_dense(std::move(rho), SQUARE);
        return result;
    }
    Eigen::MatrixXcd padded = allocate_dense(dim, dim, true);
    padded.topLeftCorner(rho.rows(), rho.cols()) = rho;
    static_cast<Matrix<cd>&>(result) = Matrix<cd>::from_dense(std::move(padded), SQUARE);
    return result;
}

}  // namespace QuantumInformation
}  // namespace Kelvara3
