// Batch results: circuits by multi-index, and expectation values of whole
// batches and single circuits against a dense state-vector reference built
// here from textbook matrices, with and without layers. Whole batches run on
// several threads and must equal one-by-one evaluation bit for bit.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstddef>
#include <limits>
#include <random>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "Core/Hamiltonian/Hamiltonian.h"
#include "Core/Hamiltonian/PauliOperator.h"
#include "Core/QuantumCircuit/QCircuit.h"
#include "Core/QuantumCircuit/QuantumGate/QGate.h"
#include "support/DenseSimulator.h"
#include "support/GateReference.h"
#include "support/PauliDense.h"
#include "VariationalCircuit/VariationalQuantumCircuit.h"
#include "VariationalCircuit/VarionResult.h"
#include "VarionSupport.h"

namespace {

using namespace varion_test;
using Kelvara3::ExpectationType;
using Kelvara3::Hamiltonian;
using Kelvara3::PauliOperator;
using Kelvara3::QCircuit;
using Kelvara3::QGate;
using Kelvara3::VariationalQuantumCircuit;
using Kelvara3::VarionResult;

// A batch whose circuit k is one RX(k) on qubit 0: its angle tells which
// circuit a lookup returned.
VarionResult numbered_batch(std::size_t count, const Index& dims) {
    std::vector<QCircuit> circuits(count);
    // RX(k) on |0> gives <Z> = cos(k) and <Y> = -sin(k), the closed forms that later tests compare
    // with.
    for (std::size_t k = 0; k < count; ++k) circuits[k] << QGate(GateType::RX, {0}, {static_cast<double>(k)});
    VarionResult result;
    // The circuits are moved in as a flat list, and dims says how a multi-index maps onto it, last
    // index fastest.
    result.set_data(std::move(circuits), dims);
    return result;
}

double angle_of(const QCircuit& c) { return c.gate_operations().at(0).parameters().at(0); }

TEST(VarionResult, CircuitsByMultiIndex) {
    const VarionResult grid = numbered_batch(6, {2, 3});
    // With dims {2, 3}, {1, 2} is circuit 1 * 3 + 2 = 5. Missing trailing indices count as 0, so
    // {1} is circuit 3 and {} is circuit 0.
    EXPECT_EQ(angle_of(grid.at({1, 2})), 5.0);
    EXPECT_EQ(angle_of(grid.at({1})), 3.0);
    EXPECT_EQ(angle_of(grid.at({})), 0.0);
    // Each index is checked against its own dimension: {0, 3} would give the flat position 3, a
    // circuit that exists, and is still refused. {1, 2, 0} has one entry too many.
    for (const Index& outside : {Index{2}, Index{0, 3}, Index{1, 2, 0}}) {
        EXPECT_THROW(grid.at(outside), std::out_of_range) << ::testing::PrintToString(outside);
    }

    const VarionResult single = numbered_batch(1, {});
    // Without dimensions the empty index names the only circuit, and even {0} is one entry too
    // many.
    EXPECT_EQ(angle_of(single.at({})), 0.0);
    EXPECT_THROW(single.at({0}), std::out_of_range);
}

TEST(VarionResult, EmptyResultsEvaluateToEmptyLists) {
    VarionResult empty;
    const PauliOperator z({"Z0"}, {1.0});
    // Evaluating no circuits is not an error and gives an empty list, but naming one is: even the
    // empty index, valid for a batch of one, throws here.
    EXPECT_TRUE(empty.expval_pauli_operator(z).empty());
    EXPECT_TRUE(empty.expval_hamiltonian(Hamiltonian(z)).empty());
    EXPECT_THROW(empty.at({}), std::out_of_range);
    EXPECT_THROW(empty.expval_at({}), std::out_of_range);
    // The Index argument selects the form that evaluates a single circuit, which needs that
    // circuit to exist.
    EXPECT_THROW(empty.expval_pauli_operator(z, Index{}), std::out_of_range);

    // No value is kept before a whole-batch evaluation.
    VarionResult one = numbered_batch(1, {});
    // The circuit exists, so what is missing is its value: expval_at only reads what was kept and
    // does not evaluate on demand.
    EXPECT_THROW(one.expval_at({}), std::out_of_range);
}

TEST(VarionResult, ZOnAFlippedQubit) {
    const PauliOperator z({"Z0"}, {1.0});
    for (const auto& [gate, value] : {std::pair<GateType, double>{GateType::X, -1.0}, {GateType::I, 1.0}}) {
        std::vector<QCircuit> circuits(1);
        circuits[0] << QGate(gate, {0}, {});
        VarionResult result;
        result.set_data(std::move(circuits), {});
        EXPECT_EQ(result.expval_pauli_operator(z), std::vector<double>{value});
        EXPECT_EQ(result.expval_hamiltonian(Hamiltonian(z), Index{}), value);
    }
}

TEST(VarionResult, OtherExpectationTypesComputeNothing) {
    VarionResult result = numbered_batch(3, {3});
    const PauliOperator z({"Z0"}, {1.0});
    // The cast gives an expectation type other than the one that is evaluated. A whole batch then
    // yields 0.0 per circuit and a single circuit the largest double, so a caller must not take
    // either for a computed value.
    const auto other = static_cast<ExpectationType>(1);
    EXPECT_EQ(result.expval_pauli_operator(z, other), std::vector<double>(3, 0.0));
    EXPECT_EQ(result.expval_hamiltonian(Hamiltonian(z), other), std::vector<double>(3, 0.0));
    EXPECT_EQ(result.expval_pauli_operator(z, Index{1}, other), std::numeric_limits<double>::max());
    // The literal is the same double as std::numeric_limits<double>::max(), written out in digits.
    EXPECT_EQ(result.expval_hamiltonian(Hamiltonian(z), Index{1}, other), 1.7976931348623157e308);
}

TEST(VarionResult, SingleEvaluationsLeaveTheBatchValues) {
    VarionResult result = numbered_batch(4, {2, 2});
    const std::vector<double> batch = result.expval_pauli_operator(PauliOperator({"Z0"}, {1.0}));
    // In dims {2, 2} the index {1, 1} is circuit 1 * 2 + 1 = 3, so its angle is 3.
    EXPECT_NEAR(result.expval_at({1, 1}), std::cos(3.0), 1e-12);
    const double other = result.expval_pauli_operator(PauliOperator({"Y0"}, {1.0}), Index{1, 1});
    EXPECT_NEAR(other, -std::sin(3.0), 1e-12);
    // The Y0 evaluation above was for one circuit only, so all four kept values must still be
    // those of Z0, bit for bit.
    for (std::size_t k = 0; k < 4; ++k) EXPECT_EQ(result.expval_at({k / 2, k % 2}), batch[k]);
}

TEST(VarionResult, AFailingCircuitStopsTheBatchWhereASequentialLoopWould) {
    // Circuit 2 names qubit 0 as both target and control.
    std::vector<QCircuit> circuits(5);
    for (std::size_t k = 0; k < circuits.size(); ++k) circuits[k] << QGate(GateType::RX, {0}, {0.1 * double(k)});
    // The faulty gate comes after a valid RX, so circuit 2 fails while it runs, with circuits on
    // both sides of it that would succeed.
    circuits[2] << QGate(GateType::X, {0}, {0}, {});
    VarionResult result;
    result.set_data(std::move(circuits), {5});
    const PauliOperator z({"Z0"}, {1.0});

    testing::internal::CaptureStderr();
    EXPECT_THROW(result.expval_pauli_operator(z), std::runtime_error);
    // Only circuit 2 is faulty, so the line must appear exactly once, even when the batch runs on
    // several threads.
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "QuantumState 37 process_gate Repeated qubit positions found.\n");
    // Circuits before the failing one keep their values, cos(0) = 1 and cos(0.1). From the failing
    // one on they read 0.0, even if another thread had already finished circuit 3 or 4, because a
    // sequential loop would not have reached them.
    EXPECT_NEAR(result.expval_at({0}), 1.0, 1e-12);
    EXPECT_NEAR(result.expval_at({1}), std::cos(0.1), 1e-12);
    for (const std::size_t k : {2, 3, 4}) EXPECT_EQ(result.expval_at({k}), 0.0) << k;

    // Every circuit failing: the error of the first. Circuits that ran side
    // by side may each have written the line, but every line is whole.
    std::vector<QCircuit> failing(6);
    for (QCircuit& c : failing) c << QGate(GateType::X, {1}, {1}, {});
    // The same result object is loaded again after a failed batch.
    result.set_data(std::move(failing), {6});
    testing::internal::CaptureStderr();
    EXPECT_THROW(result.expval_pauli_operator(z), std::runtime_error);
    const std::string line = "QuantumState 37 process_gate Repeated qubit positions found.\n";
    const std::string written = testing::internal::GetCapturedStderr();
    // Checked apart, since an empty text would pass the length test below: 0 is a multiple of any
    // length.
    ASSERT_FALSE(written.empty());
    // The number of lines depends on timing, so only the form is fixed: the text must divide into
    // whole copies of the line, with no two writes mixed.
    ASSERT_EQ(written.size() % line.size(), 0u) << written;
    for (std::size_t at = 0; at < written.size(); at += line.size()) EXPECT_EQ(written.substr(at, line.size()), line);
    // Circuit 0 would throw if it were run, so getting the largest double back shows that another
    // expectation type does not touch the circuit.
    EXPECT_EQ(result.expval_pauli_operator(z, Index{}, static_cast<ExpectationType>(1)),
              std::numeric_limits<double>::max());
}

TEST(VarionResult, EvaluationsWithoutKeepingGiveTheBatchValuesFromSeveralThreads) {
    // A result read by several threads at once: each gets the values the
    // whole-batch form keeps, and the kept values change only when kept.
    const VarionResult result = [] {
        // Built in a lambda so that the result is const for the threads while already holding the
        // values of Y0, which differ from the Z0 values computed below.
        VarionResult r = numbered_batch(12, {3, 4});
        r.expval_pauli_operator(PauliOperator({"Y0"}, {1.0}));
        return r;
    }();
    const PauliOperator z({"Z0"}, {1.0});
    // One slot per thread, all made before the threads start. The outer vector does not grow
    // afterwards, so each thread writes to its own element without a lock.
    std::vector<std::vector<double>> seen(4);
    std::vector<std::thread> threads;
    for (std::size_t t = 0; t < seen.size(); ++t) {
        threads.emplace_back([&, t] {
            // Even threads use the operator form and odd ones the Hamiltonian form, so both run at
            // the same time on the shared result.
            if (t % 2 == 0) {
                result.evaluate_pauli_operator(z, Kelvara3::THEORETICAL, seen[t]);
            } else {
                result.evaluate_hamiltonian(Hamiltonian(z), Kelvara3::THEORETICAL, seen[t]);
            }
        });
    }
    // All threads must be joined before their slots are read.
    for (std::thread& t : threads) t.join();
    // The whole-batch form replaces the kept values, so it runs on a copy and leaves those of the
    // shared result as they were.
    VarionResult kept = result;
    const std::vector<double> batch = kept.expval_pauli_operator(z);
    for (const std::vector<double>& values : seen) EXPECT_EQ(values, batch);
    // In dims {3, 4} the index {2, 3} is circuit 2 * 4 + 3 = 11. The value is still <Y> =
    // -sin(11), not the cos(11) of the evaluations in between.
    EXPECT_NEAR(result.expval_at({2, 3}), -std::sin(11.0), 1e-12);

    // Two values are kept for twelve circuits: {0, 1} finds the second, while {0, 2} is a valid
    // circuit without a value and is refused.
    kept.keep_expvals({1.0, 2.0});
    EXPECT_EQ(kept.expval_at({0, 1}), 2.0);
    EXPECT_THROW(kept.expval_at({0, 2}), std::out_of_range);

    // Starts with a stale value to show that the output is replaced by twelve zeros and not
    // appended to.
    std::vector<double> none{5.0};
    result.evaluate_pauli_operator(z, static_cast<ExpectationType>(1), none);
    EXPECT_EQ(none, std::vector<double>(12, 0.0));
}

// --- against the dense reference ------------------------------------------

struct Term {
    // Pairs of qubit and letter; qubits that are not listed take the identity, so an empty list is
    // the identity term.
    pauli_dense::Letters letters;
    double coef;
};

// Every kind of term the simulator treats differently: identity, Z strings,
// X and Y letters (basis changes), mixtures.
std::vector<Term> test_terms() {
    // The coefficients all differ in size and some are negative, so a swapped or dropped term
    // shifts the sum.
    return {{{}, 0.15},
            {{{0, 'Z'}, {1, 'Z'}}, 0.7},
            {{{2, 'Z'}, {3, 'Z'}}, -0.4},
            {{{0, 'X'}}, 0.5},
            {{{1, 'X'}}, -0.6},
            {{{2, 'Y'}}, 0.25},
            {{{1, 'X'}, {3, 'Y'}}, 0.2},
            {{{0, 'Y'}, {2, 'Z'}, {3, 'X'}}, -0.35},
            {{{3, 'Z'}}, -0.8}};
}

PauliOperator operator_of(const std::vector<Term>& terms) {
    std::vector<std::string> texts;
    std::vector<std::complex<double>> coefs;
    for (const Term& t : terms) {
        std::string text;
        for (const auto& [q, letter] : t.letters) {
            // Letters are joined with single spaces, so {1, 'X'} and {3, 'Y'} become "X1 Y3".
            text += (text.empty() ? "" : " ") + std::string(1, letter) + std::to_string(q);
        }
        texts.push_back(text);
        coefs.emplace_back(t.coef);
    }
    return PauliOperator(texts, coefs);
}

double dense_expectation(const dense::cvec& state, const std::vector<Term>& terms, std::size_t n) {
    std::vector<pauli_dense::Term> dense_terms;
    for (const Term& t : terms) dense_terms.push_back({t.letters, t.coef});
    // The full matrix has 2^n rows, 16 for the 4 qubits used here, which keeps this direct method
    // cheap.
    const pauli_dense::Matrix h = pauli_dense::sum_of(dense_terms, n);
    Eigen::VectorXcd psi(static_cast<Eigen::Index>(state.size()));
    for (std::size_t i = 0; i < state.size(); ++i) psi(static_cast<Eigen::Index>(i)) = state[i];
    // Eigen's dot conjugates its left side, so this is <psi|H|psi>. The sum is Hermitian, so the
    // imaginary part is only rounding.
    return psi.dot(h * psi).real();
}

dense::cvec row_major_flat(const Eigen::MatrixXcd& m) {
    // Filled row by row because Eigen's own storage runs by columns, and a transposed Y rotation
    // would turn the other way.
    dense::cvec out;
    for (Eigen::Index r = 0; r < m.rows(); ++r)
        for (Eigen::Index c = 0; c < m.cols(); ++c) out.push_back(m(r, c));
    return out;
}

// Hardware-efficient ansatz on n qubits: RY then RZ on every qubit, then a
// CNOT chain. One parameter set has dims [2, n]: [0, q] is qubit q's RY
// angle, [1, q] its RZ angle.
VariationalQuantumCircuit hardware_efficient(std::size_t n) {
    VariationalQuantumCircuit vqc;
    vqc.set_Param({2, n});
    for (std::size_t q = 0; q < n; ++q) {
        vqc << pair(GateType::RY, {q}, {Index{0, q}}) << pair(GateType::RZ, {q}, {Index{1, q}});
    }
    // Written as q + 1 < n because n - 1 would wrap around for n = 0. For n = 4 the chain is 0 to
    // 1, 1 to 2, 2 to 3.
    for (std::size_t q = 0; q + 1 < n; ++q) vqc << QGate(GateType::CNOT, {q, q + 1}, {});
    return vqc;
}

// The same ansatz from textbook matrices; circuit k's layer l reads the
// values from position (k * layers + l) * 2n.
dense::cvec reference_state(const std::vector<double>& values, std::size_t n, std::size_t k, std::size_t layers) {
    using gate_reference::pauli;
    using gate_reference::rotation;
    dense::cvec state(std::size_t{1} << n, 0.0);
    state[0] = 1.0;
    for (std::size_t l = 0; l < layers; ++l) {
        // For n = 4, 3 layers, k = 1 and l = 2 the base is (1 * 3 + 2) * 8 = 40: the RY angles are
        // values 40 to 43 and the RZ angles 44 to 47.
        const std::size_t base = (k * layers + l) * 2 * n;
        for (std::size_t q = 0; q < n; ++q) {
            state = dense::apply(state, row_major_flat(rotation(pauli('Y'), values[base + q])), {q});
            state = dense::apply(state, row_major_flat(rotation(pauli('Z'), values[base + n + q])), {q});
        }
        // A CNOT is X on q + 1 controlled by q. The chain closes each layer, after all the
        // rotations, as in the circuit under test.
        for (std::size_t q = 0; q + 1 < n; ++q) state = dense::apply(state, row_major_flat(pauli('X')), {q + 1}, {q});
    }
    return state;
}

TEST(VarionResult, BatchesMatchTheDenseReference) {
    constexpr std::size_t n = 4;
    const std::vector<Term> terms = test_terms();
    const PauliOperator op = operator_of(terms);
    const Hamiltonian hamiltonian(op);

    struct Case {
        bool layers;
        Index shape;
        Index batch_dims;
        std::size_t layer_count;
    };
    // The second row has 3 * 2 = 6 circuits of 3 layers with 8 values each, 144 in all. The last
    // has no batch dimension left: its leading 2 counts layers, so it makes one circuit.
    const Case cases[] = {
        {false, {5, 2, n}, {5}, 1},
        {true, {3, 2, 3, 2, n}, {3, 2}, 3},
        {true, {2, 2, n}, {}, 2},
    };
    std::mt19937_64 rng(1414);
    std::uniform_real_distribution<double> angle(-3.2, 3.2);
    for (const Case& c : cases) {
        const std::string name = ::testing::PrintToString(c.shape);
        VariationalQuantumCircuit vqc = hardware_efficient(n);
        if (c.layers) vqc.enable_layer();
        std::size_t total = 1;
        for (const std::size_t d : c.shape) total *= d;
        std::vector<double> values(total);
        for (double& v : values) v = angle(rng);

        VarionResult result = vqc.apply_params(values.data(), c.shape);
        ASSERT_EQ(result.dims(), c.batch_dims) << name;
        // The operator form runs second, so its values are the ones kept and read by expval_at
        // below.
        const std::vector<double> by_hamiltonian = result.expval_hamiltonian(hamiltonian);
        const std::vector<double> by_operator = result.expval_pauli_operator(op);
        ASSERT_EQ(by_hamiltonian.size(), result.circuits().size()) << name;

        for (std::size_t k = 0; k < by_hamiltonian.size(); ++k) {
            const double want = dense_expectation(reference_state(values, n, k, c.layer_count), terms, n);
            EXPECT_NEAR(by_hamiltonian[k], want, 1e-10) << name << " circuit " << k;
            // The dense reference is met to 1e-10 because it rounds differently, but the two forms
            // of the same evaluation must agree exactly.
            EXPECT_EQ(by_operator[k], by_hamiltonian[k]) << name << " circuit " << k;

            // The multi-index of circuit k over the batch dimensions.
            Index idx(c.batch_dims.size());
            std::size_t rest = k;
            // Takes the last dimension off first, since it runs fastest: circuit 5 in {3, 2} gives
            // 5 % 2 = 1, then 2 % 3 = 2, so {2, 1}. Testing before the decrement lets the unsigned
            // d stop at 0, and without batch dimensions the index stays empty.
            for (std::size_t d = idx.size(); d-- > 0;) {
                idx[d] = rest % c.batch_dims[d];
                rest /= c.batch_dims[d];
            }
            EXPECT_EQ(result.expval_at(idx), by_operator[k]) << name << " circuit " << k;
            EXPECT_EQ(result.expval_hamiltonian(hamiltonian, idx), by_hamiltonian[k]) << name << " circuit " << k;
            EXPECT_EQ(result.expval_pauli_operator(op, idx), by_operator[k]) << name << " circuit " << k;
        }
    }
}

TEST(VarionResult, ParallelBatchEqualsSequentialEvaluation) {
    // Enough circuits of a size where threads overlap; each value must be
    // exactly the one a lone evaluation of that circuit gives.
    constexpr std::size_t n = 6;
    VariationalQuantumCircuit vqc = hardware_efficient(n);
    vqc.enable_layer();
    // 48 circuits of 2 layers with 2 * 6 angles each, 24 values per circuit. The buffer size on
    // the next line repeats this product and must change with it.
    const Index shape = {48, 2, 2, n};
    std::vector<double> values(48 * 2 * 2 * n);
    std::mt19937_64 rng(7);
    std::uniform_real_distribution<double> angle(-3.2, 3.2);
    for (double& v : values) v = angle(rng);
    VarionResult result = vqc.apply_params(values.data(), shape);

    const Hamiltonian ising(
        PauliOperator({"Z0 Z1", "Z1 Z2", "Z2 Z3", "Z3 Z4", "Z4 Z5", "X0", "X1", "X2", "X3", "X4", "X5"},
                      {1.0, 1.0, 1.0, 1.0, 1.0, 0.5, 0.5, 0.5, 0.5, 0.5, 0.5}));
    // Thread timing differs from run to run, so the batch is repeated to give an order-dependent
    // result more chances to show.
    for (int repeat = 0; repeat < 3; ++repeat) {
        const std::vector<double> batch = result.expval_hamiltonian(ising);
        for (std::size_t k = 0; k < batch.size(); ++k) {
            // Compared without a tolerance: sums added in another order could differ in the last
            // bits, and that already counts as a failure here.
            ASSERT_EQ(batch[k], result.expval_hamiltonian(ising, Index{k})) << "circuit " << k;
        }
    }
}

}  // namespace
