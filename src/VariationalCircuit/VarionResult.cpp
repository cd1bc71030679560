// Batch results: lookup by multi-index and expectation values.
//
// The circuits of a batch are independent and each runs on its own machine,
// so a whole batch is spread over an OpenMP team, one circuit per thread at a
// time. The simulator runs gate-only programs without any shared random
// engine, so each value is bit for bit what a sequential loop computes. The
// machine's own OpenMP loops nest inside this region and so run on one
// thread: one state per thread.
#include "VariationalCircuit/VarionResult.h"

#include <algorithm>
#include <cstddef>
#include <limits>
#include <stdexcept>

#include <fmt/format.h>

#include "Core/Noise/NoiseModel.h"
#include "Core/QuantumCircuit/QProg.h"
#include "Core/QuantumMachine/CPUQVM/CPUQVM.h"
#include "BatchParallel.h"
#include "VarionError.h"

namespace Kelvara3 {

namespace {

// Shots have no effect on a noiseless value; this is what every evaluation passes.
constexpr std::size_t kShots = 1000;

double hamiltonian_value(const QCircuit& circuit, const Hamiltonian& hamiltonian) {
    CPUQVM<double> machine;
    return machine.expval_hamiltonian(QProg(circuit), hamiltonian, kShots, NoiseModel());
}

double pauli_value(const QCircuit& circuit, const PauliOperator& op) {
    CPUQVM<double> machine;
    return machine.expval_pauli_operator(QProg(circuit), op, kShots, NoiseModel());
}

}  // namespace

void VarionResult::set_data(std::vector<QCircuit>&& circuits, const std::vector<std::size_t>& dims) {
    m_circuit_s = std::move(circuits);
    set_dim_info(dims);
}

void VarionResult::set_dim_info(const std::vector<std::size_t>& dims) { m_batch_array.bind_data(nullptr, dims); }

std::size_t VarionResult::flat_index(const std::vector<std::size_t>& idxs, std::size_t count) const {
    const std::size_t pos = m_batch_array.idx_of_1d_view_at(idxs);
    if (pos >= count) {
        throw std::out_of_range(varion_detail::error_block(
            "VariationalQuantumCircuit VarionResult::at", "The index should address a circuit of the batch.",
            fmt::format("it addresses position {} of {}.", pos, count)));
    }
    return pos;
}

QCircuit& VarionResult::at(const std::vector<std::size_t>& idxs) {
    return m_circuit_s[flat_index(idxs, m_circuit_s.size())];
}

const QCircuit& VarionResult::at(const std::vector<std::size_t>& idxs) const {
    return m_circuit_s[flat_index(idxs, m_circuit_s.size())];
}

double VarionResult::expval_at(const std::vector<std::size_t>& idxs) const {
    return m_expval_s[flat_index(idxs, m_expval_s.size())];
}

template <class Evaluate>
void VarionResult::evaluate_batch(ExpectationType type, const Evaluate& evaluate, std::vector<double>& values) const {
    const std::size_t count = m_circuit_s.size();
    values.assign(count, 0.0);
    if (type != THEORETICAL || count == 0) return;

    varion_detail::BatchErrors errors(count);
    const auto run_one = [&](std::size_t k) { errors.run(k, [&] { values[k] = evaluate(m_circuit_s[k]); }); };
    // Circuits failing side by side each write their error line (a fault
    // common to the batch shows in several); the core writes each line whole,
    // so they never interleave. The exception is the first one's.
    varion_detail::parallel_for(0, count, run_one);

    // As if evaluated in order: the first failure stops the batch, and
    // nothing after it keeps a value.
    const std::size_t failed = errors.first_failure();
    if (failed < count) {
        std::fill(values.begin() + static_cast<std::ptrdiff_t>(failed), values.end(), 0.0);
        errors.rethrow_first();
    }
}

void VarionResult::evaluate_hamiltonian(const Hamiltonian& hamiltonian, ExpectationType type,
                                        std::vector<double>& values) const {
    evaluate_batch(type, [&hamiltonian](const QCircuit& c) { return hamiltonian_value(c, hamiltonian); }, values);
}

void VarionResult::evaluate_pauli_operator(const PauliOperator& op, ExpectationType type,
                                           std::vector<double>& values) const {
    evaluate_batch(type, [&op](const QCircuit& c) { return pauli_value(c, op); }, values);
}

const std::vector<double>& VarionResult::expval_hamiltonian(const Hamiltonian& hamiltonian, ExpectationType type) {
    evaluate_hamiltonian(hamiltonian, type, m_expval_s);
    return m_expval_s;
}

const std::vector<double>& VarionResult::expval_pauli_operator(const PauliOperator& op, ExpectationType type) {
    evaluate_pauli_operator(op, type, m_expval_s);
    return m_expval_s;
}

double VarionResult::expval_hamiltonian(const Hamiltonian& hamiltonian, const std::vector<std::size_t>& idxs,
                                        ExpectationType type) const {
    if (type != THEORETICAL) return std::numeric_limits<double>::max();
    return hamiltonian_value(at(idxs), hamiltonian);
}

double VarionResult::expval_pauli_operator(const PauliOperator& op, const std::vector<std::size_t>& idxs,
                                           ExpectationType type) const {
    if (type != THEORETICAL) return std::numeric_limits<double>::max();
    return pauli_value(at(idxs), op);
}

}  // namespace Kelvara3
