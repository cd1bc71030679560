// Mixed states: construction with validation, purity, products, evolution and
// the state vector of a pure state.
#include "QuantumInformation/DensityMatrix.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <utility>

#include <Eigen/Eigenvalues>

#include "CircuitEvolution.h"
#include "Core/QuantumMachine/CPUQVM/TeamChoice.h"
#include "HermitianEigen.h"
#include "StateSize.h"

namespace Kelvara3 {
namespace QuantumInformation {

namespace {

using Element = DensityMatrix::Element;

const char* const kConstructor = "DensityMatrix DensityMatrix::DensityMatrix";

// Rounding in building a valid state (an outer product v v-dagger, a sum of
// them) leaves its zero eigenvalues within about 1e-16 of 0; only an
// eigenvalue clearly below that makes a state invalid.
constexpr double kNegativeEigenvalue = -1e-13;

// The side 2^n of the matrix for data of the given extent (rows or columns).
std::size_t side_for_extent(std::size_t extent) {
    if (extent == 0) {
        throw std::runtime_error(error_block(kConstructor, "No elements were given: a state needs at least one."));
    }
    return checked_dimension(qubits_for_length(extent), true, kConstructor);
}

// a := a-dagger for a d x d matrix stored by columns, in tiles of 32 x 32
// so that both tiles of a swapped pair stay in the first-level cache (Eigen's
// element-wise in-place adjoint took a fifth of an evolution at 10 qubits).
void adjoint_in_place(Element* a, std::size_t d) {
    constexpr std::size_t kTile = 32;
    const std::size_t tiles = (d + kTile - 1) / kTile;
    const TeamChoice team = matrix_team(copy_work(d * d));
    team_loop(team, static_cast<std::ptrdiff_t>(tiles), [&](std::ptrdiff_t t) {
        const std::size_t i0 = static_cast<std::size_t>(t) * kTile;
        const std::size_t i1 = std::min(i0 + kTile, d);
        for (std::size_t j0 = i0; j0 < d; j0 += kTile) {
            const std::size_t j1 = std::min(j0 + kTile, d);
            for (std::size_t j = j0; j < j1; ++j) {
                const std::size_t i_end = j0 == i0 ? j : i1;
                for (std::size_t i = i0; i < i_end; ++i) {
                    const Element upper = a[i + d * j];
                    a[i + d * j] = std::conj(a[j + d * i]);
                    a[j + d * i] = std::conj(upper);
                }
                if (j0 == i0) a[j + d * j] = std::conj(a[j + d * j]);
            }
        }
    }, 1);
}

}  // namespace

void DensityMatrix::init_square(std::vector<std::size_t> qubits, SystemType system_type) {
    const std::size_t dim = checked_dimension(qubits.size(), true, kConstructor);
    m_qubits = std::move(qubits);
    m_system_type = system_type;
    set_totals(dim, dim);
    set_shape(SQUARE);
    m_constructed = true;
}

void DensityMatrix::validate() const {
    if (!is_valid()) {
        throw std::runtime_error(
            "\nError:\n"
            "\t<Code Pos> DensityMatrix  DensityMatrix::DensityMatrix\n"
            "\t<Problem> The density matrix is invalid\n");
    }
}

DensityMatrix::DensityMatrix() : DensityMatrix(std::vector<std::size_t>{0}, Q2Q1Q0) {}

DensityMatrix::DensityMatrix(const std::vector<std::size_t>& qubits, SystemType system_type) {
    init_square(qubits, system_type);
    set(0, 0, Element(1.0, 0.0));
}

DensityMatrix::DensityMatrix(const std::vector<std::size_t>& qubits,
                             const std::map<std::size_t, std::map<std::size_t, Element>>& elements,
                             SystemType system_type) {
    init_square(qubits, system_type);
    for (const auto& row : elements) {
        for (const auto& entry : row.second) set(row.first, entry.first, entry.second);
    }
    validate();
}

DensityMatrix::DensityMatrix(const std::vector<std::size_t>& qubits, const std::vector<std::vector<Element>>& rows,
                             SystemType system_type) {
    init_square(qubits, system_type);
    for (std::size_t r = 0; r < rows.size(); ++r) {
        for (std::size_t c = 0; c < rows[r].size(); ++c) set(r, c, rows[r][c]);
    }
    validate();
}

DensityMatrix::DensityMatrix(const std::vector<std::vector<Element>>& rows) {
    std::size_t extent = rows.size();
    for (const auto& row : rows) extent = std::max(extent, row.size());
    const std::size_t side = side_for_extent(extent);
    Eigen::MatrixXcd data = allocate_dense(side, side);
    for (std::size_t r = 0; r < rows.size(); ++r) {
        for (std::size_t c = 0; c < rows[r].size(); ++c) {
            data(static_cast<Eigen::Index>(r), static_cast<Eigen::Index>(c)) = rows[r][c];
        }
    }
    static_cast<Matrix&>(*this) = Matrix::from_dense(std::move(data), SQUARE);
    m_qubits = descending_qubits(qubits_for_length(extent));
    m_constructed = true;
    validate();
}

DensityMatrix::DensityMatrix(const Eigen::MatrixXcd& data) {
    const auto extent = static_cast<std::size_t>(std::max(data.rows(), data.cols()));
    const std::size_t side = side_for_extent(extent);
    Eigen::MatrixXcd square = allocate_dense(side, side);
    square.topLeftCorner(data.rows(), data.cols()) = data;
    static_cast<Matrix&>(*this) = Matrix::from_dense(std::move(square), SQUARE);
    m_qubits = descending_qubits(qubits_for_length(extent));
    m_constructed = true;
    validate();
}

DensityMatrix::DensityMatrix(std::size_t qbit_total)
    : DensityMatrix(state_qubits(qbit_total, true, kConstructor), Q2Q1Q0) {
    // |0...0><0...0| is valid by construction: the check would only cost a
    // decomposition of 4^n entries.
}

DensityMatrix::DensityMatrix(const State& state) {
    m_qubits = state.qubits();
    m_system_type = state.system_type();
    m_constructed = true;
    switch (state.get_state_type()) {
        case 0:
            static_cast<Matrix&>(*this) = state.get_state_data();
            break;
        case 1: {
            const Matrix column = state.get_state_data();
            static_cast<Matrix&>(*this) = column.matrix_multply_on_left(column.hermitian_conjugate());
            break;
        }
        default:
            throw std::runtime_error(
                "\nError: "
                "\t<Code Pos> : DensityMatrix DensityMatrix::DensityMatrix\n"
                "\t<Problem>:Failed convert.\n");
    }
    set_shape(SQUARE);
}

bool DensityMatrix::is_valid() const {
    Element trace(0.0, 0.0);
    for (std::size_t i = 0; i < dim(); ++i) trace += at(i, i);
    if (!(std::abs(trace.real() - 1.0) < 1e-4 && std::abs(trace.imag()) < 1e-4)) return false;
    if (row_total() != col_total()) throw_eigen_solver_error();

    const DenseView view = dense_view();
    const Eigen::MatrixXcd& rho = *view;
    // Exactly equal to its conjugate transpose: the self-adjoint solver applies.
    if (is_exactly_hermitian(rho)) {
        const Eigen::SelfAdjointEigenSolver<Eigen::MatrixXcd> solver(rho, Eigen::EigenvaluesOnly);
        if (solver.info() != Eigen::Success) throw_eigen_solver_error();
        return solver.eigenvalues().size() == 0 || solver.eigenvalues().minCoeff() >= kNegativeEigenvalue;
    }
    const Eigen::ComplexEigenSolver<Eigen::MatrixXcd> solver(rho, false);
    if (solver.info() != Eigen::Success) throw_eigen_solver_error();
    for (Eigen::Index i = 0; i < solver.eigenvalues().size(); ++i) {
        if (solver.eigenvalues()(i).real() < kNegativeEigenvalue) return false;
    }
    return true;
}

DensityMatrix::Element DensityMatrix::purity() const {
    const std::size_t d = dim();
    if (d == row_total() && d == col_total()) {
        const DenseView view = dense_view();
        return (view->array() * view->transpose().array()).sum();
    }
    Element sum(0.0, 0.0);
    for (std::size_t i = 0; i < d; ++i) {
        for (std::size_t k = 0; k < d; ++k) sum += at(i, k) * at(k, i);
    }
    return sum;
}

DensityMatrix DensityMatrix::tensor_product_on_left(const DensityMatrix& other) const {
    for (const std::size_t q : other.m_qubits) {
        if (std::find(m_qubits.begin(), m_qubits.end(), q) != m_qubits.end()) {
            throw std::runtime_error(
                "\nError.\n"
                "\t<Code Pos>DensityMatrix DensityMatrix::tensor_product_on_left\n"
                "\t<Request>Self and other should be different system,which don't have same qubits.\n"
                "\t<Problem>Here,they have some same qubits.\n");
        }
    }
    DensityMatrix result(*this);
    static_cast<Matrix&>(result) = Matrix::tensor_product_on_left(other);
    result.set_shape(SQUARE);
    result.m_qubits.insert(result.m_qubits.end(), other.m_qubits.begin(), other.m_qubits.end());
    return result;
}

Eigen::MatrixXcd DensityMatrix::evolved_matrix(const QCircuit& circuit) const {
    const std::size_t n = m_qubits.size();
    const CircuitSpan span = circuit_span(circuit);
    if (span.width() > n) {
        throw std::runtime_error(
            "\nError:\n"
            "\t<Code Pos> DensityMatrix DensityMatrix::update_by_evolve\n"
            "\t<Requstment> circuit's qbits must be in systems's qbits. \n"
            "\t<Problem> Here, the circuit uses " +
            span.width_text() + " qubits (0 to " + std::to_string(span.highest) + ") but the density matrix has " +
            std::to_string(n) + ".\n");
    }
    if (n > 31 || row_total() != (std::size_t{1} << n) || col_total() != row_total()) throw_product_error();
    const std::size_t d = row_total();
    // rho, stored by columns, is a state of 2n qubits whose low n bits are the
    // row index: the circuit on them gives U rho. With the adjoint taken in
    // between, the same run again gives U (U rho)-dagger = U rho-dagger
    // U-dagger, whose adjoint is U rho U-dagger.
    // The one allocation of the call: filled from this matrix on the team
    // and evolved there.
    Eigen::MatrixXcd rho = allocate_dense(d, d, false);
    Element* v = rho.data();
    evolve_amplitudes(circuit, v, 2 * n, false, [&] { write_entries_on_team(v); });
    evolve_amplitudes(circuit, v, 2 * n, false, [&] { adjoint_in_place(v, d); });
    adjoint_in_place(v, d);
    return rho;
}

DensityMatrix& DensityMatrix::update_by_evolve(const QCircuit& circuit) {
    // Evolved in fresh storage, so that a failing gate leaves the matrix as
    // it was; the old elements go once the new ones are in place.
    take_entries(evolved_matrix(circuit));
    set_shape(SQUARE);
    return *this;
}

DensityMatrix DensityMatrix::evolve(const QCircuit& circuit) const {
    Eigen::MatrixXcd rho = evolved_matrix(circuit);
    DensityMatrix result(m_qubits, m_system_type);
    result.m_constructed = m_constructed;
    static_cast<Matrix&>(result) = Matrix::from_dense(std::move(rho), SQUARE);
    return result;
}

std::vector<DensityMatrix::Element> DensityMatrix::to_statevector() const {
    if (!is_hermitian()) {
        throw std::runtime_error(
            "\nError:\n"
            "\t<Code Pos> DensityMatrix DensityMatrix::to_statevector\n"
            "\t<Problem> Not a valid density matrix (non-hermitian).\n");
    }
    const DenseView view = dense_view();
    const Eigen::ComplexEigenSolver<Eigen::MatrixXcd> solver(*view, true);
    if (solver.info() != Eigen::Success) {
        throw std::runtime_error(
            "\nError:\n"
            "\t<Code Pos> DensityMatrix DensityMatrix::to_statevector\n"
            "\t<Problem> Eigen::ComplexEigenSolver<Eigen::MatrixXcd> failed solving..\n");
    }
    const auto& values = solver.eigenvalues();
    Eigen::Index one = -1;
    for (Eigen::Index i = 0; i < values.size(); ++i) {
        const Element v = values(i);
        if (std::abs(v.real()) < 1e-4 && std::abs(v.imag()) < 1e-4) continue;
        if (one < 0 && std::abs(v.real() - 1.0) < 1e-4 && std::abs(v.imag()) < 1e-4) {
            one = i;
            continue;
        }
        return {};
    }
    if (one < 0) return {};
    const Eigen::VectorXcd vector = solver.eigenvectors().col(one);
    return std::vector<Element>(vector.data(), vector.data() + vector.size());
}

bool DensityMatrix::is_equal_with(const DensityMatrix& other) const {
    return m_qubits == other.m_qubits && is_close_to(other, 1e-4);
}

void DensityMatrix::repair_dim() {
    const std::size_t full = full_dimension(m_qubits.size());
    if (dim() > full) {
        throw std::runtime_error(
            "\nError:\n"
            "\t<Code Pos> DensityMatrix DensityMatrix::repair_dim\n"
            "\t<Requstment>matrix dim shouldn't be greater than std::pow(qbit'num). \n"
            "\t<Problem>Here,matrix dim greater than std::pow(qbit'num)..\n");
    }
    if (full >= row_total() && full >= col_total()) set_totals(full, full);
}

Matrix<std::complex<double>> DensityMatrix::get_state_data() const { return *this; }

Matrix<std::complex<double>> DensityMatrix::get_density_matrix() const { return get_state_data(); }

// Moved, never copied, as a std::vector of them grows.
static_assert(std::is_nothrow_move_constructible_v<DensityMatrix> && std::is_nothrow_move_assignable_v<DensityMatrix>);

}  // namespace QuantumInformation
}  // namespace Kelvara3
