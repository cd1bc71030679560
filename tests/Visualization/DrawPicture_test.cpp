// Pictures compared whole: the documented worked examples, a Bell program,
// and the placement of every kind of operation (controls, swaps, barriers,
// spanning boxes, measurements, nested circuits and programs).
#include <stdexcept>
#include <string>
#include <variant>
#include <vector>

#include <Eigen/Core>
#include <gtest/gtest.h>

#include "Core/QuantumCircuit/QCircuit.h"
#include "Core/QuantumCircuit/QMeasure.h"
#include "Core/QuantumCircuit/QProg.h"
#include "Core/QuantumCircuit/QuantumGate/CreateGate.h"
#include "PictureText.h"
#include "PrintOptionsFixture.h"
#include "Visualization/CircuitPrinting.h"
#include "Visualization/DrawPicture.h"
#include "Visualization/NodeHandlers.h"

namespace {

using Kelvara3::CBit;
using Kelvara3::create_gate;
using Kelvara3::DrawPicture;
using Kelvara3::GateType;
using Kelvara3::QCircuit;
using Kelvara3::QGate;
using Kelvara3::QMeasure;
using Kelvara3::QProg;
using Kelvara3::QProgOperation;
using Kelvara3::Qubit;
using picture_text::picture;
using picture_text::printed;
using picture_text::qubit_lines;

using WorkedExamples = PrintOptionsFixture;

// Draws circuits and programs and compares the result with literal pictures, in which '·' stands
// for a blank. The WorkedExamples and GateKinds tests print through the stream operator, so
// layering, wrapping and drawing all take part. The Placement tests drive a DrawPicture by hand:
// init() creates the rows, the append calls put boxes on them, and joined() merges neighbouring
// lines before the text is read. The tests at the end check how operations are grouped into
// layers, how nested circuits and programs are drawn whole, and how the node handlers treat an
// operation of the wrong kind.
TEST_F(WorkedExamples, HadamardCnotAndMeasurement) {
    QProg prog;
    // All three operations use qubit 0, so each one needs a layer of its own.
    prog << create_gate("H", {0}, {}) << create_gate("CNOT", {0, 1}, {}) << QMeasure(Qubit(0), CBit(0));
    // The control dot stands over index 3 of the six-column CNOT box, where the box opens. The
    // measurement line runs down through row q_1, which shows it as a crossing, and ends on the
    // classical row with the bit number below.
    EXPECT_EQ(printed(prog), picture({
                                 "··········┌─┐·········┌─┐·",
                                 "q_0:··|0>─┤H├·───*──·─┤M├·",
                                 "··········└─┘·┌──┴─┐··└╥┘·",
                                 "q_1:··|0>────·┤CNOT├·──╫─·",
                                 "··············└────┘···║··",
                                 "·c·:···/·══════════════╩═",
                                 "························0",
                             }) + "\n");
}

TEST_F(WorkedExamples, SixLayersWrapOnceAtWidthTwenty) {
    // The head and three layers take 10 + 3 * 4 = 22 columns, more than 20, but three layers are
    // kept together, so the break comes after the third.
    options()["linewidth"] = 20;
    QCircuit circuit;
    // H and X touch different qubits and share a layer, so six passes give six layers and not
    // twelve.
    for (int i = 0; i < 6; ++i) circuit << create_gate("H", {0}, {}) << create_gate("X", {1}, {});
    // Where the bottom of one box meets the top of the next, the two frame lines are merged into
    // one with ├ and ┤. The '>' column marks only the part that is continued, and the row heads of
    // the second part are one column shorter.
    EXPECT_EQ(printed(circuit), picture({
                                    "··········┌─┐·┌─┐·┌─┐·>",
                                    "q_0:··|0>─┤H├·┤H├·┤H├·>",
                                    "··········├─┤·├─┤·├─┤·>",
                                    "q_1:··|0>─┤X├·┤X├·┤X├·>",
                                    "··········└─┘·└─┘·└─┘·>",
                                    "·c·:···/·═",
                                    "··········",
                                    "",
                                    "·········┌─┐·┌─┐·┌─┐·",
                                    "q_0:··|0>┤H├·┤H├·┤H├·",
                                    "·········├─┤·├─┤·├─┤·",
                                    "q_1:··|0>┤X├·┤X├·┤X├·",
                                    "·········└─┘·└─┘·└─┘·",
                                    "·c·:···/·",
                                    "·········",
                                }) + "\n");
}

TEST_F(WorkedExamples, BellProgramMeasuringBothQubits) {
    QProg bell;
    bell << create_gate("H", {0}, {}) << create_gate("CNOT", {0, 1}, {}) << QMeasure(Qubit(0), CBit(0))
         << QMeasure(Qubit(1), CBit(1));
    // Both measurements share one layer, but the second box is moved to the right so that it does
    // not cover the line falling from the first, which crosses row q_1 on its way to the classical
    // row.
    EXPECT_EQ(printed(bell), picture({
                                 "··········┌─┐·········┌─┐····",
                                 "q_0:··|0>─┤H├·───*──·─┤M├───·",
                                 "··········└─┘·┌──┴─┐··└╥┘┌─┐·",
                                 "q_1:··|0>────·┤CNOT├·──╫─┤M├·",
                                 "··············└────┘···║·└╥┘·",
                                 "·c·:···/·══════════════╩══╩═",
                                 "························0··1",
                             }) + "\n");
}

TEST_F(WorkedExamples, EmptyCircuitShowsQubitZero) {
    // A circuit without operations still gets a row for qubit 0 and the head of the classical row.
    EXPECT_EQ(printed(QCircuit()), picture({
                                       "··········",
                                       "q_0:··|0>─",
                                       "··········",
                                       "·c·:···/·═",
                                       "··········",
                                   }) + "\n");
}

TEST_F(WorkedExamples, OracleRowsAreLabelledByPositionInTheTargetList) {
    QCircuit circuit;
    // The 8 by 8 matrix fits three qubits. Qubit 2 is first in the list and gets label 0, qubit 0
    // gets label 1 and qubit 1 gets label 2, so reading down the rows gives 1, 2, 0. With three
    // rows, the name stands on the wire of the middle one.
    circuit << QGate(Eigen::MatrixXcd::Identity(8, 8), {2, 0, 1});
    EXPECT_EQ(printed(circuit), picture({
                                    "··········┌──────────┐·",
                                    "q_0:··|0>─┤1·········├·",
                                    "··········│··········│·",
                                    "q_1:··|0>─┤2·ORACLE··├·",
                                    "··········│··········│·",
                                    "q_2:··|0>─┤0·········├·",
                                    "··········└──────────┘·",
                                    "·c·:···/·═",
                                    "··········",
                                }) + "\n");
}

// The boxes follow the order of measuring, so qubit 1 comes first and its box stands further left.
// Bit numbers are padded on the left to two characters: 10 starts right under its mark, while 3
// stands one column to the right of its own.
TEST_F(WorkedExamples, MeasurementsShareTheClassicalRowAndShowTheBit) {
    QProg prog;
    prog << QMeasure(Qubit(1), CBit(10)) << QMeasure(Qubit(0), CBit(3));
    EXPECT_EQ(printed(prog), picture({
                                 "···············┌─┐·",
                                 "q_0:··|0>──────┤M├·",
                                 "···········┌─┐·└╥┘·",
                                 "q_1:··|0>──┤M├──╫─·",
                                 "···········└╥┘··║··",
                                 "·c·:···/·═══╩═══╩═",
                                 "············10···3",
                             }) + "\n");
}

TEST_F(WorkedExamples, TwoQubitGateOnNeighboursShowsBothLabels) {
    QCircuit circuit;
    // The labels follow the order of the gate's qubits and not the rows: qubit 1 is listed first
    // and gets 0, qubit 0 gets 1. With two neighbouring rows the name stands on the line they
    // share.
    circuit << create_gate("RZX", {1, 0}, {0.5});
    EXPECT_EQ(printed(circuit), picture({
                                    "··········┌───────────────────┐·",
                                    "q_0:··|0>─┤1··················├·",
                                    "··········│··RZX(0.50000000)··│·",
                                    "q_1:··|0>─┤0··················├·",
                                    "··········└───────────────────┘·",
                                    "·c·:···/·═",
                                    "··········",
                                }) + "\n");
}

// Placements on a picture of its own, rows joined, no layer columns.
class Placement : public PrintOptionsFixture {
protected:
    // Merges the lines between rows and then returns the text. Tests that look at a single wire
    // leave this out and read the wire's own top, middle and bottom lines.
    std::string joined(DrawPicture& picture) {
        picture.mergeLine();
        return picture.present("");
    }
    // Built from an empty program, so the test decides what is drawn. GoogleTest makes a new
    // fixture object for each test, so no rows carry over, and a test has to call init() before it
    // appends anything.
    DrawPicture m_picture{QProg(), {}, 0};
};

// The list {3, 0, 3} gives two rows, 0 and then 3: duplicates are dropped and the order is
// ascending. Qubits 1 and 2 are not in the list and get no row.
TEST_F(Placement, RowsAscendOnceEachWhateverTheOrderGiven) {
    m_picture.init({3, 0, 3}, {});
    EXPECT_EQ(joined(m_picture), picture({
                                     "··········",
                                     "q_0:··|0>─",
                                     "··········",
                                     "q_3:··|0>─",
                                     "··········",
                                     "·c·:···/·═",
                                     "··········",
                                 }) + "\n");
}

// q_12: has five characters and gets one blank. q_1234: already has seven, so it is not cut or
// padded, and its wire starts at 11 columns instead of 10.
TEST_F(Placement, RowLabelsArePaddedToSixCharacters) {
    m_picture.init({12, 1234}, {});
    EXPECT_EQ(m_picture.quantum_wires().at(12).back()->getMidLine(), "q_12: |0>─");
    EXPECT_EQ(m_picture.quantum_wires().at(12).back()->getWireLength(), 10);
    EXPECT_EQ(m_picture.quantum_wires().at(1234).back()->getMidLine(), "q_1234:|0>─");
    EXPECT_EQ(m_picture.quantum_wires().at(1234).back()->getWireLength(), 11);
}

TEST_F(Placement, ControlsAboveAndBelowMeetTheBoxAtItsCentre) {
    m_picture.init({0, 1, 2, 3}, {});
    // H goes on qubit 1 with controls 0 and 3. The control above opens the top of the box and the
    // one below opens the bottom, both at index 1 of its three columns. Row 2 takes no part, so
    // the line only crosses it.
    m_picture.append_single_gate("H", {1}, {0, 3});
    EXPECT_EQ(joined(m_picture), picture({
                                     "·············",
                                     "q_0:··|0>──*─",
                                     "··········┌┴┐",
                                     "q_1:··|0>─┤H├",
                                     "··········└┬┘",
                                     "q_2:··|0>──┼",
                                     "···········│·",
                                     "q_3:··|0>──*─",
                                     "·············",
                                     "·c·:···/·═",
                                     "··········",
                                 }) + "\n");
}

TEST_F(Placement, CnotWithTheControlBelowOpensTheBoxDownward) {
    m_picture.init({0, 1, 2}, {});
    // The second argument is the target, qubit 0, and the list after it holds the control, qubit
    // 2. Only the bottom of the box opens, since no control lies above it.
    m_picture.append_ctrl_gate("CNOT", 0, {2}, {});
    EXPECT_EQ(joined(m_picture), picture({
                                     "··········┌────┐",
                                     "q_0:··|0>─┤CNOT├",
                                     "··········└──┬─┘",
                                     "q_1:··|0>────┼",
                                     "·············│·",
                                     "q_2:··|0>────*─",
                                     "···············",
                                     "·c·:···/·═",
                                     "··········",
                                 }) + "\n");
}

// The marks stand where the centre of a box with the text BARRIER would be: that box is 7 + 2 = 9
// columns wide, so 9 / 2 = 4 columns of wire come first. Row 1 lies between the two barrier qubits
// but is not one of them, so it gets a blank and no line.
TEST_F(Placement, BarrierWithAGapLeavesTheGapBlank) {
    m_picture.init({0, 1, 2}, {});
    m_picture.append_single_gate("BARRIER", {0}, {2});
    EXPECT_EQ(joined(m_picture), picture({
                                     "··············!",
                                     "q_0:··|0>─────!",
                                     "···············",
                                     "q_1:··|0>─────·",
                                     "···············",
                                     "q_2:··|0>─────!",
                                     "··············!",
                                     "·c·:···/·═",
                                     "··········",
                                 }) + "\n");
}

TEST_F(Placement, SpanningBoxCoversUntouchedRowsWithBlankLabels) {
    std::vector<std::size_t> rows;
    for (std::size_t q = 0; q < 12; ++q) rows.push_back(q);
    m_picture.init(rows, {});
    // Leaving out one qubit shifts the labels behind it: qubit 6 is at position 5 of this list,
    // and qubit 11 at position 10.
    std::vector<std::size_t> targets = {0, 1, 2, 3, 4, 6, 7, 8, 9, 10, 11};  // 5 untouched
    m_picture.append_oracle_gate("U", targets);
    for (std::size_t q = 0; q < 12; ++q) {
        const std::string label = q == 5 ? " " : std::to_string(q < 5 ? q : q - 1);
        std::string name = "q_" + std::to_string(q) + ":";
        // Pads the name to six characters, as the row heads do, so that q_5: and q_10: start their
        // wires in the same column.
        name += std::string(6 - name.size(), ' ') + "|0>─";
        EXPECT_EQ(m_picture.quantum_wires().at(q).back()->getMidLine(), name + "┤" + label + "    ├") << q;
        // The head is 10 columns and the box for U is 1 + 4 + 2 = 7. Row 11 has the two-digit
        // label 10 and a longer middle line, but its wire length is still counted as 17.
        EXPECT_EQ(m_picture.quantum_wires().at(q).back()->getWireLength(), 17) << q;
    }
    // Twelve rows: the text stands in the top line of the lower middle row.
    EXPECT_EQ(m_picture.quantum_wires().at(6).back()->getTopLine(), std::string(10, ' ') + "│  U  │");
    EXPECT_EQ(m_picture.quantum_wires().at(11).back()->getBotLine(), std::string(10, ' ') + "└─────┘");
}

// Qubit 2 is listed first, so the bottom row gets label 0 and the top row label 1. Row 1 is not
// part of the gate; it carries the name on its wire, since an odd number of rows has a middle one.
TEST_F(Placement, TwoQubitGateOverAGapDrawsThreeRows) {
    m_picture.init({0, 1, 2}, {});
    m_picture.append_double_gate("RXX", {2, 0});
    EXPECT_EQ(joined(m_picture), picture({
                                     "··········┌───────┐",
                                     "q_0:··|0>─┤1······├",
                                     "··········│·······│",
                                     "q_1:··|0>─┤··RXX··├",
                                     "··········│·······│",
                                     "q_2:··|0>─┤0······├",
                                     "··········└───────┘",
                                     "·c·:···/·═",
                                     "··········",
                                 }) + "\n");
}

TEST_F(Placement, OperationOnAQubitWithoutARowDrawsNothing) {
    m_picture.init({0}, {});
    EXPECT_THROW(m_picture.append_single_gate("H", {1}, {}), std::out_of_range);
    // The target has a row but the control does not. All qubits must therefore be checked before
    // the first box is placed, or the target's box would already stand on row 0 when the error
    // comes.
    EXPECT_THROW(m_picture.append_ctrl_gate("CNOT", 0, {1}, {}), std::out_of_range);
    EXPECT_THROW(m_picture.appendMeasure(QMeasure(Qubit(4), CBit(0))), std::out_of_range);
    const std::size_t beyond_rows = std::size_t{1} << 32;  // would wrap onto row 0 as an int
    EXPECT_THROW(m_picture.append_single_gate("H", {beyond_rows}, {}), std::out_of_range);
    EXPECT_THROW(m_picture.init({beyond_rows}, {}), std::out_of_range);
    // After all the failed calls, row 0 still consists of its head alone.
    EXPECT_EQ(m_picture.quantum_wires().at(0).back()->getMidLine(), "q_0:  |0>─");
}

// The column adds one character to each row. On the first row the top line shows the number 0 in
// place of the ':' mark.
TEST_F(Placement, TimeSequenceColumnNumbersTheFirstRow) {
    m_picture.init({0, 1}, {});
    m_picture.append_time_sequence_line();
    const auto& first = *m_picture.quantum_wires().at(0).back();
    const auto& second = *m_picture.quantum_wires().at(1).back();
    EXPECT_EQ(first.getTopLine(), std::string(10, ' ') + "0");
    EXPECT_EQ(first.getMidLine(), "q_0:  |0>─:");
    EXPECT_EQ(first.getBotLine(), std::string(10, ' ') + ":");
    EXPECT_EQ(second.getMidLine(), "q_1:  |0>─:");
    EXPECT_EQ(second.getWireLength(), 11);
}

TEST_F(Placement, QueriesOnQubitLists) {
    std::vector<std::size_t> a = {5, 1, 3, 3};
    std::vector<std::size_t> b = {3, 0};
    // Both copies of 3 are removed, although the second list has only one; std::set_difference
    // would keep one of them. The call also sorts its first argument in place and keeps the
    // duplicates there, as the next check shows.
    EXPECT_EQ(m_picture.get_qvec_difference(a, b), (std::vector<std::size_t>{1, 5}));
    EXPECT_EQ(a, (std::vector<std::size_t>{1, 3, 3, 5}));
    // Each inner list stands for the whole span between its ends: 4 is not listed but lies between
    // 3 and 6. In the next check, 2 falls between the two spans and 7 beyond them.
    EXPECT_TRUE(m_picture.has_overlap({4}, {{0, 1}, {3, 6}}));
    EXPECT_FALSE(m_picture.has_overlap({2, 7}, {{0, 1}, {3, 6}}));
    EXPECT_TRUE(m_picture.is_qubit_in_vec(3, {1, 3}));
    // A negative number is simply not found; it must not be turned into a large unsigned one that
    // could match.
    EXPECT_FALSE(m_picture.is_qubit_in_vec(-1, {1, 3}));
}

using GateKinds = PrintOptionsFixture;

// The five gates all share qubits and so take five layers. Nothing is drawn in them, which leaves
// only the one-column gap of each layer: five blanks after the row head. The gaps run through all
// rows, so qubit 2 has five as well, though some of the gates do not use it.
TEST_F(GateKinds, KindsWithoutAPlacementDrawOnlyLayerColumns) {
    QCircuit circuit;
    circuit << QGate(GateType::P00, {0, 1}, {}) << QGate(GateType::P11, {0, 1}, {})
            << Kelvara3::build_barrier_gate({0, 1}) << Kelvara3::build_barrier_gate({0, 1, 2})
            << QGate(GateType::TOFFOLI, {0, 1, 2}, {});
    const auto lines = qubit_lines(printed(circuit));
    ASSERT_EQ(lines.size(), 3u);
    for (const auto& line : lines) {
        EXPECT_EQ(line.substr(std::string("q_0:  |0>─").size()), "     ") << line;
    }
}

// The plain barrier is replaced by the mark, four columns into the space of its box. The dagger
// changes the text to BARRIER.dag, and the gate is then drawn like any other one-row box.
TEST_F(GateKinds, OneQubitBarrierIsAMarkAtTheCentreOfItsBox) {
    QCircuit circuit;
    circuit << Kelvara3::build_barrier_gate({1});
    EXPECT_EQ(qubit_lines(printed(circuit)), std::vector<std::string>{"q_1:  |0>─────! "});

    QCircuit daggered;
    daggered << Kelvara3::build_barrier_gate({1}).dagger();
    EXPECT_EQ(qubit_lines(printed(daggered)), std::vector<std::string>{"q_1:  |0>─┤BARRIER.dag├ "});
}

TEST_F(GateKinds, SwapKindsLookAlike) {
    auto picture_of = [](GateType kind) {
        QCircuit circuit;
        // H sits on the qubit between the two swapped ones. It has to go into the next layer,
        // because the line of the swap crosses its row.
        circuit << QGate(kind, {0, 2}, {}) << create_gate("H", {1}, {});
        return printed(circuit);
    };
    const std::string swap = picture_of(GateType::SWAP);
    EXPECT_EQ(picture_of(GateType::ISWAP), swap);
    EXPECT_EQ(picture_of(GateType::SQISWAP), swap);
    EXPECT_EQ(qubit_lines(swap),
              (std::vector<std::string>{"q_0:  |0>─X ─── ", "q_1:  |0>─┼ ┤H├ ", "q_2:  |0>─X ─── "}));
}

// The last qubit in the list is the target: TOFFOLI on {0, 2, 1} puts X on row 1 between two dots,
// and CZ on {2, 0} puts its box on row 0 with the dot on row 2. The line of CZ crosses row 1,
// which it does not use.
TEST_F(GateKinds, ControlledGatesDrawDotsOnTheirControls) {
    QCircuit circuit;
    circuit << create_gate("TOFFOLI", {0, 2, 1}, {}) << create_gate("CZ", {2, 0}, {});
    EXPECT_EQ(qubit_lines(printed(circuit)), (std::vector<std::string>{
                                                 "q_0:  |0>──*─ ┤CZ├ ",
                                                 "q_1:  |0>─┤X├ ──┼─ ",
                                                 "q_2:  |0>──*─ ──*─ ",
                                             }));
}

using Layers = PrintOptionsFixture;

// The order of the gates matters. After CNOT on 0 and 2, qubit 1 lies inside the span 0 to 2 and H
// needs a second layer. After H alone the span is just qubit 1, and neither 0 nor 2 falls in it,
// so CNOT joins the first layer.
TEST_F(Layers, CircuitLayersSplitWhenAQubitFallsInAnEarlierSpan) {
    QCircuit wide_first;
    wide_first << create_gate("CNOT", {0, 2}, {}) << create_gate("H", {1}, {});
    EXPECT_EQ(DrawPicture(wide_first, {{"all", 1}}, 0).layers().size(), 2u);

    QCircuit narrow_first;
    narrow_first << create_gate("H", {1}, {}) << create_gate("CNOT", {0, 2}, {});
    EXPECT_EQ(DrawPicture(narrow_first, {{"all", 1}}, 0).layers().size(), 1u);
}

TEST_F(Layers, NestedCircuitsAndProgramsKeptWholeAreNamedBoxes) {
    QCircuit one;
    one << create_gate("H", {0}, {});
    QCircuit two;
    two << create_gate("CNOT", {1, 2}, {});
    QProg inner;
    inner << create_gate("X", {3}, {}) << create_gate("Y", {4}, {});
    QProg prog;
    prog << one << two << inner;

    DrawPicture picture(prog, {}, 0);  // nothing expanded
    // Rows must exist before the layers are drawn, so the test creates one for each qubit that the
    // nested parts use.
    picture.init({0, 1, 2, 3, 4}, {});
    picture.draw_by_layer();
    const std::string text = picture.present("");
    const auto lines = qubit_lines(text);
    ASSERT_EQ(lines.size(), 5u);
    // Only the start of each row is compared, because what follows the box depends on the widths
    // of the other names.
    auto starts_with = [](const std::string& line, const std::string& head) { return line.rfind(head, 0) == 0; };
    EXPECT_PRED2(starts_with, lines[0], "q_0:  |0>─┤" + one.name() + "├");
    // The inside of a spanning box is the name plus four blanks wide. The label 0 uses one of
    // these columns and leaves the name's length plus three. Names are generated, so the expected
    // text is built from name() and not written out.
    EXPECT_PRED2(starts_with, lines[1], "q_1:  |0>─┤0" + std::string(two.name().size() + 3, ' ') + "├");
    EXPECT_PRED2(starts_with, lines[3], "q_3:  |0>─┤0" + std::string(inner.name().size() + 3, ' ') + "├");
    EXPECT_NE(text.find("│  " + two.name() + "  │"), std::string::npos);
    EXPECT_NE(text.find("│  " + inner.name() + "  │"), std::string::npos);
}

// Each handler takes its own kind out of the variant, so an operation of another kind ends in
// std::bad_variant_access before anything is drawn. The row and the text handed to
// append_gate_param must both be unchanged afterwards.
TEST(DrawByLayer, HandlersRefuseOperationsOfAnotherKind) {
    DrawPicture picture(QProg(), {}, 0);
    picture.init({0}, {});
    Kelvara3::DrawByLayer handler(&picture);
    QProgOperation measure = QMeasure(Qubit(0), CBit(0));
    QProgOperation gate = create_gate("H", {0}, {});
    try {
        handler.handle_gate_node(measure);
        ADD_FAILURE() << "nothing thrown";
    } catch (const std::bad_variant_access& e) {
        // The C++ standard leaves the text of what() to the library, so this check fixes one
        // particular wording.
        EXPECT_STREQ(e.what(), "Unexpected index");
    }
    EXPECT_THROW(handler.handle_measure_node(gate), std::bad_variant_access);
    EXPECT_THROW(handler.handle_circuit_node(gate), std::bad_variant_access);
    EXPECT_THROW(handler.handle_prog_node(gate), std::bad_variant_access);
    std::string text = "M";
    EXPECT_THROW(picture.append_gate_param(text, measure), std::bad_variant_access);
    EXPECT_EQ(text, "M");
    EXPECT_EQ(picture.quantum_wires().at(0).back()->getMidLine(), "q_0:  |0>─");
}

// The gate gives its full qubit list, controls first, {0, 1, 2}, and then its controls once more,
// {0, 1}; the measurement adds 5. Duplicates stay in the list, which does no harm to the rows,
// because init() draws each qubit once.
TEST(GetUsedQubits, CollectsQubitsThenControls) {
    std::vector<std::size_t> used;
    Kelvara3::GetUsedQubits collect(used);
    QProgOperation gate = QGate(GateType::X, {2}, {0, 1}, {});
    QProgOperation measure = QMeasure(Qubit(5), CBit(0));
    collect.handle_work(Kelvara3::QProgNodeType::GATE_NODE, gate);
    collect.handle_work(Kelvara3::QProgNodeType::MEASURE_NODE, measure);
    collect.handle_work(Kelvara3::QProgNodeType::KARUS_NODE, measure);  // passed over
    EXPECT_EQ(used, (std::vector<std::size_t>{0, 1, 2, 0, 1, 5}));

    // The handler prints its name before it fails on the wrong kind, so the output has to be
    // captured around the throwing call.
    testing::internal::CaptureStdout();
    EXPECT_THROW(collect.handle_prog_node(gate), std::bad_variant_access);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "handle_prog_node\n");
}

}  // namespace
