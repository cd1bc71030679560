// Gate values, their dagger and control edits, and the gate factories.
#include "Core/QuantumCircuit/QuantumGate/CreateGate.h"
#include "Core/QuantumCircuit/QuantumGate/QGate.h"

#include <gtest/gtest.h>

#include "support/ExpectError.h"

#include <stdexcept>
#include <string>
#include <vector>

namespace {

using Kelvara3::GateType;
using Kelvara3::QGate;
using Qs = std::vector<std::size_t>;
using Ps = std::vector<double>;

// Uses EXPECT throughout, so a single run reports all differing properties instead of stopping at
// the first.
void expect_same_gate(const QGate& a, const QGate& b) {
    EXPECT_EQ(a.name(), b.name());
    EXPECT_EQ(a.gate_type(), b.gate_type());
    EXPECT_EQ(a.target_qubits(), b.target_qubits());
    EXPECT_EQ(a.control_qubits(), b.control_qubits());
    EXPECT_EQ(a.parameters(), b.parameters());
    EXPECT_EQ(a.is_dagger(), b.is_dagger());
}

// Runs f, expects std::runtime_error with the message, returns what went to stderr.
template <class F>
std::string expect_report(F f, const std::string& message) {
    // Capturing starts before f runs and ends after the catch, so the returned text holds what was
    // written on the way to the exception. It is handed back unchecked, leaving each caller to
    // compare it.
    testing::internal::CaptureStderr();
    try {
        f();
        ADD_FAILURE() << "no exception for " << message;
    } catch (const std::runtime_error& e) {
        EXPECT_EQ(std::string(e.what()), message);
    }
    return testing::internal::GetCapturedStderr();
}

TEST(QGate, ConstructionFillsNameQubitsAndFlags) {
    const QGate h(GateType::H, {3}, {});
    EXPECT_EQ(h.name(), "H");
    EXPECT_EQ(h.control_qubits(), Qs{});
    EXPECT_FALSE(h.is_dagger());
    EXPECT_EQ(h.qubits(), Qs{3});
    EXPECT_EQ(h.qubits_num(), 1u);

    const QGate g(GateType::CNOT, {1, 0}, {5, 2}, {});
    // Controls come first and targets after them, both in the order given: {5, 2} followed by {1,
    // 0}.
    EXPECT_EQ(g.qubits(), (Qs{5, 2, 1, 0}));
    EXPECT_EQ(g.qubits_num(), 4u);
}

TEST(QGate, DaggerOnlyFlipsTheFlag) {
    const QGate rz(GateType::RZ, {0}, {0.25});
    const QGate d = rz.dagger();
    EXPECT_TRUE(d.is_dagger());
    EXPECT_EQ(d.gate_type(), GateType::RZ);
    // The angle stays 0.25 and is not negated; the inverse is expressed by the flag alone. Code
    // that reads parameters must therefore look at is_dagger as well.
    EXPECT_EQ(d.parameters(), Ps{0.25});
    expect_same_gate(d.dagger(), rz);

    QGate g = rz;
    // Two chained flips cancel on the same object, which works because the in-place call hands
    // back the gate itself.
    g.dagger_in_place().dagger_in_place();
    EXPECT_FALSE(g.is_dagger());
    EXPECT_TRUE(g.set_dagger(true).is_dagger());
    EXPECT_FALSE(rz.is_dagger());
}

TEST(QGate, ControlEditsFollowTheirListRules) {
    const QGate x(GateType::X, {0}, {});
    // The two families differ: control replaces the whole list and keeps repeats, so {4, 4} stays
    // as given, while add_control appends and skips qubits already listed.
    EXPECT_EQ(x.control(Qs{2}).add_control(2).control_qubits(), Qs{2});
    EXPECT_EQ(x.control(Qs{4, 4}).control_qubits(), (Qs{4, 4}));
    EXPECT_EQ(x.control(Qs{1, 2}).control(7).control_qubits(), Qs{7});

    QGate g = x;
    g.add_control_in_place(Qs{4, 4, 1});
    // The second 4 is skipped while the list is being extended, so repeats within one call are
    // dropped as well.
    EXPECT_EQ(g.control_qubits(), (Qs{4, 1}));
    g.add_control_in_place(0);  // a target: accepted without complaint
    EXPECT_EQ(g.control_qubits(), (Qs{4, 1, 0}));
    g.control_in_place({9});
    EXPECT_EQ(g.control_qubits(), Qs{9});
    g.clear_control();
    EXPECT_TRUE(g.control_qubits().empty());

    const QGate a = x.add_control(3);
    EXPECT_TRUE(x.control_qubits().empty());  // source unchanged
    EXPECT_EQ(a.control_qubits(), Qs{3});
}

TEST(QGate, KindWithoutNameFails) {
    // The constructor lets the failed name lookup escape as std::out_of_range. That type does not
    // derive from std::runtime_error, so the implement call below must convert it, keeping the
    // "map::at" text as its message.
    EXPECT_THROW(QGate(static_cast<GateType>(12), {0}, {}), std::out_of_range);
    const std::string err = expect_report(
        [] { Kelvara3::QGateImplementation::getInstance().implement(static_cast<GateType>(12), {0}, {}, {}); },
        "map::at");
    // The complete report is compared, number and newline included, so any change to its text
    // needs the same change here.
    EXPECT_EQ(err, "QGate.h 149 implement map::at\n");
}

TEST(QGate, OracleAcceptsOnlyExactUnitarySizes) {
    const QGate one(Eigen::MatrixXcd::Identity(2, 2), {0});
    EXPECT_EQ(one.name(), "ORACLE");
    EXPECT_EQ(one.gate_type(), GateType::ORACLE);
    EXPECT_EQ(QOracle({0, 1}, Eigen::MatrixXcd::Identity(4, 4)).target_qubits(), (Qs{0, 1}));

    struct Case {
        Eigen::Index rows, cols;
        Qs qubits;
    };
    // An operator on n qubits needs 2^n rows and 2^n columns, so two qubits call for exactly 4x4.
    // Either dimension being wrong is enough for refusal, as in 4x2 and 7x4, and so is a matrix
    // that is too large. The 1x1 case would fit 2^0 but is refused because it has no qubits.
    const Case refused[] = {
        {2, 2, {0, 1}}, {4, 2, {0, 1}}, {4, 4, {0}}, {7, 4, {0, 1}}, {1, 1, {}}, {8, 8, {0, 1}},
    };
    for (const auto& c : refused) {
        const std::string err =
            expect_report([&] { QGate(Eigen::MatrixXcd::Identity(c.rows, c.cols), c.qubits); },
                          "Oracle gate arg error.");
        EXPECT_EQ(err, "QGate.cpp 44 QGate Oracle gate arg error.\n") << c.rows << "x" << c.cols;
    }
}

TEST(QGate, HeaderFactories) {
    const QGate rx = Kelvara3::build_rx_half_pi_gate(0);
    EXPECT_EQ(rx.gate_type(), GateType::RX);
    EXPECT_EQ(rx.target_qubits(), Qs{0});
    // An exact comparison, so the factory must yield precisely the double nearest to half of pi.
    EXPECT_EQ(rx.parameters(), Ps{1.5707963267948966});
    EXPECT_EQ(Kelvara3::build_h_gate(4).qubits(), Qs{4});
    const QGate b = Kelvara3::build_barrier_gate({3, 1, 2});
    EXPECT_EQ(b.name(), "BARRIER");
    // The order is kept as passed, not sorted.
    EXPECT_EQ(b.target_qubits(), (Qs{3, 1, 2}));
    EXPECT_TRUE(b.parameters().empty());
}

TEST(CreateGate, ReadsOnlyWhatTheNameUses) {
    // The first three fields are the input to create_gate; the rest describe the gate it should
    // return.
    struct Case {
        std::string name;
        Qs qubits;
        Ps params;
        GateType type;
        Qs targets;
        Qs controls;
        Ps expected_params;
    };
    // Surplus input is ignored from the end: RX takes qubit 2 and angle 0.5 out of two each, and
    // RPHI the first two of three parameters. CU keeps both qubits as targets, whereas TOFFOLI
    // turns into an X on the last qubit with the first two as controls.
    const Case cases[] = {
        {"CNOT", {3, 1}, {}, GateType::CNOT, {3, 1}, {}, {}},
        {"RX", {2, 5}, {0.5, 9.0}, GateType::RX, {2}, {}, {0.5}},
        {"U3", {0}, {1, 2, 3}, GateType::U3, {0}, {}, {1, 2, 3}},
        {"RPHI", {0}, {1, 2, 3}, GateType::RPHI, {0}, {}, {1, 2}},
        {"U2", {0}, {1, 2, 3}, GateType::U2, {0}, {}, {1, 2}},
        {"U4", {1}, {1, 2, 3, 4}, GateType::U4, {1}, {}, {1, 2, 3, 4}},
        {"CU", {1, 0}, {1, 2, 3, 4}, GateType::CU, {1, 0}, {}, {1, 2, 3, 4}},
        {"RZX", {1, 0}, {0.1}, GateType::RZX, {1, 0}, {}, {0.1}},
        {"TOFFOLI", {0, 1, 2}, {}, GateType::X, {2}, {0, 1}, {}},
        {"Y1", {6}, {}, GateType::Y1, {6}, {}, {}},
    };
    for (const auto& c : cases) {
        testing::internal::CaptureStderr();
        const QGate g = Kelvara3::create_gate(c.name, c.qubits, c.params);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << c.name;
        EXPECT_EQ(g.gate_type(), c.type) << c.name;
        // The name follows the resulting type and not the requested string, so a TOFFOLI gate
        // calls itself by the name of X.
        EXPECT_EQ(g.name(), Kelvara3::gate_type_name(c.type)) << c.name;
        EXPECT_EQ(g.target_qubits(), c.targets) << c.name;
        EXPECT_EQ(g.control_qubits(), c.controls) << c.name;
        EXPECT_EQ(g.parameters(), c.expected_params) << c.name;
        EXPECT_FALSE(g.is_dagger()) << c.name;
    }
    EXPECT_EQ(Kelvara3::create_gate("TOFFOLI", {0, 1, 2}, {}).qubits(), (Qs{0, 1, 2}));
}

TEST(CreateGate, ShortListsAreRefused) {
    struct Case {
        std::string name;
        Qs qubits;
        Ps params;
    };
    // The known names each fall one step short: CNOT and TOFFOLI lack one qubit, U4 has three of
    // four parameters, RX has no angle and H no qubit. Only the exception type is checked here.
    const Case cases[] = {
        {"CNOT", {0}, {}}, {"TOFFOLI", {0, 1}, {}}, {"U4", {0}, {1, 2, 3}},
        {"RX", {0}, {}},   {"H", {}, {}},           {"unknown", {}, {}},
    };
    for (const auto& c : cases) {
        EXPECT_THROW(Kelvara3::create_gate(c.name, c.qubits, c.params), std::runtime_error) << c.name;
    }
}

TEST(CreateGate, NamesOutsideTheTableAreRefusedByName) {
    // Matching is exact and case-sensitive; nothing quietly becomes an identity.
    for (const std::string name : {"cnot", "SQISWAP", "h", "CR", "RPhi", "MS", "BARRIER", "P0", "ORACLE", ""}) {
        testing::internal::CaptureStderr();
        // Three qubits and four parameters would satisfy every name in the table test above, so a
        // refusal here must come from the name and not from a short list.
        expect_runtime_error([&] { Kelvara3::create_gate(name, {0, 1, 2}, {1.0, 2.0, 3.0, 4.0}); },
                             "create_gate: unknown gate name \"" + name + "\".");
        // Unlike the oracle size check, this refusal writes nothing to stderr.
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << name;
    }
}

}  // namespace
