// Pure states: construction, normalisation, products and evolution.
#include "QuantumInformation/StateVector.h"

#include <algorithm>
#include <cmath>
#include <iostream>
#include <limits>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <utility>

#include "CircuitEvolution.h"
#include "FreshPages.h"
#include "StateSize.h"

namespace Kelvara3 {
namespace QuantumInformation {

namespace {

using Amplitude = StateVector::Amplitude;

const char* const kConstructor = "StateVector StateVector::StateVector";

// A column of 2^n amplitudes over n-1, ..., 0, n from the data length, in
// the matrix's own storage type: held as a VectorXcd, each hand-over to
// from_dense (and the return of allocate_dense) copied it into a new
// allocation, whose fresh pages faulted in on the copy (a 20-qubit evolution
// into a new state took 34 ms on 8 threads, 8 ms in place). The data and
// the zeros after it are written on the team (FreshPages.h).
Eigen::MatrixXcd column_for(const Amplitude* data, std::size_t length) {
    if (length == 0) {
        throw std::runtime_error(error_block(kConstructor, "No amplitudes were given: a state needs at least one."));
    }
    const std::size_t n = qubits_for_length(length);
    const std::size_t dim = checked_dimension(n, false, kConstructor);
    Eigen::MatrixXcd column = allocate_dense(dim, 1, false);
    Amplitude* out = column.data();
    fill_fresh(out, dim, [=](std::size_t begin, std::size_t end) {
        const std::size_t split = std::min(std::max(begin, length), end);
        // Not data + begin past the data's end.
        if (split > begin) std::copy(data + begin, data + split, out + begin);
        std::fill(out + split, out + end, Amplitude(0.0, 0.0));
    });
    return column;
}

}  // namespace

void StateVector::init_vector(std::vector<std::size_t> qubits, SystemType system_type) {
    const std::size_t dim = checked_dimension(qubits.size(), false, kConstructor);
    m_qubits = std::move(qubits);
    m_system_type = system_type;
    set_totals(dim, 1);
    set_shape(COLUMN_VECTOR);
    m_constructed = true;
}

StateVector::StateVector() : StateVector(std::size_t{1}) {}

StateVector::StateVector(std::size_t qbit_total)
    : StateVector(state_qubits(qbit_total, false, kConstructor), Q2Q1Q0) {}

StateVector::StateVector(const std::vector<std::size_t>& qubits, SystemType system_type) {
    init_vector(qubits, system_type);
    set(0, 0, Amplitude(1.0, 0.0));
}

StateVector::StateVector(const std::vector<std::size_t>& qubits, const std::vector<Amplitude>& amplitudes,
                         SystemType system_type) {
    init_vector(qubits, system_type);
    for (std::size_t i = 0; i < amplitudes.size(); ++i) set(i, 0, amplitudes[i]);
}

StateVector::StateVector(const std::vector<std::size_t>& qubits, const std::map<std::size_t, Amplitude>& amplitudes,
                         SystemType system_type) {
    init_vector(qubits, system_type);
    for (const auto& entry : amplitudes) set(entry.first, 0, entry.second);
}

StateVector::StateVector(const std::map<std::size_t, Amplitude>& amplitudes) {
    if (amplitudes.empty()) column_for(nullptr, 0);
    const std::size_t largest = amplitudes.rbegin()->first;
    if (largest == std::numeric_limits<std::size_t>::max()) {
        throw std::runtime_error(error_block(kConstructor, "The amplitude keys are too large to index."));
    }
    const std::size_t n = qubits_for_length(largest + 1);
    init_vector(descending_qubits(n), Q2Q1Q0);
    for (const auto& entry : amplitudes) set(entry.first, 0, entry.second);
    update_by_normalize();
}

StateVector::StateVector(const std::vector<Amplitude>& amplitudes)
    : StateVector(amplitudes.data(), amplitudes.size()) {}

StateVector::StateVector(const Amplitude* amplitudes, std::size_t length) {
    Eigen::MatrixXcd column = column_for(amplitudes, length);
    static_cast<Matrix&>(*this) = Matrix::from_dense(std::move(column), COLUMN_VECTOR);
    m_qubits = descending_qubits(qubits_for_length(length));
    m_constructed = true;
    update_by_normalize();
}

StateVector::StateVector(Eigen::VectorXcd amplitudes)
    : StateVector(amplitudes.data(), static_cast<std::size_t>(amplitudes.size())) {}

bool StateVector::is_valid() const {
    const Amplitude nrm = L2();
    return std::abs(nrm.real() - 1.0) < 1e-4 && std::abs(nrm.imag()) < 1e-4;
}

StateVector& StateVector::update_by_normalize() {
    if (row_total() == 0) return *this;
    const ScaledNorm norm = vector_norm();
    const double nrm = norm.root;
    if (!(nrm > 0.0) || !std::isfinite(nrm)) {
        throw std::runtime_error(error_block("StateVector StateVector::update_by_normalize",
                                             "The norm is " + std::to_string(nrm) +
                                                 ": only a vector of finite, nonzero norm can be normalized."));
    }
    // Each part divided by the real norm: what dividing by (nrm, 0) gives,
    // without the general complex division's scaling (a fifth of the time
    // of a 24-qubit state made from an array).
    if (norm.exponent == 0) {
        transform_inside([nrm](const Amplitude& a) { return Amplitude(a.real() / nrm, a.imag() / nrm); });
        return *this;
    }
    // A norm taken scaled, which as a double could be out of range or
    // rounded as a subnormal: the parts are scaled alike first.
    const double scale = std::ldexp(1.0, -norm.exponent);
    transform_inside([nrm, scale](const Amplitude& a) {
        return Amplitude(a.real() * scale / nrm, a.imag() * scale / nrm);
    });
    return *this;
}

StateVector StateVector::normalize() const {
    StateVector copy(*this);
    copy.update_by_normalize();
    return copy;
}

StateVector::Amplitude StateVector::purity() const {
    if (dim() == 0) {
        std::cerr << "Warring.\n"
                  << "\t<Code Pos>StateVector StateVector::purity\n"
                  << "\t<Problem>Here,size()<1 . The state vector is {}.\n"
                  << "\t<Result> Returned (0,0).\n";
        return Amplitude(0.0, 0.0);
    }
    const double sum = vector_squared_norm();
    return Amplitude(sum * sum, 0.0);
}

StateVector StateVector::tensor_on_left(const StateVector& other) const {
    for (const std::size_t q : other.m_qubits) {
        if (std::find(m_qubits.begin(), m_qubits.end(), q) != m_qubits.end()) {
            throw std::runtime_error(
                "\nError.\n"
                "\t<Code Pos>StateVector StateVector::tensor_on_left\n"
                "\t<Request>Self and other should be different system,which don't have same qubits.\n"
                "\t<Problem>Here,they have some same qubits.\n");
        }
    }
    StateVector result(*this);
    static_cast<Matrix&>(result) = tensor_product_on_left(other);
    result.set_shape(COLUMN_VECTOR);
    result.m_qubits.insert(result.m_qubits.end(), other.m_qubits.begin(), other.m_qubits.end());
    return result;
}

Eigen::MatrixXcd StateVector::evolved_column(const QCircuit& circuit) const {
    const std::size_t n = m_qubits.size();
    const CircuitSpan span = circuit_span(circuit);
    if (span.width() > n) {
        throw std::runtime_error("StateVector::update_by_evolve,the circuit uses " + span.width_text() +
                                 " qubits (0 to " + std::to_string(span.highest) + ") but the state has " +
                                 std::to_string(n) + "\n");
    }
    if (n >= 63 || row_total() != (std::size_t{1} << n) || col_total() != 1) {
        throw std::runtime_error("StateVector::update_by_evolve,the state of " + std::to_string(n) +
                                 " qubits holds " + std::to_string(row_total()) + " x " +
                                 std::to_string(col_total()) + " amplitudes\n");
    }
    // The one allocation of the call: filled from this state on the team and
    // evolved there.
    Eigen::MatrixXcd column = allocate_dense(row_total(), 1, false);
    evolve_amplitudes(circuit, column.data(), n, false, [&] { write_entries_on_team(column.data()); });
    return column;
}

StateVector& StateVector::update_by_evolve(const QCircuit& circuit) {
    // Evolved in fresh storage, so that a failing gate leaves the state as
    // it was; the old amplitudes go once the new ones are in place.
    take_entries(evolved_column(circuit));
    set_shape(COLUMN_VECTOR);
    return *this;
}

StateVector StateVector::evolve(const QCircuit& circuit) const {
    Eigen::MatrixXcd column = evolved_column(circuit);
    StateVector result(m_qubits, m_system_type);
    result.m_constructed = m_constructed;
    static_cast<Matrix&>(result) = Matrix::from_dense(std::move(column), COLUMN_VECTOR);
    return result;
}

bool StateVector::is_equal_with(const StateVector& other) const {
    return m_qubits == other.m_qubits && is_close_to(other, 1e-4);
}

void StateVector::repair_dim() {
    const std::size_t full = full_dimension(m_qubits.size());
    if (dim() > full) {
        std::cerr << "Warring.\n"
                  << "\t<Code Pos>StateVector StateVector::repair_dim\n"
                  << "\t<Problem>Here,matrix dim greater than std::pow(qbit'num)..\n"
                  << "\t<Result> Do nothing.\n";
        return;
    }
    if (full >= row_total() && col_total() <= 1) set_totals(full, 1);
}

Matrix<std::complex<double>> StateVector::get_state_data() const { return *this; }

Matrix<std::complex<double>> StateVector::get_density_matrix() const {
    Matrix outer = matrix_multply_on_left(hermitian_conjugate());
    outer.set_shape(SQUARE);
    return outer;
}

// Moved, never copied, as a std::vector of them grows.
static_assert(std::is_nothrow_move_constructible_v<StateVector> && std::is_nothrow_move_assignable_v<StateVector>);

}  // namespace QuantumInformation
}  // namespace Kelvara3
