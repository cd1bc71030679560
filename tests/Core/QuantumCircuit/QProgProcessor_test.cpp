// Program traversal: dispatch order, default circuit walk, the measurement pre-pass.
#include "Core/QuantumCircuit/QProgProcessor.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Kelvara3::GateType;
using Kelvara3::Karus;
using Kelvara3::QCircuit;
using Kelvara3::QGate;
using Kelvara3::QMeasure;
using Kelvara3::QProg;
using Qs = std::vector<std::size_t>;

// Omitting the controls gives an uncontrolled gate. The parameter list is always empty, so this
// helper suits only gates without angles.
QGate gate_on(GateType t, Qs targets, Qs controls = {}) { return QGate(t, std::move(targets), std::move(controls), {}); }
// The single matrix is the 2x2 identity. The tests care only where the operation turns up in the
// traversal, not about its effect.
Karus karus(std::size_t q) { return Karus({q}, {Karus::Matrix{{1, 0}, {0, 0}, {0, 0}, {1, 0}}}); }

// Records what it visits, as the executor would apply it.
class Recorder : public Kelvara3::QProgProcessor {
public:
    // Builds a label from the gate's own controls, the controls inherited from enclosing circuits,
    // then the targets. An X on 1 inside a circuit controlled by 5 reads "X c5 1". Both kinds of
    // control look the same, which lets a nested walk be compared with a flattened one.
    void process_gate(const QGate& g) override {
        std::string s = g.name();
        for (auto q : g.control_qubits()) s += " c" + std::to_string(q);
        for (auto q : m_traversal_info.controls) s += " c" + std::to_string(q);
        for (auto q : g.target_qubits()) s += " " + std::to_string(q);
        // The two daggers cancel: the plus sign appears when exactly one of the gate and its
        // surroundings is inverted.
        if (g.is_dagger() != m_traversal_info.dagger) s += "+";
        seen.push_back(s);
    }
    void process_karus(const Karus& k) override { seen.push_back("K " + std::to_string(k.qubits()[0])); }
    void process_measure(const QMeasure& m) override { seen.push_back("M " + std::to_string(m.get_qubit())); }

    // Puts the recorder in the starting state for the pre-pass: no measurements noted and the
    // optimize flag on. The flag has to start on, because the cases read its final value as a sign
    // of whether something switched it off.
    void reset_for_pre_pass() {
        m_traversal_info = Kelvara3::TraversalInfo{};
        set_optimize_status(true);
    }
    const Kelvara3::TraversalInfo& info() const { return m_traversal_info; }

    // Grows over successive walks, so it has to be cleared before the same recorder is used again.
    std::vector<std::string> seen;
};

// Overrides gates alone, leaving measurements to the base class so that its error can be provoked
// halfway through a program.
class GatesOnly : public Kelvara3::QProgProcessor {
public:
    void process_gate(const QGate&) override {}
};

TEST(QProgProcessor, DispatchesByKindInEitherDirection) {
    QProg nested;
    nested << gate_on(GateType::X, {1}) << QMeasure(1, 1);
    QProg p;
    p << gate_on(GateType::H, {0}) << karus(2) << nested << QMeasure(0, 0);
    Recorder r;
    r.process_operations(p.stored_operations(), false);
    EXPECT_EQ(r.seen, (std::vector<std::string>{"H 0", "K 2", "X 1", "M 1", "M 0"}));
    r.seen.clear();
    r.process_operations(p.stored_operations(), true);
    // Only the outer list runs backwards. The nested program still gives X 1 before M 1, since the
    // direction is not passed on to it.
    EXPECT_EQ(r.seen, (std::vector<std::string>{"M 0", "X 1", "M 1", "K 2", "H 0"}));
}

TEST(QProgProcessor, CircuitWalkAgreesWithFlattening) {
    QCircuit inner;
    inner << gate_on(GateType::X, {1}) << gate_on(GateType::Y, {2});
    QCircuit c;
    c << gate_on(GateType::H, {0}) << inner;
    c.control_in_place({5});
    c.dagger_in_place();
    c << gate_on(GateType::Z, {0});  // not under the marks
    // One recorder follows the circuit through the default walk, where controls and dagger come
    // from the traversal state; the other receives gates from the flattened program. Equal labels
    // mean both routes agree.
    Recorder walk, flat;
    walk.process_circuit(c);
    QProg p;
    p << c;
    flat.process_operations(p.operations(), false);
    // The marks cover the first two operations, so H and the nested circuit come out reversed,
    // inverted and controlled by 5. Z was appended later and stays plain at the end.
    EXPECT_EQ(walk.seen, (std::vector<std::string>{"Y c5 2+", "X c5 1+", "H c5 0+", "Z 0"}));
    EXPECT_EQ(walk.seen, flat.seen);
}

TEST(QProgProcessor, BaseOperationsReportMissingOverrides) {
    struct Case {
        Kelvara3::QProgNode op;
        const char* line;
    };
    const Case cases[] = {
        {gate_on(GateType::H, {0}), "QProgProcessor.h 20 process_gate must be implemented by subclass.\n"},
        {karus(0), "QProgProcessor.h 26 process_karus must be implemented by subclass.\n"},
        {QMeasure(0, 0), "QProgProcessor.h 32 process_measure must be implemented by subclass.\n"},
    };
    for (const auto& c : cases) {
        // Overrides nothing, so each operation lands in the base version, which writes its report
        // and then throws.
        struct Bare : Kelvara3::QProgProcessor {} bare;
        testing::internal::CaptureStderr();
        try {
            bare.process_operations(std::vector<Kelvara3::QProgNode>{c.op}, false);
            ADD_FAILURE() << "no exception";
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), "must be implemented by subclass.");
        }
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.line);
    }
    GatesOnly g;
    QProg p;
    // The H is accepted by the override and the measurement is not, so the report below must name
    // process_measure alone.
    p << gate_on(GateType::H, {0}) << QMeasure(0, 0);
    testing::internal::CaptureStderr();
    EXPECT_THROW(g.process_operations(p.operations(), false), std::runtime_error);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "QProgProcessor.h 32 process_measure must be implemented by subclass.\n");
}

TEST(QProgProcessor, PrePassFindsGatesAfterMeasurements) {
    // Entries at the same position in qubits and cbits belong together: that qubit is measured
    // into that bit. The flag says whether it is still on after the pre-pass.
    struct Case {
        const char* what;
        std::vector<Kelvara3::QProgNode> ops;
        bool optimize;
        Qs qubits, cbits;
    };
    QCircuit late;
    late << gate_on(GateType::X, {2});
    // The gate itself lists no control, so the clash with measured qubit 0 can be found only by
    // taking the circuit's control into account.
    late.control_in_place({0});
    // Once an operation switches the flag off, later measurements are no longer recorded: in the
    // second case the one into bit 1 is missing from the result. When two measurements share a
    // bit, the later qubit replaces the earlier, leaving {1} for bit 0.
    const std::vector<Case> cases = {
        {"measure at end",
         {gate_on(GateType::H, {0}), QMeasure(0, 0), gate_on(GateType::X, {1}), QMeasure(1, 1)},
         true, {0, 1}, {0, 1}},
        {"gate on measured qubit stops",
         {gate_on(GateType::H, {0}), QMeasure(0, 0), gate_on(GateType::X, {0}), QMeasure(0, 1)},
         false, {0}, {0}},
        {"control on measured qubit stops",
         {QMeasure(0, 0), gate_on(GateType::X, {1}, {0})}, false, {0}, {0}},
        {"circuit control on measured qubit stops", {QMeasure(0, 0), late}, false, {0}, {0}},
        {"same bit keeps the last qubit", {QMeasure(0, 0), QMeasure(1, 0)}, true, {1}, {0}},
        {"Kraus operation takes the per-shot road", {QMeasure(0, 0), karus(1), QMeasure(1, 1)}, false, {0}, {0}},
        {"Kraus after the flag went off is not visited",
         {QMeasure(0, 0), gate_on(GateType::X, {0}), karus(1)}, false, {0}, {0}},
    };
    for (const auto& c : cases) {
        Recorder r;
        r.reset_for_pre_pass();
        testing::internal::CaptureStderr();
        r.pre_process_operations(c.ops);
        // Finding a gate behind a measurement is an ordinary result, so nothing may be reported
        // for it.
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << c.what;
        EXPECT_EQ(r.is_optimize_measure(), c.optimize) << c.what;
        EXPECT_EQ(r.info().measure_qubits, c.qubits) << c.what;
        EXPECT_EQ(r.info().measure_cbits, c.cbits) << c.what;
    }
}

}  // namespace
