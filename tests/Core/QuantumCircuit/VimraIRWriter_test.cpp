// The written text: exact lines for hand-built gates, circuits and programs,
// parameters against printf's correctly rounded fixed notation, and random
// programs whose text, read back by a naive independent interpreter, gives
// the same unitaries as their flattened gates.
#include <cmath>
#include <cstdio>
#include <random>
#include <string>

#include <gtest/gtest.h>

#include "Core/Noise/Karus.h"
#include "Core/QuantumCircuit/QCircuit.h"
#include "Core/QuantumCircuit/QMeasure.h"
#include "Core/QuantumCircuit/QProg.h"
#include "Core/QuantumCircuit/QuantumGate/QGate.h"
#include "support/VimraIRCircuits.h"

namespace {

using Kelvara3::CBit;
using Kelvara3::GateType;
using Kelvara3::QCircuit;
using Kelvara3::QGate;
using Kelvara3::QMeasure;
using Kelvara3::QProg;
using Kelvara3::Qubit;

// Checks the text that gates, circuits, programs and measurements write about themselves, first
// against literal strings and then by reading it back. ir_str raises running maxima passed by
// reference, and the QINIT and CREG headers hold one more than the highest index used. The random
// tests hand the text to vimrair_ref::interpret, which yields a list of unitary and measurement
// events, and expect_same_events compares that list with events built from the flattened
// operations. The qubit count read from the header sets the size of the reference matrices, so it
// has to be checked before them.
const double kPi = 3.14159265358979323846;

// Starts the running maximum at 0 and drops it afterwards, so callers see the gate's text alone;
// RunningMaximaOnlyGrow looks at the maximum itself.
std::string gate_text(const QGate& g, unsigned precision = 2) {
    std::size_t max_qubit = 0;
    return g.ir_str(max_qubit, precision);
}

TEST(VimraIRWriter, ProgramWithGatesControlledCircuitAndMeasurement) {
    QProg prog;
    QCircuit c;
    c << QGate(GateType::X, {2}, {});
    // The control is put on the circuit, not on its X gate, so it must come out as a block around
    // the gate's line.
    c.control_in_place({0});
    QGate rx(GateType::RX, {1}, {kPi / 2});
    rx.dagger_in_place();
    prog << QGate(GateType::H, {0}, {}) << QGate(GateType::CNOT, {0, 1}, {}) << rx << c
         << QMeasure(Qubit(1), CBit(0));
    // QINIT is 3 because the highest qubit is the X target 2. Inside a program the block ends
    // without the blank line that a circuit's own vimrair text has after ENDCONTROL.
    EXPECT_EQ(prog.vimrair(2),
              "QINIT 3\n"
              "CREG 1\n"
              "H q[0]\n"
              "CNOT q[0],q[1]\n"
              "DAGGER\n"
              "RX q[1],(1.57)\n"
              "ENDDAGGER\n"
              "CONTROL q[0]\n"
              "X q[2]\n"
              "ENDCONTROL\n"
              "MEASURE q[1],c[0]\n");
}

// The DAGGER block lists the circuit as it was before daggering: reading it
// back (build the block, then dagger it) gives the stored circuit again.
TEST(VimraIRWriter, DaggeredControlledCircuitReadsBackInItsOwnOrder) {
    QCircuit c;
    c << QGate(GateType::H, {0}, {}) << QGate(GateType::CP, {0, 1}, {0.25});
    c.dagger_in_place();
    // The control is added after the dagger, so CONTROL is the outer block. Its qubit 2 is above
    // both gates' qubits and alone raises QINIT from 2 to 3.
    c.control_in_place({2});
    EXPECT_EQ(c.vimrair(2),
              "QINIT 3\n"
              "CREG 1\n"
              "CONTROL q[2]\n"
              "DAGGER\n"
              "H q[0]\n"
              "CR q[0],q[1],(0.25)\n"
              "ENDDAGGER\n"
              "\n"
              "ENDCONTROL\n"
              "\n");
}

TEST(VimraIRWriter, MarksAreWrittenAroundTheOperationsTheyCover) {
    // Daggered, then one more gate: the DAGGER block holds the first two only.
    QCircuit c;
    c << QGate(GateType::H, {0}, {}) << QGate(GateType::T, {1}, {});
    // The mark covers what the circuit holds at this moment; the X appended next must land outside
    // the block.
    c.dagger_in_place();
    c << QGate(GateType::X, {2}, {});
    EXPECT_EQ(c.vimrair(2),
              "QINIT 3\nCREG 1\n"
              "DAGGER\nH q[0]\nT q[1]\nENDDAGGER\n\n"
              "X q[2]\n");

    // Controlled, then one more gate on the control qubit itself.
    QCircuit d;
    d << QGate(GateType::Y, {0}, {});
    d.control_in_place({3});
    // A gate on qubit 3 is legal here because it follows the controlled part. Were it pulled into
    // the block, it would act on its own control.
    d << QGate(GateType::Z, {3}, {});
    EXPECT_EQ(d.vimrair(2),
              "QINIT 4\nCREG 1\n"
              "CONTROL q[3]\nY q[0]\nENDCONTROL\n\n"
              "Z q[3]\n");

    // Daggered twice: the mark is there but off, so no block and stored order.
    QCircuit e;
    e << QGate(GateType::H, {0}, {}) << QGate(GateType::S, {1}, {});
    e.dagger_in_place().dagger_in_place();
    EXPECT_EQ(e.vimrair(2), "QINIT 2\nCREG 1\nH q[0]\nS q[1]\n");
}

TEST(VimraIRWriter, GateLines) {
    // The arguments are targets, controls and parameters. The last row of the table shows the
    // nesting for a single gate: CONTROL outside, DAGGER inside.
    QGate controlled_dagger(GateType::RY, {0}, {3, 4}, {-0.5});
    controlled_dagger.dagger_in_place();
    // One row per spelling rule. The precision zero row is an exact tie: 2.5 lies halfway between
    // 2 and 3 and goes to the even digit, giving 2.
    struct Case {
        const char* what;
        QGate gate;
        unsigned precision;
        const char* text;
    } cases[] = {
        {"no parameters", QGate(GateType::H, {0}, {}), 2, "H q[0]\n"},
        {"three parameters", QGate(GateType::U3, {1}, {0.1, 0.2, 0.3}), 2, "U3 q[1],(0.10,0.20,0.30)\n"},
        {"negative", QGate(GateType::RZ, {2}, {-0.5}), 3, "RZ q[2],(-0.500)\n"},
        {"precision zero", QGate(GateType::P, {0}, {2.5}), 0, "P q[0],(2)\n"},
        {"CP spelled CR", QGate(GateType::CP, {4, 10}, {1.0}), 1, "CR q[4],q[10],(1.0)\n"},
        {"RPHI spelled RPhi", QGate(GateType::RPHI, {0}, {1.0, 2.0}), 1, "RPhi q[0],(1.0,2.0)\n"},
        {"oracle: no matrix", QGate(Eigen::MatrixXcd::Identity(4, 4), {3, 1}), 2, "ORACLE q[3],q[1]\n"},
        {"barrier", Kelvara3::build_barrier_gate({0, 1, 2}), 2, "BARRIER q[0],q[1],q[2]\n"},
        {"controls and dagger", controlled_dagger, 1,
         "CONTROL q[3],q[4]\nDAGGER\nRY q[0],(-0.5)\nENDDAGGER\nENDCONTROL\n"},
    };
    for (const auto& c : cases) EXPECT_EQ(gate_text(c.gate, c.precision), c.text) << c.what;

    // Only the two kinds above are renamed.
    for (const auto& [kind, name] : Kelvara3::gate_type_name_map()) {
        if (kind == GateType::CP || kind == GateType::RPHI) continue;
        // The writer prints just the operands it is given: two-qubit kinds appear here with one
        // target, and an empty parameter list leaves out the comma and the parentheses.
        EXPECT_EQ(gate_text(QGate(kind, {0}, {})), name + " q[0]\n");
    }
}

TEST(VimraIRWriter, RunningMaximaOnlyGrow) {
    // Starts above both CNOT qubits, so a writer that assigned the maximum instead of raising it
    // would leave 2 here.
    std::size_t max_qubit = 9;
    QGate(GateType::CNOT, {1, 2}, {}).ir_str(max_qubit, 2);
    EXPECT_EQ(max_qubit, 9u);
    QGate(GateType::X, {1}, {12}, {}).ir_str(max_qubit, 2);
    EXPECT_EQ(max_qubit, 12u);  // a control counts

    std::size_t mq = 0, mc = 0;
    EXPECT_EQ(QMeasure(Qubit(7), CBit(4)).ir_str(mq, mc), "MEASURE q[7],c[4]\n");
    EXPECT_EQ(mq, 7u);
    EXPECT_EQ(mc, 4u);
    // Lower indices than the previous measurement's, so both maxima must stay at 7 and 4.
    QMeasure(Qubit(2), CBit(1)).ir_str(mq, mc);
    EXPECT_EQ(mq, 7u);
    EXPECT_EQ(mc, 4u);
}

TEST(VimraIRWriter, HeadersOfEmptyAndMeasuredPrograms) {
    // With no operation the maxima stay at 0, and the headers still declare one qubit and one
    // classical bit.
    EXPECT_EQ(QProg().vimrair(2), "QINIT 1\nCREG 1\n");
    EXPECT_EQ(QCircuit().vimrair(2), "QINIT 1\nCREG 1\n");

    QProg p;
    p << QGate(GateType::H, {0}, {}) << QMeasure(Qubit(7), CBit(4));
    // The measurement counts towards both headers: the only gate is on qubit 0, yet measuring
    // qubit 7 into bit 4 gives QINIT 8 and CREG 5.
    EXPECT_EQ(p.vimrair(2), "QINIT 8\nCREG 5\nH q[0]\nMEASURE q[7],c[4]\n");
}

TEST(VimraIRWriter, KrausOperationBecomesAPlaceholderAndAWarning) {
    QProg p;
    p << QGate(GateType::H, {0}, {}) << Kelvara3::Karus({0}, {{1.0, 0.0, 0.0, 1.0}}) << QGate(GateType::X, {1}, {});
    // The capture has to start before the text is built, because the warning goes to stderr while
    // the program is being written.
    testing::internal::CaptureStderr();
    const std::string text = p.vimrair(2);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(text, "QINIT 2\nCREG 1\nH q[0]\n// Karus\nX q[1]\n");
    // Compared byte for byte, so a change to the warning's wording, tabs or line breaks has to be
    // made here too.
    EXPECT_EQ(err, "Warrning: \n\t<Code Pos> QProg\n\t<Note> The QProg Node is Karus, it will not be show\n");
}

// printf's %.*f is correctly rounded like fmt's fixed notation, and written
// by other people: a fair independent judge of the parameter text.
TEST(VimraIRWriter, ParametersMatchAnIndependentFixedFormatter) {
    std::mt19937_64 rng(20240607);
    std::uniform_real_distribution<double> mantissa(-10.0, 10.0);
    std::uniform_int_distribution<int> exponent(-12, 12);
    std::uniform_int_distribution<unsigned> digits(0, 17);
    // Twelve hand-picked values come first: signed zeros, exact ties and extreme magnitudes. The
    // 12 in the precision choice below must follow the length of this list.
    std::vector<double> values = {0.0, -0.0, 0.5, 1.5, 2.5, -2.5, 0.125, 1e-300, -1e-7, 1e15, 0.045, 2.675};
    for (int i = 0; i < 2000; ++i) values.push_back(mantissa(rng) * std::pow(10.0, exponent(rng)));
    for (std::size_t i = 0; i < values.size(); ++i) {
        const double v = values[i];
        // The hand-picked values cycle through precisions 0 to 3, which puts the ties where they
        // matter: 0.125 has index 6, so precision 2, and must round to 0.12. The random values
        // draw 0 to 17 digits.
        const unsigned precision = i < 12 ? unsigned(i % 4) : digits(rng);
        char expected[512];
        // The star in the format takes an int, hence the cast. The buffer is ample: the random
        // values stay within 1e13 in size, so they need at most 14 digits, a sign, a point and 17
        // decimals.
        std::snprintf(expected, sizeof expected, "%.*f", int(precision), v);
        EXPECT_EQ(gate_text(QGate(GateType::RX, {0}, {v}), precision), std::string("RX q[0],(") + expected + ")\n")
            << "value " << v << " precision " << precision;
    }
}

// Returns void because GoogleTest's ASSERT macros need that. A failed ASSERT leaves this helper
// alone; the calling test carries on with its next trial.
void expect_same_events(const vimrair_ref::Program& read, const std::vector<vimrair_ref::Event>& expected,
                        const std::string& text) {
    // Must come first, since the loop indexes both lists by the expected length.
    ASSERT_EQ(read.events.size(), expected.size()) << text;
    for (std::size_t i = 0; i < expected.size(); ++i) {
        ASSERT_EQ(read.events[i].kind, expected[i].kind) << "event " << i << "\n" << text;
        if (expected[i].kind == vimrair_ref::Event::Unitary) {
            // The plain difference is measured, so a global phase counts as an error too.
            EXPECT_LT((read.events[i].unitary - expected[i].unitary).norm(), 1e-9) << "event " << i << "\n" << text;
        } else {
            EXPECT_EQ(read.events[i].qubit, expected[i].qubit) << text;
            EXPECT_EQ(read.events[i].cbit, expected[i].cbit) << text;
        }
    }
}

// Unitaries of the flattened program between measurements, built gate by
// gate from the gates' own expanded matrices.
std::vector<vimrair_ref::Event> flattened_events(const std::vector<Kelvara3::QProgNode>& operations, std::size_t n) {
    std::vector<vimrair_ref::Event> events;
    std::vector<QGate> pending;
    // Closes the current run of gates. An empty run adds no event, so two measurements in a row
    // have no identity matrix between them.
    auto flush = [&] {
        if (!pending.empty()) events.push_back({vimrair_ref::Event::Unitary, vimrair_ref::gates_unitary(pending, n), 0, 0});
        pending.clear();
    };
    for (const auto& node : operations) {
        if (const auto* g = std::get_if<QGate>(&node)) {
            pending.push_back(*g);
        } else if (const auto* m = std::get_if<QMeasure>(&node)) {
            flush();
            // The gates collected so far must be flushed first, or they would end up after the
            // measurement. The matrix is left empty, because the comparison reads it for Unitary
            // events alone.
            events.push_back({vimrair_ref::Event::Measure, {}, m->get_qubit(), m->get_cbit().index()});
        } else {
            throw std::runtime_error("unexpected operation in a random program");
        }
    }
    // Gates after the last measurement are still pending when the loop ends.
    flush();
    return events;
}

// An empty list gives 0, which agrees with the QINIT 1 written for an empty circuit.
std::size_t highest_qubit(const std::vector<QGate>& gates) {
    std::size_t top = 0;
    for (const auto& g : gates)
        for (std::size_t q : g.qubits()) top = std::max(top, q);
    return top;
}

TEST(VimraIRWriter, RandomCircuitsReadBackToTheirFlattenedUnitary) {
    const auto lines = vimrair_ref::kind_gate_lines();
    vimrair_ref::RandomPrograms gen(7, 5);
    for (int trial = 0; trial < 150; ++trial) {
        const QCircuit c = gen.circuit(3);
        // Seventeen decimals leave a rounding error of at most 5e-18 in a parameter, far below the
        // 1e-9 allowed for the matrices.
        const std::string text = c.vimrair(17);
        const auto read = vimrair_ref::interpret(text, lines);
        const auto gates = c.gate_operations(false);
        ASSERT_EQ(read.qinit, highest_qubit(gates) + 1) << text;
        EXPECT_EQ(read.creg, 1u);
        // A circuit holds no measurements, so its whole text must read back as a single unitary.
        expect_same_events(read, {{vimrair_ref::Event::Unitary, vimrair_ref::gates_unitary(gates, read.qinit), 0, 0}},
                           text);
        // The daggered circuit's text is the inverse.
        const auto back = vimrair_ref::interpret(c.dagger().vimrair(17), lines);
        ASSERT_EQ(back.qinit, read.qinit);
        ASSERT_EQ(back.events.size(), 1u);
        // Applying the circuit and then its daggered text must give the identity. The two checks
        // above make the index 0 and the matrix sizes valid.
        EXPECT_LT((back.events[0].unitary * read.events[0].unitary -
                   vimrair_ref::Matrix::Identity(read.events[0].unitary.rows(), read.events[0].unitary.cols()))
                      .norm(),
                  1e-9)
            << text;
    }
}

TEST(VimraIRWriter, RandomProgramsReadBackToTheirFlattenedOperations) {
    const auto lines = vimrair_ref::kind_gate_lines();
    vimrair_ref::RandomPrograms gen(11, 5);
    for (int trial = 0; trial < 100; ++trial) {
        const QProg p = gen.program(true);
        const std::string text = p.vimrair(17);
        const auto read = vimrair_ref::interpret(text, lines);
        // Flattening is costly (every program reserves a large list): once.
        const auto operations = p.operations();
        // Both start at 0 like the headers' minimum, so a program without measurements is expected
        // to declare CREG 1.
        std::size_t top_qubit = 0, top_cbit = 0;
        for (const auto& node : operations) {
            if (const auto* g = std::get_if<QGate>(&node)) top_qubit = std::max(top_qubit, highest_qubit({*g}));
            if (const auto* m = std::get_if<QMeasure>(&node)) {
                // A measured qubit raises QINIT even when no gate touches it.
                top_qubit = std::max(top_qubit, m->get_qubit());
                top_cbit = std::max(top_cbit, m->get_cbit().index());
            }
        }
        ASSERT_EQ(read.qinit, top_qubit + 1) << text;
        EXPECT_EQ(read.creg, top_cbit + 1) << text;
        // The reference matrices are built for the qubit count from the header, so they match the
        // interpreter's in size once the check above has passed.
        expect_same_events(read, flattened_events(operations, read.qinit), text);
    }
}

}  // namespace
