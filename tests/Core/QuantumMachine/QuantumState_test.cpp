// The program executor over a recording backend: what each gate, measurement
// and Kraus operation turns into at the backend boundary (qubit order,
// controls, dagger, matrix layout, checks before any call), the Kraus choice,
// read-out draws and end-of-program sampling. The recording backend also shows
// that any backend with the same operations plugs into the executor.
#include "Core/QuantumMachine/QuantumState.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "Core/QuantumCircuit/QuantumGate/QGate.h"

namespace {

using namespace Kelvara3;
using Matrix = std::vector<std::complex<double>>;
using Qubits = std::vector<std::size_t>;

// One backend call as it was received. The vectors are copies, so the record stays as it was even
// if the executor reuses its buffers. The variants with and without controls share one op name;
// the controls field tells them apart.
struct Call {
    std::string op;
    Qubits targets;
    Qubits controls;
    Matrix matrix;
    bool dagger = false;
    GateType type = GateType::GATE_UNDEFINED;
};

// Records every call; measurement outcomes and Kraus probabilities are scripted.
class RecordingBackend {
public:
    std::vector<Call> calls;
    // Returned by each measurement until a test changes it.
    bool next_outcome = false;
    // Probability returned for an operator, keyed by the real part of its first entry.
    std::map<double, double> kraus_probs;
    // The arguments of the last init_state; zero and empty until the first one.
    std::size_t init_qubits = 0;
    Matrix init_amplitudes;

    // Not added to calls, so the tests that count calls see just gates, measurements and
    // probability queries.
    void init_state(std::size_t n, const Matrix& amplitudes) {
        init_qubits = n;
        init_amplitudes = amplitudes;
    }
    void apply_single_gate(std::size_t t, Matrix& m, bool dagger, GateType type) {
        calls.push_back({"single", {t}, {}, m, dagger, type});
    }
    void apply_single_gate_with_control(std::size_t t, std::vector<std::size_t>& c, Matrix& m, bool dagger,
                                        GateType type) {
        calls.push_back({"single", {t}, c, m, dagger, type});
    }
    void apply_double_gate(std::size_t a, std::size_t b, Matrix& m, bool dagger, GateType type) {
        calls.push_back({"double", {a, b}, {}, m, dagger, type});
    }
    void apply_double_gate_with_control(std::size_t a, std::size_t b, std::vector<std::size_t>& c, Matrix& m,
                                        bool dagger, GateType type) {
        calls.push_back({"double", {a, b}, c, m, dagger, type});
    }
    // This call carries no gate type, so the record is given ORACLE as a fixed entry.
    void apply_gate(std::vector<std::size_t>& t, Matrix& m, bool dagger) {
        calls.push_back({"general", t, {}, m, dagger, GateType::ORACLE});
    }
    void apply_control_gate(std::vector<std::size_t>& t, const std::vector<std::size_t>& c, Matrix& m,
                            bool dagger) {
        calls.push_back({"general", t, c, m, dagger, GateType::ORACLE});
    }
    // There is no state to collapse: repeated measurements give the scripted outcome whatever came
    // before.
    bool apply_measure(std::size_t q) {
        calls.push_back({"measure", {q}, {}, {}, false, GateType::MEASURE});
        return next_outcome;
    }
    // The lookup needs the exact first entry, so an operator must arrive here unscaled. at()
    // throws for an operator without a scripted probability instead of inventing one.
    double get_expectation_value(std::vector<std::size_t> qubits, Matrix& m) {
        calls.push_back({"probability", qubits, {}, m, false, GateType::GATE_UNDEFINED});
        return kraus_probs.at(m.at(0).real());
    }
};

// Opens the traversal state and the result to the tests.
class Probe : public QuantumState<RecordingBackend> {
public:
    TraversalInfo& info() { return m_traversal_info; }
    QResult& result() { return m_result; }
    std::vector<Call>& calls() { return m_backend.calls; }
    // With true, later measurements are recorded for sampling at the end instead of going to the
    // backend. A Probe that was not reset measures at once.
    void reset(bool optimise) { reset_traversal(optimise); }
};

// Joins the stderr line and the exception text with "|", so one comparison checks both. The report
// ends in a newline, which is why the expected texts contain "\n|".
template <class F>
std::string captured_report(F&& f) {
    testing::internal::CaptureStderr();
    try {
        f();
    } catch (const std::runtime_error& e) {
        const std::string line = testing::internal::GetCapturedStderr();
        return line + "|" + e.what();
    }
    testing::internal::GetCapturedStderr();
    return "no exception";
}

// Sigma-based bound for a frequency over n draws with success probability p.
void expect_frequency(std::size_t hits, std::size_t n, double p, const std::string& what) {
    // For p = 0.3 and n = 4000, sigma is about 0.0072 and the allowed distance about 0.036. The
    // small constant leaves room for rounding when p is 0 or 1 and sigma is zero.
    const double sigma = std::sqrt(p * (1 - p) / static_cast<double>(n));
    EXPECT_NEAR(static_cast<double>(hits) / static_cast<double>(n), p, 5 * sigma + 1e-12) << what;
}

// Entries differ from one another, so a transposed or permuted matrix shows: with side 4, entry
// (0, 1) is 1 + 0.5i and entry (1, 0) is 4 + 0.5i.
Eigen::MatrixXcd numbered(std::size_t side) {
    Eigen::MatrixXcd m(side, side);
    for (std::size_t r = 0; r < side; ++r)
        for (std::size_t c = 0; c < side; ++c) m(r, c) = {double(r * side + c), 0.5};
    return m;
}

// Control 1 comes from both the traversal and the gate, and the gate lists 5 twice; the backend
// must see each once, in ascending order.
TEST(ExecutorGates, ControlsAreMergedSortedAndDeduplicated) {
    Probe p;
    p.info().controls = {3, 1};
    p.process_gate(QGate(GateType::X, {0}, {5, 1, 5}, {}));
    ASSERT_EQ(p.calls().size(), 1u);
    EXPECT_EQ(p.calls()[0].op, "single");
    EXPECT_EQ(p.calls()[0].targets, (Qubits{0}));
    EXPECT_EQ(p.calls()[0].controls, (Qubits{1, 3, 5}));
    EXPECT_EQ(p.calls()[0].type, GateType::X);
}

// Two daggers cancel, so the flag is set only when exactly one of the two is.
TEST(ExecutorGates, DaggerIsGateFlagXorTraversalFlag) {
    for (const bool own : {false, true}) {
        for (const bool outer : {false, true}) {
            Probe p;
            p.info().dagger = outer;
            p.process_gate(QGate(GateType::RX, {0}, {0.3}).set_dagger(own));
            ASSERT_EQ(p.calls().size(), 1u);
            EXPECT_EQ(p.calls()[0].dagger, own != outer) << own << outer;
        }
    }
}

// Eigen stores a MatrixXcd by columns, so a plain copy of its memory would swap the off-diagonal
// entries of U3, which differ. The CNOT targets must not be sorted, since that would exchange
// control and target.
TEST(ExecutorGates, MatrixCrossesRowMajorAndTargetsKeepTheirOrderForNamedKinds) {
    Probe p;
    p.process_gate(QGate(GateType::CNOT, {3, 1}, {}));
    p.process_gate(QGate(GateType::U3, {2}, {0.1, 0.2, 0.3}));
    ASSERT_EQ(p.calls().size(), 2u);
    EXPECT_EQ(p.calls()[0].op, "double");
    EXPECT_EQ(p.calls()[0].targets, (Qubits{3, 1}));  // control first, as given
    const Eigen::MatrixXcd u3 = QGate(GateType::U3, {2}, {0.1, 0.2, 0.3}).matrix(false);
    const Matrix& sent = p.calls()[1].matrix;
    ASSERT_EQ(sent.size(), 4u);
    for (int r = 0; r < 2; ++r)
        for (int c = 0; c < 2; ++c) EXPECT_EQ(sent[r * 2 + c], u3(r, c));
}

TEST(ExecutorGates, OracleTargetsReachTheBackendAscending) {
    // Listed targets and controls, then what the backend should get. The number of targets picks
    // the call: one goes out as a U4 single gate, two as a double gate, three or more as a general
    // one. Controls do not change that choice.
    struct Case {
        Qubits targets;
        Qubits controls;
        std::string op;
        Qubits sent;
        GateType type;
    };
    const Case cases[] = {
        {{4}, {}, "single", {4}, GateType::U4},
        {{4}, {1}, "single", {4}, GateType::U4},
        {{3, 1}, {}, "double", {1, 3}, GateType::ORACLE},
        {{3, 1}, {0}, "double", {1, 3}, GateType::ORACLE},
        {{2, 0, 1}, {}, "general", {0, 1, 2}, GateType::ORACLE},
        {{5, 2, 0, 3}, {1}, "general", {0, 2, 3, 5}, GateType::ORACLE},
    };
    for (const auto& c : cases) {
        Probe p;
        const Eigen::MatrixXcd m = numbered(std::size_t{1} << c.targets.size());
        QGate g = QOracle(c.targets, m);
        if (!c.controls.empty()) g.control_in_place(c.controls);
        p.process_gate(g);
        ASSERT_EQ(p.calls().size(), 1u);
        EXPECT_EQ(p.calls()[0].op, c.op);
        EXPECT_EQ(p.calls()[0].targets, c.sent);
        EXPECT_EQ(p.calls()[0].controls, c.controls);
        EXPECT_EQ(p.calls()[0].type, c.type);
        // The matrix itself is not permuted: it already indexes the sorted targets.
        const std::size_t side = std::size_t{1} << c.targets.size();
        // Row by row, index 1 is entry (0, 1) and index side is entry (1, 0). Had the bits of
        // targets {3, 1} been swapped along with the sorting, index 1 would hold entry (0, 2)
        // instead.
        EXPECT_EQ(p.calls()[0].matrix[1], m(0, 1));
        EXPECT_EQ(p.calls()[0].matrix[side], m(1, 0));
    }
}

// Targets 4 and 0 turn into controls of an X on qubit 2, and a control of the gate's own joins
// them in sorted order: {0, 4} with 1 becomes {0, 1, 4}.
TEST(ExecutorGates, ToffoliFlipsItsThirdTargetUnderTheFirstTwo) {
    Probe p;
    p.process_gate(QGate(GateType::TOFFOLI, {4, 0, 2}, {}));
    p.process_gate(QGate(GateType::TOFFOLI, {4, 0, 2}, {1}, {}));
    ASSERT_EQ(p.calls().size(), 2u);
    EXPECT_EQ(p.calls()[0].targets, (Qubits{2}));
    EXPECT_EQ(p.calls()[0].controls, (Qubits{0, 4}));
    EXPECT_EQ(p.calls()[0].type, GateType::X);
    EXPECT_EQ(p.calls()[1].controls, (Qubits{0, 1, 4}));
}

// A barrier has targets but no action, so it must neither reach the backend nor be refused for its
// number of qubits.
TEST(ExecutorGates, BarrierDoesNothing) {
    Probe p;
    p.process_gate(build_barrier_gate({0, 1, 2}));
    EXPECT_TRUE(p.calls().empty());
}

// A qubit may occur once among targets and controls together. The clashes tried are a gate's own
// control on its target, a traversal control on a target, and two equal targets.
TEST(ExecutorGates, BadGatesFailBeforeAnyBackendCall) {
    const std::string repeated = "QuantumState 37 process_gate Repeated qubit positions found.\n"
                                 "|Repeated qubit positions found.";
    {
        Probe p;
        EXPECT_EQ(captured_report([&] { p.process_gate(QGate(GateType::X, {1}, {1}, {})); }), repeated);
        p.info().controls = {2};
        EXPECT_EQ(captured_report([&] { p.process_gate(QGate(GateType::CNOT, {0, 2}, {})); }), repeated);
        // Traversal controls stay set from gate to gate; without them the SWAP can fail only
        // through its own targets.
        p.info().controls.clear();
        EXPECT_EQ(captured_report([&] { p.process_gate(QGate(GateType::SWAP, {3, 3}, {})); }), repeated);
        EXPECT_EQ(captured_report([&] { p.process_gate(QGate(GateType::H, {}, {})); }),
                  "QuantumState 42 process_gate gate.qubits_num() == 0.\n|gate.qubits_num() == 0.");
        EXPECT_TRUE(p.calls().empty());
    }
    // Target counts that do not fit the kind.
    const QGate wrong_counts[] = {
        QGate(GateType::H, {0, 1}, {}),
        QGate(GateType::CNOT, {0}, {}),
        QGate(GateType::RZZ, {0, 1, 2}, {0.5}),
        QGate(GateType::TOFFOLI, {0, 1}, {}),
        QGate(GateType::P00, {0}, {}),
    };
    // A fresh Probe for each gate keeps the calls of one case from hiding in the next.
    for (const auto& g : wrong_counts) {
        Probe p;
        EXPECT_THROW(p.process_gate(g), std::runtime_error) << g.name();
        EXPECT_TRUE(p.calls().empty()) << g.name();
    }
}

// Builds diagonal operators with f first and 1 last. The first entry also serves as the key into
// kraus_probs, so the values in firsts must be distinct when probabilities are scripted. The set
// need not be complete, because the backend does not compute norms.
Karus kraus(const Qubits& qubits, const std::vector<double>& firsts, std::size_t side) {
    std::vector<Matrix> ops;
    for (const double f : firsts) {
        Matrix m(side * side, 0.0);
        m[0] = f;
        m[side * side - 1] = 1.0;
        ops.push_back(m);
    }
    return Karus(qubits, ops);
}

// The operations are built outside EXPECT_THROW, so the Karus constructor must accept them and the
// refusal has to come from process_karus.
TEST(ExecutorKraus, MalformedOperationsAreRefusedBeforeAnyBackendCall) {
    const Karus bad[] = {
        Karus({0}, {}),                            // no operator
        Karus({0}, {Matrix(4, 1.0), Matrix(16, 1.0)}),  // second operator of the wrong size
        Karus({0, 1}, {Matrix(4, 1.0)}),           // one-qubit operator on two qubits
        Karus({}, {Matrix(1, 1.0)}),               // no qubit
        Karus({1, 1}, {Matrix(16, 1.0)}),          // repeated qubit
    };
    for (const auto& k : bad) {
        Probe p;
        EXPECT_THROW(p.process_karus(k), std::runtime_error);
        EXPECT_TRUE(p.calls().empty());
    }
}

TEST(ExecutorKraus, SingleOperatorIsAppliedUnscaledOnSortedQubits) {
    Probe p;
    p.process_karus(kraus({2, 0}, {0.5}, 4));
    ASSERT_EQ(p.calls().size(), 1u);
    EXPECT_EQ(p.calls()[0].op, "general");
    EXPECT_EQ(p.calls()[0].targets, (Qubits{0, 2}));
    EXPECT_EQ(p.calls()[0].matrix[0], std::complex<double>(0.5));
}

TEST(ExecutorKraus, CertainAndImpossibleOperators) {
    struct Case {
        std::map<double, double> probs;
        // An operator chosen with probability p is divided by sqrt(p) to restore the norm: 2.0
        // with p = 0.25 becomes 2.0 / 0.5 = 4.
        double chosen_first;  // first entry of the applied (scaled) operator
    };
    const Case cases[] = {
        {{{1.0, 1.0}, {2.0, 0.0}}, 1.0},  // ||K0 psi||^2 = 1: always K0
        {{{1.0, 0.0}, {2.0, 1.0}}, 2.0},  // ||K0 psi||^2 = 0: always K1, scaled by 1
        {{{1.0, 0.0}, {2.0, 0.25}, {3.0, 0.0}}, 2.0 / 0.5},
        {{{1.0, 0.0}, {2.0, 0.0}, {3.0, 0.25}}, 3.0 / 0.5},  // the last one too is scaled
    };
    for (const auto& c : cases) {
        std::vector<double> firsts;
        // A std::map runs in ascending key order, so the operators are listed as K0, K1, K2 in the
        // order of their first entries.
        for (const auto& e : c.probs) firsts.push_back(e.first);
        // The choice is random, so one run could pass by luck. In the last two cases the
        // probabilities sum to only 0.25, and the operators of probability zero must still not be
        // picked.
        for (int rep = 0; rep < 50; ++rep) {
            Probe p;
            p.state().kraus_probs = c.probs;
            p.process_karus(kraus({1, 0}, firsts, 4));
            // The probabilities are asked before the operator is applied, so the application is
            // the last call.
            const Call& applied = p.calls().back();
            EXPECT_EQ(applied.op, "general");
            EXPECT_EQ(applied.targets, (Qubits{0, 1}));
            EXPECT_NEAR(applied.matrix[0].real(), c.chosen_first, 1e-12);
            // Every operator's probability was asked, on the sorted qubits.
            EXPECT_EQ(p.calls().size(), c.probs.size() + 1);
            EXPECT_EQ(p.calls()[0].targets, (Qubits{0, 1}));
        }
    }
}

// Scaling by 1 / sqrt(0) has no meaning, so the operation must fail after the queries and before
// it applies anything.
TEST(ExecutorKraus, AllOperatorsImpossibleIsAnError) {
    Probe p;
    p.state().kraus_probs = {{1.0, 0.0}, {2.0, 0.0}};
    EXPECT_THROW(p.process_karus(kraus({0}, {1.0, 2.0}, 2)), std::runtime_error);
    for (const auto& call : p.calls()) EXPECT_EQ(call.op, "probability");
}

// The scaled first entries tell the choices apart: 1 / sqrt(0.3) is about 1.83 and 2 / sqrt(0.7)
// about 2.39. Each draw uses a new executor, so the random sequence must not restart with every
// object.
TEST(ExecutorKraus, ChoiceFollowsTheProbabilities) {
    const std::size_t n = 4000;
    std::size_t first = 0;
    for (std::size_t i = 0; i < n; ++i) {
        Probe p;
        p.state().kraus_probs = {{1.0, 0.3}, {2.0, 0.7}};
        p.process_karus(kraus({0}, {1.0, 2.0}, 2));
        const double applied = p.calls().back().matrix[0].real();
        if (std::abs(applied - 1.0 / std::sqrt(0.3)) < 1e-12) {
            ++first;
        } else {
            EXPECT_NEAR(applied, 2.0 / std::sqrt(0.7), 1e-12);
        }
    }
    expect_frequency(first, n, 0.3, "K0");
}

// The two lists run in parallel, entry i of one belonging to entry i of the other. Measuring into
// bit 0 again replaces qubit 0 by qubit 1 in place, which leaves {1, 2} for bits {0, 1}.
TEST(ExecutorMeasure, DeferredMeasurementsOnlyRecord) {
    Probe p;
    p.reset(true);
    p.process_measure(QMeasure(Qubit(0), CBit(0)));
    p.process_measure(QMeasure(Qubit(2), CBit(1)));
    p.process_measure(QMeasure(Qubit(1), CBit(0)));  // same bit again: new qubit
    EXPECT_TRUE(p.calls().empty());
    EXPECT_EQ(p.info().measure_qubits, (Qubits{1, 2}));
    EXPECT_EQ(p.info().measure_cbits, (Qubits{0, 1}));
    EXPECT_TRUE(p.result().cbit_values().empty());
}

TEST(ExecutorMeasure, ReadOutRowDecidesTheReportedBit) {
    // Default matrix: the outcome itself.
    for (const bool outcome : {false, true}) {
        Probe p;
        p.state().next_outcome = outcome;
        p.process_measure(QMeasure(Qubit(3), CBit(5)));
        ASSERT_EQ(p.calls().size(), 1u);
        EXPECT_EQ(p.calls()[0].targets, (Qubits{3}));
        EXPECT_EQ(p.result().cbit_values().at(5), outcome);
    }
    // Row 0 = [0.9, 0.1]: outcome 0 is reported as 1 one time in ten.
    QMeasure m(Qubit(0), CBit(0));
    // The row is the measured outcome and the column the reported bit, so outcome 1 is reported as
    // 1 with probability 0.75.
    m.set_read_out_error({{0.9, 0.1}, {0.25, 0.75}});
    const std::size_t n = 4000;
    std::size_t ones0 = 0;
    std::size_t ones1 = 0;
    Probe p;
    for (std::size_t i = 0; i < n; ++i) {
        p.state().next_outcome = false;
        p.process_measure(m);
        // Each measurement overwrites bit 0, so it is read before the next one.
        ones0 += p.result().cbit_values().at(0);
        p.state().next_outcome = true;
        p.process_measure(m);
        ones1 += p.result().cbit_values().at(0);
    }
    expect_frequency(ones0, n, 0.1, "outcome 0");
    expect_frequency(ones1, n, 0.75, "outcome 1");
}

// Qubit 2 is 1 and goes to bit 0, qubit 0 is 0 and goes to bit 1, so each shot has the key "01"
// with bit 1 on the left. Afterwards the bit values are those of a sampled shot.
TEST(ExecutorSampling, SamplesRecordedQubitsIntoTheirClassicalBits) {
    Probe p;
    p.reset(true);
    p.result().begin_run(3);
    Matrix psi(8, 0.0);
    psi[4] = 1.0;  // |q2 q1 q0> = |100>
    p.result().set_final_state(psi);
    p.process_measure(QMeasure(Qubit(2), CBit(0)));
    p.process_measure(QMeasure(Qubit(0), CBit(1)));
    p.measure_noncollapsing(1000);
    EXPECT_EQ(p.result().shots(), 1000u);
    EXPECT_EQ(p.result().counts(), (std::unordered_map<std::string, std::size_t>{{"01", 1000}}));
    EXPECT_EQ(p.result().cbit_values(), (std::map<std::size_t, bool>{{0, true}, {1, false}}));
}

// After the first call the result holds counts, and its probability views then answer from those
// instead of the amplitudes. The second call must still draw from the state and add its 10 shots
// to the earlier ones.
TEST(ExecutorSampling, RepeatedSamplingReadsTheStateNotTheCounts) {
    Probe p;
    p.reset(true);
    p.result().begin_run(3);
    Matrix psi(8, 0.0);
    psi[4] = 1.0;  // |q2 q1 q0> = |100>
    p.result().set_final_state(psi);
    p.process_measure(QMeasure(Qubit(2), CBit(1)));
    p.process_measure(QMeasure(Qubit(0), CBit(0)));
    p.measure_noncollapsing(10);
    p.measure_noncollapsing(10);
    EXPECT_EQ(p.result().counts(), (std::unordered_map<std::string, std::size_t>{{"10", 20}}));
}

// Without a recorded measurement the 1000 shots are dropped altogether, not counted under an empty
// key.
TEST(ExecutorSampling, NothingRecordedNothingCounted) {
    Probe p;
    p.reset(true);
    p.result().set_final_state({1.0, 0.0});
    p.measure_noncollapsing(1000);
    EXPECT_EQ(p.result().shots(), 0u);
    EXPECT_TRUE(p.result().counts().empty());
}

// Each sampled bit passes through the matrix of its own measurement. Qubit 0 is certainly 0 and
// its matrix flips every outcome, while qubit 1 is even and its matrix is uneven, so matrices
// given to the wrong bits would show.
TEST(ExecutorSampling, ReadOutErrorsApplyToSampledBits) {
    Probe p;
    p.reset(true);
    p.result().begin_run(2);
    const double h = 1.0 / std::sqrt(2.0);
    p.result().set_final_state({h, 0.0, h, 0.0});  // qubit 1 in |+>, qubit 0 in |0>
    QMeasure noisy(Qubit(1), CBit(0));
    noisy.set_read_out_error({{0.8, 0.2}, {0.3, 0.7}});
    QMeasure flipping(Qubit(0), CBit(1));
    flipping.set_read_out_error({{0.0, 1.0}, {1.0, 0.0}});
    p.process_measure(noisy);
    p.process_measure(flipping);
    const std::size_t n = 4000;
    p.measure_noncollapsing(n);
    ASSERT_EQ(p.result().shots(), n);
    // Bit 1 always reads 1; bit 0 reads 1 with 0.5 * 0.2 + 0.5 * 0.7.
    std::size_t ones = 0;
    // The key has bit 1 at position 0 and bit 0 at position 1. Shots with bit 0 set are summed
    // over the keys; the expected share is 0.1 + 0.35 = 0.45.
    for (const auto& e : p.result().counts()) {
        ASSERT_EQ(e.first.size(), 2u);
        EXPECT_EQ(e.first[0], '1') << e.first;
        if (e.first[1] == '1') ones += e.second;
    }
    expect_frequency(ones, n, 0.45, "bit 0");
}

// The number of qubits is the base-2 logarithm of the length: 4 amplitudes give 2 and 8 give 3. A
// single amplitude describes no qubit and is not handed on. The last vector is all zeros and still
// accepted, so the norm is not checked here.
TEST(ExecutorInitState, SizesTheHeldState) {
    Probe p;
    p.init_state({1.0});
    EXPECT_TRUE(p.state().init_amplitudes.empty());
    p.init_state({0.5, 0.5, 0.5, 0.5});
    EXPECT_EQ(p.state().init_qubits, 2u);
    EXPECT_EQ(p.state().init_amplitudes.size(), 4u);
    p.init_state(Matrix(8, 0.0));
    EXPECT_EQ(p.state().init_qubits, 3u);
}

}  // namespace
