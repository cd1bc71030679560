// The VimraIR statement parser: statements mapped to the builder nodes they
// produce or the exception they end in, the dialect's messages on their
// streams with positions, the error-line format, pragma tokens skipped like
// comments, the nesting bound, and the generic statement grammar.
#include "HostileInputSupport.h"
#include "VimraIRReading.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace CompilerParser;
using CompilerVimraIR::IRQProgNodeCollector;
using hostile_input::repeated;
using vimrair_reading::outcome;

// One row of a table test: outcome() turns text into a single string, so a successful parse and a
// refusal are compared in the same way.
struct Case {
    const char* text;
    std::string expected;  // nodes, or "<exception class>: <message>"
};

// The two halves stand around the description of the offending token, so an identifier appears as
// "Identifier (foo)" and a keyword by its kind's text alone.
const std::string kInvalid = "CompilerError: Error:\n\t<Expected> VimraIR Statement\n\t<Problem> The string is invalid "
                             "vimrair string.It's ";
const std::string kInvalidEnd = "\n\t<Result> Exit.\n";
// Follows the literal in the message. The bounds are those of a signed 64-bit integer; the index
// refusals further down have bounds of their own, taken from QINIT and CREG.
const std::string kRange =
    " is out of range: expressions take integers from -9223372036854775808 to 9223372036854775807.";

// Nodes read as gate, qubits, then parameters in parentheses; a trailing c0,1 lists controls, M
// 1->0 is a measurement from qubit to classical bit, and braces hold a block.
TEST(VimraIRParser, StatementsBuildTheirNodes) {
    // An operand list expands item by item: q[0],q,q[2] over three qubits gives 0, then 0, 1, 2,
    // then 2. Without a QINIT a bare q covers no qubit and yields no node. CR and CP end in the
    // same node, and TOFFOLI becomes an X with two controls. Both QIF branches and a QWHILE body
    // are collected once whatever the condition says, since parsing gathers nodes and runs
    // nothing. A DAGGER block lists its gates in reverse: H, S becomes S, H.
    const std::vector<Case> cases = {
        {"QINIT 3 H q", "H 0; H 1; H 2"},
        {"H q", ""},
        {"QINIT 3 H q[0],q,q[2]", "H 0; H 0; H 1; H 2; H 2"},
        {"QINIT 2 H q[0] X q[1]", "H 0; X 1"},
        {"QINIT 2\nH\n q\n[\n1\n]\n", "H 1"},
        {"QINIT 2 RX q,(0.5)", "RX 0 (0.5); RX 1 (0.5)"},
        {"QINIT 2 RX q[1],(0.5)", "RX 1 (0.5)"},
        {"QINIT 1 RPHI q[0],(0.1,0.2) RPhi q[0],(0.1,0.2)", "RPHI 0 (0.1,0.2); RPHI 0 (0.1,0.2)"},
        {"QINIT 1 U2 q[0],(1,2) U3 q[0],(1,2,3) U4 q[0],(1,2,3,4)", "U2 0 (1,2); U3 0 (1,2,3); U4 0 (1,2,3,4)"},
        {"QINIT 2 P q[0],(1) RY q[1],(2) RZ q[0],(3) U1 q[1],(4)", "P 0 (1); RY 1 (2); RZ 0 (3); U1 1 (4)"},
        {"QINIT 2 T q[0] S q[1] Y q[0] Z q[1] X1 q[0] Y1 q[1] Z1 q[0] I q[1]",
         "T 0; S 1; Y 0; Z 1; X1 0; Y1 1; Z1 0; I 1"},
        {"QINIT 2 CNOT q[1],q[0] CZ q[0],q[1] SWAP q[0],q[1] ISWAP q[1],q[0]",
         "CNOT 1,0; CZ 0,1; SWAP 0,1; ISWAP 1,0"},
        {"QINIT 2 CR q[0],q[1],(0.5) CP q[1],q[0],(1) RZZ q[0],q[1],(2)", "CP 0,1 (0.5); CP 1,0 (1); RZZ 0,1 (2)"},
        {"QINIT 2 RXX q[0],q[1],(1) RYY q[0],q[1],(2) RZX q[0],q[1],(3) CU q[0],q[1],(1,2,3,4)",
         "RXX 0,1 (1); RYY 0,1 (2); RZX 0,1 (3); CU 0,1 (1,2,3,4)"},
        {"QINIT 3 TOFFOLI q[0],q[1],q[2]", "X 2 c0,1"},
        {"QINIT 3 BARRIER q", "BARRIER 0,1,2"},
        {"QINIT 3 BARRIER q[0],q[2]", "BARRIER 0,2"},
        {"QINIT 3 BARRIER q,q[1]", "BARRIER 1"},
        {"QINIT 2 CREG 2 MEASURE q,c", "M 0->0; M 1->1"},
        {"QINIT 2 CREG 2 MEASURE q[1],c[0]", "M 1->0"},
        {"QINIT 1 DAGGER H q[0] S q[0] ENDDAGGER", "{S 0; H 0} dag"},
        {"QINIT 1 DAGGER { H q[0] S q[0] }", "{S 0; H 0} dag"},
        {"QINIT 3 CONTROL q[0],1 X q[2] ENDCONTROL", "{X 2} c0,1"},
        {"QINIT 3 CONTROL 2 { DAGGER { H q[0] } }", "{{H 0} dag} c2"},
        {"QINIT 1 QIF 1 H q[0] ELSE X q[0] ENDQIF", "H 0; X 0"},
        {"QINIT 1 QIF 0 { H q[0] } ELSE { X q[0] } Y q[0]", "H 0; X 0; Y 0"},
        {"QINIT 1 QIF 0 { H q[0] } Y q[0]", "H 0; Y 0"},
        {"QINIT 1 QWHILE 0 H q[0] ENDQWHILE", "H 0"},
        {"QINIT 1 QWHILE 1 { H q[0] }", "H 0"},
        // A keyword-form QIF or QWHILE ends at another block's closing token.
        {"QINIT 1 DAGGER QIF 1 H q[0] ENDDAGGER", "{H 0} dag"},
        {"QINIT 1 DAGGER QWHILE 1 H q[0] ENDDAGGER", "{H 0} dag"},
        {"CREG 1 c[0] = 2.5", ""},
        {"QINIT 2 include \"lib.inc\"; H q[1]", "H 1"},
        {"", ""},
        {"// a comment\n/* and a block\n comment */  \t\r\n", ""},
        // A line comment is a comment, whatever it says.
        {"QINIT 1 // hi 5\nH q[0] // go 2 steps\n// o 1 2", "H 0"},
        // Later totals replace earlier ones.
        {"QINIT 1 H q QINIT 2 H q", "H 0; H 0; H 1"},
    };
    for (const auto& c : cases) EXPECT_EQ(outcome(c.text), c.expected) << c.text;
}

// Reads the parameters from the nodes instead of from printed text, so they can be compared as
// doubles.
TEST(VimraIRParser, ParametersAreExpressions) {
    testing::internal::CaptureStderr();
    std::istringstream input("QINIT 2 RX q[0],(pi/2) RY q[1],(-pi) RZ q[0],(2^-1 * 3) P q[0],(0x10)");
    IRQProgNodeCollector parser(&input, std::make_shared<DebugCallTree>(), true);
    parser.parseProgram();
    testing::internal::GetCapturedStderr();
    const auto& nodes = parser.get_nodes();
    ASSERT_EQ(nodes.size(), 4u);
    const double pi = std::acos(-1.0);
    // std::get throws if the node is not a gate, which fails the test rather than reading the
    // wrong alternative.
    EXPECT_DOUBLE_EQ(std::get<Kelvara3::QGate>(nodes[0]).parameters().at(0), pi / 2);
    EXPECT_DOUBLE_EQ(std::get<Kelvara3::QGate>(nodes[1]).parameters().at(0), -pi);
    // The power binds tighter than the product and takes a signed exponent: 2^-1 is 0.5, times 3
    // is 1.5. Multiplying first would give 2^-3, or 0.125.
    EXPECT_DOUBLE_EQ(std::get<Kelvara3::QGate>(nodes[2]).parameters().at(0), 1.5);
    EXPECT_DOUBLE_EQ(std::get<Kelvara3::QGate>(nodes[3]).parameters().at(0), 16.0);
}

// Several sources of failure meet here: the framework's token checks, the dialect's own messages,
// and exceptions from deeper layers such as the builder, which keep their class and so show
// another prefix.
TEST(VimraIRParser, BadStatementsEndInExceptions) {
    // The numbers in "Expected(int) '64', got(int) '58'" are token kinds, here the comma and the
    // opening parenthesis. Unknown bytes are shown as signed characters: 0xC3 is 195, minus 256
    // gives -61. An unclosed block fails differently by form: the brace form and CONTROL name the
    // expected token, while keyword-form DAGGER, QIF and QWHILE give the dialect's message. A QIF
    // that has reached ELSE is back to naming its ENDQIF.
    const std::vector<Case> cases = {
        {"QINIT 1 H q[0] ;", kInvalid + ";" + kInvalidEnd},
        {"ELSE", kInvalid + "ELSE" + kInvalidEnd},
        {"QINIT 1 NOT q[0]", kInvalid + "NOT" + kInvalidEnd},
        {"foo", kInvalid + "Identifier (foo)" + kInvalidEnd},
        {"3", kInvalid + "Integer_Literal (3)" + kInvalidEnd},
        {"QGATE", kInvalid + "QGATE" + kInvalidEnd},
        // A byte the scanner does not know ends the read, named: in hex
        // outside ASCII (a stray byte of UTF-8 or of another encoding) and
        // for control characters, else as itself.
        {"QINIT 1 \xFF H q[0]", "CompilerError: Unknown character '-1' (byte 0xFF)"},
        {"QINIT 1 H q[0] \xC3\xA9", "CompilerError: Unknown character '-61' (byte 0xC3)"},
        {"QINIT 1 $ H q[0]", "CompilerError: Unknown character '36' ($)"},
        {"QINIT 1 \x01 H q[0]", "CompilerError: Unknown character '1' (byte 0x01)"},
        {"include \"lib.inc\" QINIT 2", kInvalid + "Integer_Literal (2)" + kInvalidEnd},
        {"ENDCONTROL", "CompilerError: Error: Now, don't supprot:ENDCONTROL Exit.\n"},
        {"QINIT 1 H q[0] ENDDAGGER", "CompilerError: Error: Now, don't supprot:ENDDAGGER Exit.\n"},
        {"QINIT 1 QIF 1 H q[0] }", "CompilerError: Error: Now, don't supprot:} Exit.\n"},
        {"QINIT 2 RX q[1] (0.5)", "CompilerError: Expected ',', got '('.\nExpected(int) '64', got(int) '58'."},
        {"QINIT 2 CNOT q,q[1]", "CompilerError: Expected '[', got ','.\nExpected(int) '54', got(int) '64'."},
        {"QINIT 2 CREG 2 MEASURE q[0],c", "CompilerError: Expected '[', got 'EOF'.\nExpected(int) '54', got(int) '62'."},
        {"QINIT 3 CONTROL q[0] X q[2]",
         "CompilerError: Expected 'ENDCONTROL', got 'EOF'.\nExpected(int) '174', got(int) '62'."},
        {"QINIT 1 DAGGER { H q[0]", "CompilerError: Expected '}', got 'EOF'.\nExpected(int) '57', got(int) '62'."},
        {"QINIT 1 QIF 1 H q[0] ELSE X q[0]",
         "CompilerError: Expected 'ENDQIF', got 'EOF'.\nExpected(int) '177', got(int) '62'."},
        {"QINIT 1 RX q[0],(PI/2)", "CompilerError: Expected expression, got PI."},
        {"QINIT 1.5", "CompilerError: Expected 'Integer_Literal', got 'FloatLiteral'.\nExpected(int) '116', got(int) '117'."},
        // The dialect's own failures: the texts it writes, thrown.
        {"QINIT 2 CNOT q[1],q[1]",
         "CompilerError: qbit idxs of double gate should be different. Here, there are same.Exit.\n"},
        {"QINIT 3 TOFFOLI q[0],q[1],q[0]",
         "CompilerError: qbit idxs of triple gate should be different. Here, there are same.Exit.\n"},
        {"QINIT 2 CREG 1 MEASURE q,c",
         "CompilerError: Error: For \"MEASURE q c\", qbits' total num should be same as cbits'. Here, they are "
         "different. Exit.\n"},
        {"QINIT 1 DAGGER H q[0]", "CompilerError: Error: IRQProgNodeCollector::parse_dagger_statement. Exit.\n"},
        {"QINIT 1 CONTROL 0 DAGGER H q[0] ENDCONTROL",
         "CompilerError: Error: IRQProgNodeCollector::parse_dagger_statement. Exit.\n"},
        {"QINIT 1 QIF 1 H q[0]", "CompilerError: Error: IRQProgNodeCollector::parse_qif_statement. Exit.\n"},
        {"QINIT 1 QWHILE 1 H q[0]", "CompilerError: Error: IRQProgNodeCollector::parse_qwhile_statement. Exit.\n"},
        // Totals that would wrap or exceed the registers.
        {"QINIT -1", "CompilerError: QINIT needs a total from 0 to 2147483647, got -1."},
        {"QINIT 0x-5", "CompilerError: Negative numbers are only allowed in base 10 (0x-5)"},
        {"CREG -3", "CompilerError: CREG needs a total from 0 to 2147483647, got -3."},
        {"QINIT 2147483648", "CompilerError: QINIT needs a total from 0 to 2147483647, got 2147483648."},
        // Shown as written, not as the number the literal wrapped to.
        {"CREG 18446744073709551615", "CompilerError: CREG needs a total from 0 to 2147483647, got 18446744073709551615."},
        {"QINIT 99999999999999999999", "CompilerError: QINIT needs a total from 0 to 2147483647, got 99999999999999999999."},
        {"QINIT 18446744073709551617", "CompilerError: QINIT needs a total from 0 to 2147483647, got 18446744073709551617."},
        // The builder's and the evaluator's failures pass through.
        {"QINIT 1 ECHO q[0]", "BuildQProgError: BuildQProg | QProgNodeCollector | add_qgate |ECHO is not supported by "
                              "QGate. exit.\n"},
        {"QINIT 2 SQISWAP q[0],q[1]", "BuildQProgError: BuildQProg | QProgNodeCollector | add_qgate |SQISWAP is not "
                                      "supported by QGate. exit.\n"},
        {"QINIT 2 ISWAPTHETA q[0],q[1],(1)", "BuildQProgError: BuildQProg | QProgNodeCollector | add_qgate "
                                             "|ISWAPTHETA is not supported by QGate. exit.\n"},
        {"QINIT 1 RESET q[0] H q[0]",
         "BuildQProgError: Compiler | BuildQProg | QProgNodeCollector | add_reset_literal | Warrnig: The Reset "
         "operation will be ok in future.Now, it doesn't work.Exit.\n"},
        {"QINIT 1 CREG 1 DAGGER MEASURE q[0],c[0] ENDDAGGER",
         "BuildQProgError: Error: \n\t<Code Pos> QProgNodeCollector\n\t<Note>Now shouldn't add QMeasure to "
         "QCircuit.\n"},
        {"QINIT 2 CONTROL q[1] X q[1] ENDCONTROL", "runtime_error: You have set an illegal control qubit 1."},
        {"QINIT 1 RX q[0],(1/0)",
         "CompilerError: Division by zero: For a/b, b shouldn't be zero. Here, b is zero."},
        // A condition without a truth value is refused like every other statement.
        {"QINIT 1 QIF 1 < 2 H q[0] ENDQIF",
         "CompilerError: Statement | The expression is not valid or not be supported. Exit. \n"},
        {"QINIT 1 QIF 1+1 H q[0] ENDQIF",
         "CompilerError: Statement | The expression is not valid or not be supported. Exit. \n"},
        {"QINIT 1 QWHILE 1/0 { H q[0] }",
         "CompilerError: Statement | The expression is not valid or not be supported. Exit. \n"},
        {"QINIT 1 H q[x]", "CompilerError: Unknown identifier 'x': only pi has a value."},
    };
    // Compares the whole text, so the newline that ends the dialect's messages, and its absence
    // from the framework's syntax errors, are both pinned.
    for (const auto& c : cases) EXPECT_EQ(outcome(c.text), c.expected) << c.text;
}

// Every qubit and classical-bit index is checked against the totals declared
// before it, and every parameter must be finite, before anything is built.
TEST(VimraIRParser, IndicesOutOfRangeAndParametersNotFiniteAreRefused) {
    // Tail shared by the rows that declare one qubit; the message names the declared total and the
    // resulting range, 0 to total - 1. Rows with another total spell it out.
    const std::string q1 = " is out of range: QINIT 1 declares indices 0 to 0.";
    const std::string c1 = " is out of range: CREG 1 declares indices 0 to 0.";
    // Three checks can refuse a number as an index: an integer literal must fit a signed 64-bit
    // integer, the value must be whole, and it must lie inside the declared register. Printing
    // differs too: a literal that fits 64 unsigned bits is shown in decimal, even if written in
    // hex, and a wider one as spelled. Non-integers are printed with enough digits to show why,
    // since 1.0000001 at six digits would read 1.
    const std::vector<Case> cases = {
        {"QINIT 1 H q[1]", "CompilerError: Qubit index 1" + q1},
        // Negative indices are refused, not wrapped (-1 would be the every-qubit marker).
        {"QINIT 1 H q[-1]", "CompilerError: Qubit index -1" + q1},
        {"QINIT 1 H q[0 - 1]", "CompilerError: Qubit index -1" + q1},
        {"QINIT 1 RX q[-1],(0.5)", "CompilerError: Qubit index -1" + q1},
        {"QINIT 1 H q[18446744073709551615]", "CompilerError: Qubit index 18446744073709551615" + q1},
        // Too large for 64 bits: wraps to 0, but is no qubit 0.
        {"QINIT 1 H q[18446744073709551616]", "CompilerError: Qubit index 18446744073709551616" + q1},
        {"QINIT 1 H q[1e30]", "CompilerError: Qubit index 1e+30" + q1},
        {"QINIT 1 H q[2^64]",
         "CompilerError: Qubit index is out of range: 2 ^ 64 does not fit in 64 bits; QINIT 1 declares indices 0 to 0."},
        {"QINIT 1 H q[2.0^64]", "CompilerError: Qubit index 1.84467e+19" + q1},
        {"QINIT 2 CNOT q[0],q[2]", "CompilerError: Qubit index 2 is out of range: QINIT 2 declares indices 0 to 1."},
        {"QINIT 3 TOFFOLI q[0],q[-2],q[1]",
         "CompilerError: Qubit index -2 is out of range: QINIT 3 declares indices 0 to 2."},
        {"QINIT 1 CONTROL q[-8] H q[0] ENDCONTROL", "CompilerError: Qubit index -8" + q1},
        {"QINIT 1 CONTROL 5 H q[0] ENDCONTROL", "CompilerError: Qubit index 5" + q1},
        {"QINIT 1 CONTROL q[0],-1 H q[0] ENDCONTROL", "CompilerError: Qubit index -1" + q1},
        {"QINIT 1 CREG 1 MEASURE q[2147483648],c[0]", "CompilerError: Qubit index 2147483648" + q1},
        {"QINIT 1 CREG 1 MEASURE q[0],c[1]", "CompilerError: Classical bit index 1" + c1},
        {"QINIT 1 CREG 1 MEASURE q[0],c[-1]", "CompilerError: Classical bit index -1" + c1},
        {"QINIT 1 MEASURE q[0],c[0]",
         "CompilerError: Classical bit index 0 is out of range: no classical bit is declared (CREG)."},
        {"H q[0]", "CompilerError: Qubit index 0 is out of range: no qubit is declared (QINIT)."},
        {"QINIT 1 RESET q[3]", "CompilerError: Qubit index 3" + q1},
        {"QINIT 1 RESET q[0],q[-1]", "CompilerError: Qubit index -1" + q1},
        {"QINIT 1 BARRIER q[1]", "CompilerError: Qubit index 1" + q1},
        {"QINIT 1 BARRIER q[0],q[-1]", "CompilerError: Qubit index -1" + q1},
        {"QINIT 1 QIF 1 H q[4] ENDQIF", "CompilerError: Qubit index 4" + q1},
        {"QINIT 1 QWHILE 1 { X q[-3] }", "CompilerError: Qubit index -3" + q1},
        // A later QINIT counts from where it stands.
        {"QINIT 1 H q[0] QINIT 2 H q[1]", "H 0; H 1"},
        {"QINIT 2 H q[1] QINIT 1 H q[1]", "CompilerError: Qubit index 1" + q1},
        {"QINIT 1 RX q[0],(1e308*10)", "CompilerError: Parameter 1 of RX is not a finite number: inf."},
        {"QINIT 1 RX q[0],(-1e308*10)", "CompilerError: Parameter 1 of RX is not a finite number: -inf."},
        {"QINIT 1 RX q[0],(1e308*10 - 1e308*10)", "CompilerError: Parameter 1 of RX is not a finite number: nan."},
        {"QINIT 1 U3 q[0],(1,2,1e308*1e308)", "CompilerError: Parameter 3 of U3 is not a finite number: inf."},
        {"QINIT 2 CR q[0],q[1],(1e308 + 1e308)", "CompilerError: Parameter 1 of CR is not a finite number: inf."},
        {"QINIT 1 RPHI q[0],(0.1,1e308*10)", "CompilerError: Parameter 2 of RPhi is not a finite number: inf."},
        // An index must be an integer: 1.5 is not read as 1, nor -0.5 or NaN as 0.
        {"QINIT 2 H q[1.5]", "CompilerError: Qubit index 1.5 is not an integer."},
        {"QINIT 2 H q[-0.5]", "CompilerError: Qubit index -0.5 is not an integer."},
        {"QINIT 2 H q[3/2.0]", "CompilerError: Qubit index 1.5 is not an integer."},
        {"QINIT 4 H q[2^0.5]", "CompilerError: Qubit index 1.4142135623730951 is not an integer."},
        {"QINIT 4 H q[1.0000001]", "CompilerError: Qubit index 1.0000001 is not an integer."},
        {"QINIT 1 H q[1e308*10 - 1e308*10]", "CompilerError: Qubit index nan is not an integer."},
        {"QINIT 1 H q[1e308*10]", "CompilerError: Qubit index inf is not an integer."},
        {"QINIT 1 CREG 2 MEASURE q[0],c[0.5]", "CompilerError: Classical bit index 0.5 is not an integer."},
        {"QINIT 2 CONTROL 0.5 H q[1] ENDCONTROL", "CompilerError: Qubit index 0.5 is not an integer."},
        {"QINIT 2 BARRIER q[0],q[1.5]", "CompilerError: Qubit index 1.5 is not an integer."},
        {"QINIT 2 H q[1.0] X q[4/2 - 1]", "H 1; X 1"},
        // A lone index literal beyond the expressions' range is out of range
        // as written; inside a larger expression it is refused as a literal.
        {"QINIT 1 H q[9223372036854775808]", "CompilerError: Qubit index 9223372036854775808" + q1},
        {"QINIT 1 CONTROL 0x8000000000000000 H q[0] ENDCONTROL",
         "CompilerError: Qubit index 9223372036854775808" + q1},
        {"QINIT 1 H q[18446744073709551616 - 1]", "CompilerError: Integer literal 18446744073709551616" + kRange},
        // Integer literals in parameters and conditions must fit too: 2^64 + 1
        // would be read as 1, 2^63 as -2^63, and 72 bits of ones as -1.
        {"QINIT 1 RX q[0],(18446744073709551617)", "CompilerError: Integer literal 18446744073709551617" + kRange},
        {"QINIT 1 RX q[0],(9223372036854775808)", "CompilerError: Integer literal 9223372036854775808" + kRange},
        {"QINIT 1 RX q[0],(0xFFFFFFFFFFFFFFFFFF)", "CompilerError: Integer literal 0xFFFFFFFFFFFFFFFFFF" + kRange},
        {"QINIT 1 RX q[0],(0xFFFFFFFFFFFFFFFF)", "CompilerError: Integer literal 18446744073709551615" + kRange},
        {"QINIT 1 RX q[0],(2 * -9223372036854775809)", "CompilerError: Integer literal -9223372036854775809" + kRange},
        {"QINIT 1 U3 q[0],(1, 2, 3 + 99999999999999999999)",
         "CompilerError: Integer literal 99999999999999999999" + kRange},
        {"QINIT 1 QIF 18446744073709551616 H q[0] ENDQIF",
         "CompilerError: Integer literal 18446744073709551616" + kRange},
        {"CREG 1 c[0] = 0b11111111111111111111111111111111111111111111111111111111111111111",
         "CompilerError: Integer literal 0b11111111111111111111111111111111111111111111111111111111111111111" + kRange},
        {"QINIT 1 RX q[0],(9223372036854775807 - 9223372036854775807) RY q[0],(-9223372036854775808 * 0)",
         "RX 0 (0); RY 0 (-0)"},
        // A statement over the whole register expands only over a register a
        // state vector could hold: refused at once, however large the total.
        {"QINIT 2147483647 H q", "CompilerError: H q needs a register of at most 64 qubits, got QINIT 2147483647."},
        {"QINIT 65 H q[64],q", "CompilerError: H q needs a register of at most 64 qubits, got QINIT 65."},
        {"QINIT 65 RX q,(0.5)", "CompilerError: RX q needs a register of at most 64 qubits, got QINIT 65."},
        {"QINIT 65 U4 q,(1,2,3,4)", "CompilerError: U4 q needs a register of at most 64 qubits, got QINIT 65."},
        {"QINIT 2147483647 BARRIER q",
         "CompilerError: BARRIER q needs a register of at most 64 qubits, got QINIT 2147483647."},
        {"QINIT 2147483647 CREG 2147483647 MEASURE q,c",
         "CompilerError: MEASURE q,c needs a register of at most 64 qubits, got QINIT 2147483647."},
        {"QINIT 2147483647 CREG 2147483647 H q[2147483646] MEASURE q[2147483646],c[0]", "H 2147483646; M 2147483646->0"},
        // No qubit declared: "BARRIER q" is no barrier, like "H q" is no gate.
        {"QINIT 0 BARRIER q", ""},
        {"QINIT 2 BARRIER q", "BARRIER 0,1"},
    };
    // The rows reach inf, -inf and nan by arithmetic: 1e308*10 overflows a double to infinity, and
    // the difference of two infinities is NaN. The -0 that comes from -9223372036854775808 * 0
    // shows that the product is computed in floating point, as an integer has no negative zero;
    // the literal itself is the smallest one allowed.
    for (const auto& c : cases) EXPECT_EQ(outcome(c.text), c.expected) << c.text;
}

// The bound on whole-register statements is inclusive: 64 qubits still
// expand, one operation each (one barrier over all of them).
TEST(VimraIRParser, WholeRegisterStatementsExpandOverSixtyFourQubits) {
    // Three whole-register statements at the limit: 64 gates, one barrier and 64 measurements.
    const std::string nodes = outcome("QINIT 64 CREG 64 H q BARRIER q MEASURE q,c");
    // Fourteen characters cover three gates with their separators; comparing the start, the seam
    // around the barrier and the end avoids spelling out all 129 nodes.
    EXPECT_EQ(nodes.substr(0, 14), "H 0; H 1; H 2;");
    EXPECT_NE(nodes.find("H 63; BARRIER 0,1,"), std::string::npos);
    EXPECT_EQ(nodes.substr(nodes.size() - 18), "M 62->62; M 63->63");
    // Neighbouring nodes are joined by one semicolon, so 129 nodes leave 128; a statement that
    // expanded twice or stopped short would change the count.
    EXPECT_EQ(std::count(nodes.begin(), nodes.end(), ';'), 64 + 1 + 64 - 1);
}

// The refusals above are positioned at the index, the parameter or the
// condition, in the house "Error at line" format.
TEST(VimraIRParser, IndexAndParameterRefusalsArePositioned) {
    struct Positioned {
        const char* text;
        std::uint64_t line;
        std::uint64_t column;
        const char* report;
    };
    // Columns count from 1 and point at the value, not at the bracket or the spaces before it: in
    // "H q[-1]" the minus is the fifth character, and in "H q[ 0.5]" the 0 is the sixth. The
    // overlong literal is reported where it stands inside its expression, at column 14, not where
    // the parameter starts at column 10. The condition (1/0) counts from its parenthesis.
    const std::vector<Positioned> cases = {
        {"QINIT 1\nH q[-1]", 2, 5,
         "Error at line 2, column 5: Qubit index -1 is out of range: QINIT 1 declares indices 0 to 0.\n"},
        {"QINIT 1 CREG 1\n  MEASURE q[0],c[ 7 ]", 2, 19,
         "Error at line 2, column 19: Classical bit index 7 is out of range: CREG 1 declares indices 0 to 0.\n"},
        {"QINIT 1\nRX q[0],\n(1e308*10)", 3, 2,
         "Error at line 3, column 2: Parameter 1 of RX is not a finite number: inf.\n"},
        {"QINIT 2\nH q[ 0.5]", 2, 6, "Error at line 2, column 6: Qubit index 0.5 is not an integer.\n"},
        {"QINIT 1\nRX q[0],(2 * 9223372036854775808)", 2, 14,
         "Error at line 2, column 14: Integer literal 9223372036854775808 is out of range: expressions take "
         "integers from -9223372036854775808 to 9223372036854775807.\n"},
        {"QINIT 65\n  H q", 2, 5, "Error at line 2, column 5: H q needs a register of at most 64 qubits, got QINIT 65.\n"},
        // At the start of a condition that has no truth value: the
        // evaluator's text, which ends its own line, written once.
        {"QINIT 1\nQIF 1+1 H q[0] ENDQIF", 2, 5,
         "Error at line 2, column 5: Statement | The expression is not valid or not be supported. Exit. \n"},
        {"QINIT 1\n  QWHILE (1/0) { H q[0] }", 2, 10,
         "Error at line 2, column 10: Statement | The expression is not valid or not be supported. Exit. \n"},
    };
    for (const auto& c : cases) {
        testing::internal::CaptureStderr();
        // Stays null if nothing is thrown, which the ASSERT below turns into a failure.
        std::shared_ptr<DebugInfo> where;
        try {
            // parsed_nodes lets the exception out, where outcome would have turned it into text
            // and lost the position.
            vimrair_reading::parsed_nodes(c.text);
        } catch (const CompilerError& e) {
            where = e.debugInfo();
        }
        // Ends the capture before the ASSERT, because a failing ASSERT returns from the test and
        // would leave the stream redirected for the tests that follow.
        const std::string err = testing::internal::GetCapturedStderr();
        ASSERT_TRUE(where) << c.text;
        EXPECT_EQ(where->line, c.line) << c.text;
        EXPECT_EQ(where->column, c.column) << c.text;
        // Equality over the whole stream also shows that the report was written once and that a
        // message with its own newline got no second one.
        EXPECT_EQ(err, c.report) << c.text;
    }
}

// The dialect writes each of its messages once, on the error stream (never
// on the host program's standard output), and the thrown error carries the
// position of the token where it was found.
TEST(VimraIRParser, DialectMessagesAreWrittenOnceAndPositioned) {
    struct Positioned {
        const char* text;
        std::uint64_t line;
        std::uint64_t column;
    };
    const std::vector<Positioned> cases = {
        {"QINIT 2\n  CNOT q[1],q[1]", 2, 3},
        {"QINIT 3\nTOFFOLI q[0],\nq[1],q[1]", 2, 1},
        {"QINIT 2 CREG 1\n MEASURE q,c", 2, 2},
        {"QINIT 1\nDAGGER H q[0]\n", 3, 1},
        {"QINIT 1\nQIF 1 H q[0]", 2, 13},
        {"QINIT 1 H q[0]\n  ;", 2, 3},
        {"QINIT 1\n\n ENDQWHILE", 3, 2},
    };
    for (const auto& c : cases) {
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        std::string message;
        std::shared_ptr<DebugInfo> where;
        try {
            vimrair_reading::parsed_nodes(c.text);
        } catch (const CompilerError& e) {
            // Copied, because the text belongs to the exception object, which is gone after the
            // handler.
            message = e.what();
            where = e.debugInfo();
        }
        const std::string out = testing::internal::GetCapturedStdout();
        const std::string err = testing::internal::GetCapturedStderr();
        ASSERT_TRUE(where) << c.text;
        // The dialect's text reaches the stream as it is, with no "Error at line" in front; the
        // position travels in debugInfo alone.
        EXPECT_EQ(err, message) << c.text;
        EXPECT_EQ(out, "") << c.text;
        EXPECT_EQ(where->line, c.line) << c.text;
        EXPECT_EQ(where->column, c.column) << c.text;
        // The text comes from a stream without a file name, so positions carry this label instead.
        EXPECT_EQ(where->file, "<input>");
    }
}

TEST(VimraIRParser, SyntaxErrorsAreReportedAtTheTokenInTheFrameworkFormat) {
    testing::internal::CaptureStderr();
    try {
        vimrair_reading::parsed_nodes("QINIT 2\nH q[0]\nCNOT q[0] q[1]\n");
        // A parse that succeeds would skip the checks in the handler, so it has to be failed here.
        ADD_FAILURE() << "no exception";
    } catch (const CompilerError& e) {
        // The missing comma is noticed on the token that stands in its place: kind 131 is the
        // register keyword q. The message itself holds no position.
        EXPECT_EQ(e.message(), "Expected ',', got 'q'.\nExpected(int) '64', got(int) '131'.");
        EXPECT_EQ(e.debugInfo()->line, 3u);
        // "CNOT q[0] " takes ten characters, so the second q starts at column 11.
        EXPECT_EQ(e.debugInfo()->column, 11u);
    }
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "Error at line 3, column 11: Expected ',', got 'q'.\nExpected(int) '64', got(int) '131'.\n");
}

// A scanner that hands out a fixed list of tokens, then the end of input.
class ScriptedScanner : public Scanner {
public:
    // The stream is there for the base class's constructor; next() does not read it. The tokens
    // are moved in, and the scanner hands them out from its own list.
    ScriptedScanner(std::istream* empty, std::vector<Token> tokens)
        : Scanner(std::make_shared<DebugCallTree>(), empty), m_tokens(std::move(tokens)) {}
    // Replaces the reading of characters. Once the list is used up, each call returns a fresh end
    // token and m_next stays at the size, so a parser that looks ahead may ask beyond the end as
    // often as it likes.
    Token next() override {
        if (m_next == m_tokens.size()) {
            Token end;
            end.kind = Token::EndOfFile;
            return end;
        }
        return m_tokens[m_next++];
    }

private:
    std::vector<Token> m_tokens;
    // Index of the token to hand out next; it never exceeds the size of m_tokens.
    std::size_t m_next = 0;
};

// Constructed before the parser that reads from it.
struct EmptyInput {
    // Held in a base and not in a member of ScriptedParser: bases are constructed before members
    // and in the order listed, so the stream exists when the parser's constructor receives its
    // address, and it is destroyed after the parser.
    std::istringstream m_empty;
};

// The VimraIR parser reading from a scripted scanner instead of its own.
class ScriptedParser : private EmptyInput, public IRQProgNodeCollector {
public:
    explicit ScriptedParser(std::vector<Token> tokens)
        : IRQProgNodeCollector(&m_empty, std::make_shared<DebugCallTree>(), true) {
        // Puts the script in the place of the scanner that the base constructor set up. This has
        // to happen before the first scan; a token already taken from the empty stream would be an
        // end of input.
        m_scanner_stack.back() = ScannerState(std::make_shared<ScriptedScanner>(&m_empty, std::move(tokens)));
    }
};

// Keyword and punctuation tokens get no text here: the parser goes by their kind. Positions stay
// at their defaults, so tests built on this helper check nodes and messages, not places.
Token token(Token::Kind kind, std::int64_t value = 0) {
    Token t;
    t.kind = kind;
    t.int_value = value;
    if (kind == Token::PragmaI || kind == Token::PragmaO) t.text = "// i 1 2";
    return t;
}

TEST(VimraIRParser, PragmaTokensAreSkippedLikeComments) {
    const Token::Kind i = Token::PragmaI;
    const Token::Kind o = Token::PragmaO;
    ScriptedParser parser({token(i), token(Token::QINIT), token(Token::IntegerLiteral, 1), token(o), token(i),
                           token(Token::DAGGER), token(o), token(Token::H), token(Token::Q), token(Token::LBracket),
                           token(Token::IntegerLiteral, 0), token(Token::RBracket), token(i), token(Token::ENDDAGGER),
                           token(o)});
    parser.parseProgram();
    EXPECT_EQ(vimrair_reading::describe(parser.get_nodes()), "{H 0} dag");

    // Also in front of the "ELSE" that ends a then-body.
    ScriptedParser branches({token(Token::QINIT), token(Token::IntegerLiteral, 1), token(Token::QIF),
                             token(Token::IntegerLiteral, 1), token(Token::H), token(Token::Q), token(o),
                             token(Token::ELSE), token(i), token(Token::X), token(Token::Q), token(i),
                             token(Token::ENDQIF)});
    branches.parseProgram();
    EXPECT_EQ(vimrair_reading::describe(branches.get_nodes()), "H 0; X 0");
}

// Blocks nest by recursion: deep input fails with the framework's positioned
// error rather than overflowing the stack.
TEST(VimraIRParser, NestingIsBounded) {
    const std::size_t limit = Parser::kMaxNestingDepth;
    const std::string too_deep =
        "CompilerError: Nesting deeper than " + std::to_string(limit) + " levels is not supported.";
    // As many blocks as the limit, and a plain index inside the innermost.
    const std::string nested = repeated("DAGGER ", limit) + "H q[0] " + repeated("ENDDAGGER ", limit);
    // At the limit the parse still succeeds; a refusal would begin with "CompilerError" and not
    // with braces. The index q[0] adds no level of its own.
    EXPECT_EQ(outcome("QINIT 1 " + nested).substr(0, 6), "{{{{{{");
    // Two qubits are declared because CONTROL 1 names index 1. No closing tokens are needed: the
    // refusal has to come while the blocks are still being opened, before their missing ends could
    // be noticed.
    for (const char* open : {"DAGGER ", "CONTROL 1 ", "QIF 1 ", "QWHILE 1 ", "DAGGER { "}) {
        const std::string deep = "QINIT 2 " + repeated(open, limit + 1) + "H q[0]";
        EXPECT_EQ(outcome(deep), too_deep) << open;
    }
    // Blocks and parentheses count together.
    EXPECT_EQ(outcome("QINIT 1 " + repeated("QIF 1 ", limit - 1) + "H q[((0))]"), too_deep);
}

// ---- The generic statement grammar --------------------------------------

// The VimraIR parser over text, for direct calls of the generic operations.
// The generic grammar's starting kinds have no VimraIR spelling, so each
// test scripts its tokens.
Token ident(const std::string& name) {
    Token t = token(Token::Identifier);
    t.text = name;
    return t;
}

// The capture belongs to the fixture: its tests discard what the parser writes and look at thrown
// messages and returned nodes, and they must not start a capture of the error stream themselves.
class GenericGrammar : public testing::Test {
protected:
    void SetUp() override { testing::internal::CaptureStderr(); }
    void TearDown() override { testing::internal::GetCapturedStderr(); }

    // A parser standing on the first of `tokens`.
    static std::unique_ptr<ScriptedParser> over(std::vector<Token> tokens) {
        auto parser = std::make_unique<ScriptedParser>(std::move(tokens));
        // These tests call the parse functions directly instead of parseProgram, so the tokens
        // have to be loaded by hand. The first scan only fills the look-ahead; the second moves
        // that token to the current position, where the parse functions expect it.
        parser->scan();
        parser->scan();
        return parser;
    }
};

TEST_F(GenericGrammar, GateCallWithModifiersArgumentsAndOperands) {
    // The script spells inv @ ctrl(2) @ rx(1) a[3], b; and its modifiers, arguments and operands
    // go to separate lists of the node, in source order.
    auto p = over({token(Token::InverseModifier), token(Token::At), token(Token::ControlModifier),
                   token(Token::LParen), token(Token::IntegerLiteral, 2), token(Token::RParen), token(Token::At),
                   ident("rx"), token(Token::LParen), token(Token::IntegerLiteral, 1), token(Token::RParen),
                   ident("a"), token(Token::LBracket), token(Token::IntegerLiteral, 3), token(Token::RBracket),
                   token(Token::Comma), ident("b"), token(Token::Semicolon)});
    const auto call = std::dynamic_pointer_cast<GateCallStatement>(p->parseQuantumStatement());
    ASSERT_TRUE(call);
    EXPECT_EQ(call->name(), "rx");
    ASSERT_EQ(call->modifiers().size(), 2u);
    EXPECT_TRUE(std::dynamic_pointer_cast<InvGateModifier>(call->modifiers()[0]));
    const auto ctrl = std::dynamic_pointer_cast<CtrlGateModifier>(call->modifiers()[1]);
    ASSERT_TRUE(ctrl);
    EXPECT_TRUE(ctrl->positive());
    EXPECT_EQ(ctrl->count()->getSInt(), 2);
    ASSERT_EQ(call->arguments().size(), 1u);
    ASSERT_EQ(call->operands().size(), 2u);
    EXPECT_EQ(call->operands()[0]->identifier, "a");
    EXPECT_EQ(call->operands()[0]->index->getUInt(), 3u);
    // An operand without brackets keeps a null index, which tells it apart from an indexed one.
    EXPECT_FALSE(call->operands()[1]->index);
    EXPECT_EQ(p->currentKind(), Token::EndOfFile);
}

TEST_F(GenericGrammar, GateCallErrors) {
    // A script may stop right after the token that causes the refusal, since the scripted scanner
    // supplies the end of input from there on.
    const std::vector<std::pair<std::vector<Token>, std::string>> cases = {
        {{ident("h"), token(Token::Semicolon)}, "Expected gate operands"},
        {{ident("h"), token(Token::LBracket)}, "Designator not yet supported for gate call statements"},
        {{token(Token::GPhaseKeyword), token(Token::Semicolon)}, ""},
    };
    for (const auto& [tokens, message] : cases) {
        auto p = over(tokens);
        // Left empty when the call returns normally, so a row without an exception can be listed
        // next to the ones with a message.
        std::string thrown;
        try {
            p->parseGateCallStatement();
        } catch (const CompilerError& e) {
            thrown = e.what();
        }
        EXPECT_EQ(thrown, message);
    }
}

TEST_F(GenericGrammar, MeasurementAssignsTheIndexedOperandAndRefusesAnUnindexedOne) {
    // Spells measure q[4] -> c[1]; the arrow form is turned into an assignment to the classical
    // side.
    auto p = over({token(Token::MeasureKeyword), ident("q"), token(Token::LBracket), token(Token::IntegerLiteral, 4),
                   token(Token::RBracket), token(Token::Arrow), ident("c"), token(Token::LBracket),
                   token(Token::IntegerLiteral, 1), token(Token::RBracket), token(Token::Semicolon)});
    const auto assignment = p->parseMeasureStatement();
    ASSERT_TRUE(assignment);
    EXPECT_EQ(assignment->op(), 0);
    EXPECT_EQ(assignment->target()->name(), "c");
    EXPECT_EQ(assignment->index()->getUInt(), 1u);
    // The value of the assignment is the index of the measured operand, found through the wrapped
    // measure expression.
    EXPECT_EQ(assignment->value()->getUInt(), 4u);

    // Without brackets there is no index for the value to be read from, hence the refusal.
    auto bare = over({token(Token::MeasureKeyword), ident("q"), token(Token::Arrow), ident("c"),
                      token(Token::Semicolon)});
    try {
        bare->parseMeasureStatement();
        ADD_FAILURE() << "no exception";
    } catch (const CompilerError& e) {
        EXPECT_EQ(e.message(), "A measure expression needs an indexed operand.");
    }
}

TEST_F(GenericGrammar, AssignmentsGateDefinitionsAndIfStatements) {
    auto assign = over({ident("x"), token(Token::LBracket), token(Token::IntegerLiteral, 0), token(Token::RBracket),
                        token(Token::DoubleAsteriskEquals), token(Token::IntegerLiteral, 3), token(Token::Semicolon)});
    const auto a = assign->parseAssignmentStatement();
    // The operator is kept as a number: 12 for **=, against 0 for the assignment made from a
    // measurement.
    EXPECT_EQ(a->op(), 12);
    EXPECT_EQ(a->value()->getSInt(), 3);

    // Spells gate g(t) a, b { reset a; barrier a, b; } so that the parenthesised name and the
    // names after it must end up in different lists.
    auto gate = over({token(Token::GateKeyword), ident("g"), token(Token::LParen), ident("t"), token(Token::RParen),
                      ident("a"), token(Token::Comma), ident("b"), token(Token::LBrace), token(Token::ResetKeyword),
                      ident("a"), token(Token::Semicolon), token(Token::BarrierKeyword), ident("a"),
                      token(Token::Comma), ident("b"), token(Token::Semicolon), token(Token::RBrace)});
    const auto g = gate->parseGateDefinition();
    EXPECT_EQ(g->name(), "g");
    EXPECT_FALSE(g->opaque());
    EXPECT_EQ(g->parameters()->identifiers().size(), 1u);
    EXPECT_EQ(g->qubits()->identifiers().size(), 2u);
    ASSERT_EQ(g->body().size(), 2u);
    EXPECT_TRUE(std::dynamic_pointer_cast<ResetStatement>(g->body()[0]));
    EXPECT_EQ(std::dynamic_pointer_cast<BarrierStatement>(g->body()[1])->operands().size(), 2u);

    auto opaque = over({token(Token::OpaqueKeyword), ident("o"), ident("a"), token(Token::Semicolon)});
    EXPECT_TRUE(opaque->parseOpaqueGateDefinition()->opaque());

    // The branches are VimraIR statements: "if (1) { QINIT 1 } else QINIT 2".
    auto branch = over({token(Token::IfKeyword), token(Token::LParen), token(Token::IntegerLiteral, 1),
                        token(Token::RParen), token(Token::LBrace), token(Token::QINIT),
                        token(Token::IntegerLiteral, 1), token(Token::RBrace), token(Token::ElseKeyword),
                        token(Token::QINIT), token(Token::IntegerLiteral, 2)});
    const auto i = branch->parseIfStatement();
    EXPECT_EQ(i->condition()->getSInt(), 1);
    EXPECT_EQ(i->thenStatements().size(), 1u);
    EXPECT_EQ(i->elseStatements().size(), 1u);
    // Statements take effect while they are parsed, whatever the condition: the then-part declares
    // 1 qubit, the else-part replaces it with 2.
    EXPECT_EQ(branch->node_collector().get_qubits_size(), 2u);

    auto version = over({token(Token::VersionKeyword), token(Token::FloatLiteral), token(Token::Semicolon)});
    EXPECT_TRUE(version->parseVersionDeclaration());
}

TEST(VimraIRParser, StandardGateKinds) {
    int standard = 0;
    // A true result adds 1 to the sum. The range covers the kinds that have a text, which end at
    // 187.
    for (int k = 0; k < 190; ++k) standard += IRQProgNodeCollector::is_StandardGateType(static_cast<Token::Kind>(k));
    EXPECT_EQ(standard, 35 - 6);
    // Being a standard gate here is not the same as being accepted as a statement: "NOT q[0]" is
    // refused in the tables above though NOT counts, and RZX builds a node though it does not.
    EXPECT_TRUE(IRQProgNodeCollector::is_StandardGateType(Token::NOT));
    EXPECT_FALSE(IRQProgNodeCollector::is_StandardGateType(Token::RZX));
}

}  // namespace
