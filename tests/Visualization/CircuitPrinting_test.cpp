// Printing circuits and programs: the print options, the rows printed, the
// unique-name numbers printing takes, and what programs show of nested
// programs and Kraus operations.
#include <cmath>
#include <iomanip>
#include <sstream>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "Core/Noise/Karus.h"
#include "Core/QuantumCircuit/NameGenerator.h"
#include "Core/QuantumCircuit/QCircuit.h"
#include "Core/QuantumCircuit/QMeasure.h"
#include "Core/QuantumCircuit/QProg.h"
#include "Core/QuantumCircuit/QuantumGate/CreateGate.h"
#include "PictureText.h"
#include "PrintOptionsFixture.h"
#include "Visualization/CircuitPrinting.h"

namespace {

using Kelvara3::CBit;
using Kelvara3::create_gate;
using Kelvara3::QCircuit;
using Kelvara3::QMeasure;
using Kelvara3::QProg;
using Kelvara3::Qubit;
using picture_text::printed;
using picture_text::qubit_lines;

// Prints small circuits and programs to a string and checks the text, mostly the qubit rows, under
// changed print options. The tests run on PrintOptionsFixture and change the map behind options()
// before they print; PrintOptions and Printing are two names for that one fixture. parameterised()
// supplies the circuit for the checks on parameters and daggers. Tests that count unique names
// call next_number() before and after a print, and since each call takes a number itself, the
// expected differences include one for the probe.
bool contains(const std::string& text, const std::string& piece) { return text.find(piece) != std::string::npos; }

// The number the next unique name of the prefix would carry; takes one.
int next_number(const std::string& prefix) {
    // A unique name is the prefix, one separating character and the number, so the digits start at
    // prefix.size() + 1.
    const std::string name = Kelvara3::NameGenerator::get_unique_name(prefix);
    return std::stoi(name.substr(prefix.size() + 1));
}

// Each gate sits on its own qubit and so has its own row: one parameter, a dagger without
// parameters, and three parameters.
QCircuit parameterised() {
    QCircuit circuit;
    circuit << create_gate("RX", {0}, {M_PI / 2}) << create_gate("S", {1}, {}).dagger()
            << create_gate("U3", {2}, {0.1, 0.2, 0.3});
    return circuit;
}

using PrintOptions = PrintOptionsFixture;

// The first print relies on a precision of 8 decimals, so pi / 2 reads 1.57079633. The option is
// read at print time, so changing it to 3 affects the next print.
TEST_F(PrintOptions, ParametersAndDaggerShowAtTheGivenPrecision) {
    const std::string text = printed(parameterised());
    EXPECT_PRED2(contains, text, "┤RX(1.57079633)├");
    EXPECT_PRED2(contains, text, "┤S.dag├");
    EXPECT_PRED2(contains, text, "┤U3(0.10000000, 0.20000000, 0.30000000)├");

    options()["precision"] = 3;
    EXPECT_PRED2(contains, printed(parameterised()), "┤U3(0.100, 0.200, 0.300)├");
}

// Turning parameters off also drops the dagger mark: S.dag is drawn as plain S.
TEST_F(PrintOptions, ParamShowOffPrintsBareNames) {
    options()["param_show"] = 0;
    EXPECT_EQ(qubit_lines(printed(parameterised())),
              (std::vector<std::string>{"q_0:  |0>─┤RX├ ", "q_1:  |0>─┤S├─ ", "q_2:  |0>─┤U3├ "}));
}

// With 0 decimals, 1.5708 rounds to 2. Printing also puts the missing key back into the map with
// value 0.
TEST_F(PrintOptions, ErasedPrecisionReadsAsZeroAndComesBack) {
    options().erase("precision");
    EXPECT_PRED2(contains, printed(parameterised()), "┤RX(2)├");
    ASSERT_EQ(options().count("precision"), 1u);
    EXPECT_EQ(options().at("precision"), 0);
}

TEST_F(PrintOptions, ErasedParamShowAndLinewidthReadAsZero) {
    options().erase("param_show");
    options().erase("linewidth");
    QCircuit circuit;
    // Without parameters each RZ box takes 4 columns plus 1 for the layer, so the row is 10 + 40 *
    // 5 = 210 columns long. No line ending in the wrap mark '>' shows that a width of 0 means no
    // wrapping.
    for (int i = 0; i < 40; ++i) circuit << create_gate("RZ", {0}, {0.5});
    const std::string text = printed(circuit);
    EXPECT_FALSE(contains(text, "(")) << text;
    // The empty() test comes first because back() on an empty string is undefined.
    for (const auto& line : picture_text::split_lines(text)) EXPECT_FALSE(!line.empty() && line.back() == '>');
    EXPECT_EQ(options().at("param_show"), 0);
    EXPECT_EQ(options().at("linewidth"), 0);
}

// The format error must come before the first character reaches the stream, so a failed print
// leaves no partial picture.
TEST_F(PrintOptions, NegativePrecisionIsAFormatErrorAndPrintsNothing) {
    options()["precision"] = -1;
    std::ostringstream out;
    EXPECT_THROW(out << parameterised(), fmt::format_error);
    EXPECT_EQ(out.str(), "");
}

TEST_F(PrintOptions, LinewidthZeroNeverWraps) {
    options()["linewidth"] = 0;
    QCircuit circuit;
    for (int i = 0; i < 200; ++i) circuit << create_gate("H", {0}, {});
    const auto lines = qubit_lines(printed(circuit));
    ASSERT_EQ(lines.size(), 1u);
    // The row head takes 10 columns, and each H adds a 3-column box and a 1-column layer gap: 810
    // in all.
    EXPECT_EQ(picture_text::columns(lines[0]), 10u + 200u * 4u);
}

// One U4 box with four parameters of 8 decimals is 52 columns wide, so three layers with their
// gaps take 159. A line is not broken inside such a group of three, even when it grows past the
// line width.
TEST_F(PrintOptions, ThreeLayersStayTogetherHoweverLong) {
    QCircuit circuit;
    for (int i = 0; i < 3; ++i) circuit << create_gate("U4", {0}, {1, 2, 3, 4}) << create_gate("U4", {0}, {1, 2, 3, 4});
    const auto lines = qubit_lines(printed(circuit));
    ASSERT_EQ(lines.size(), 2u);  // wrapped once: six layers, the last three kept
    EXPECT_GT(picture_text::columns(lines[1]), 120u);
    EXPECT_EQ(lines[0].back(), '>');
    EXPECT_NE(lines[1].back(), '>');
}

// The picture goes out as one string, so the width pads it once on the left and not line by line.
// setw counts bytes, which is why text.size() is used here and not the number of columns.
TEST_F(PrintOptions, StreamFieldWidthAppliesToTheWholePicture) {
    const std::string text = printed(QCircuit());
    std::ostringstream out;
    out << std::setw(static_cast<int>(text.size()) + 3) << QCircuit();
    EXPECT_EQ(out.str(), "   " + text);
}

using Printing = PrintOptionsFixture;

// Qubits that are not used get no row, neither below the lowest one nor between two used ones: 0
// and 7 stand next to each other. A control counts as used. An empty circuit still shows qubit 0.
TEST_F(Printing, RowsAreTheQubitsTheCircuitUses) {
    QCircuit on_five;
    on_five << create_gate("H", {5}, {});
    EXPECT_EQ(qubit_lines(printed(on_five)), std::vector<std::string>{"q_5:  |0>─┤H├ "});

    QCircuit controlled;
    controlled << create_gate("H", {0}, {});
    controlled.control_in_place({7});
    EXPECT_EQ(qubit_lines(printed(controlled)),
              (std::vector<std::string>{"q_0:  |0>─┤H├ ", "q_7:  |0>──*─ "}));

    QCircuit empty;
    EXPECT_EQ(qubit_lines(printed(empty)), std::vector<std::string>{"q_0:  |0>─"});
}

TEST_F(Printing, NestedCircuitsAreDrawnByTheirGates) {
    QCircuit inner;
    inner << create_gate("H", {0}, {}) << create_gate("T", {0}, {});
    // The dagger reverses the order as well as marking each gate, so T.dag comes before H.dag.
    inner.dagger_in_place();
    QCircuit outer;
    outer << inner;
    EXPECT_EQ(qubit_lines(printed(outer)), std::vector<std::string>{"q_0:  |0>─┤T.dag├ ┤H.dag├ "});
}

TEST_F(Printing, TheSameCircuitPrintsTheSameTextAndTakesItsNames) {
    const QCircuit circuit = parameterised();
    const int circuits_before = next_number("QCircuit");
    const int progs_before = next_number("QProg");
    const std::string first = printed(circuit);
    EXPECT_EQ(next_number("QCircuit") - circuits_before, 2);  // one for the print, one for this probe
    // Two names are taken by the print and one by this probe.
    EXPECT_EQ(next_number("QProg") - progs_before, 3);
    EXPECT_EQ(printed(circuit), first);
}

// Printing a program takes two program names and no circuit name; the remaining 1 in each
// difference is the probe.
TEST_F(Printing, ProgramPrintTakesTwoProgramNames) {
    QProg prog;
    prog << create_gate("H", {0}, {}) << QMeasure(Qubit(0), CBit(0));
    prog.qubits();  // a stale qubit cache takes a name of its own when refreshed
    const int progs_before = next_number("QProg");
    const int circuits_before = next_number("QCircuit");
    printed(prog);
    EXPECT_EQ(next_number("QProg") - progs_before, 3);
    EXPECT_EQ(next_number("QCircuit") - circuits_before, 1);
}

// The measurement sits only in the inner program, so both its box on row 1 and its mark on the
// classical row show that nested programs are opened.
TEST_F(Printing, MeasurementsOfNestedProgramsAreDrawn) {
    QProg inner;
    inner << create_gate("X", {1}, {}) << QMeasure(Qubit(1), CBit(1));
    QProg prog;
    prog << create_gate("H", {0}, {}) << inner;
    const std::string text = printed(prog);
    const auto lines = qubit_lines(text);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_PRED2(contains, lines[1], "┤M├");
    EXPECT_PRED2(contains, text, "╩═");
}

// A program holding only a Kraus operation prints like an empty one. Between two gates the
// operation leaves no gap either: H and X stay one column apart.
TEST_F(Printing, KrausOperationsDrawNothing) {
    QProg with_kraus;
    with_kraus << Kelvara3::Karus({0}, {{1.0, 0.0, 0.0, 1.0}});
    EXPECT_EQ(printed(with_kraus), printed(QProg()));

    QProg mixed;
    mixed << create_gate("H", {0}, {}) << Kelvara3::Karus({0}, {{1.0, 0.0, 0.0, 1.0}}) << create_gate("X", {0}, {});
    EXPECT_EQ(qubit_lines(printed(mixed)), std::vector<std::string>{"q_0:  |0>─┤H├ ┤X├ "});
}

}  // namespace
