// The program reader: programs from text and from files, the refusal of
// input without operations and of unreadable files, and write -> read ->
// write round trips of random programs (equal text, equal final amplitudes on
// the CPU simulator).
#include "Compiler/BuildQProg.h"
#include "Compiler/CompilerError.h"
#include "Core/Noise/NoiseModel.h"
#include "Core/QuantumCircuit/QProg.h"
#include "Core/QuantumMachine/CPUQVM/CPUQVM.h"
#include "support/ExpectError.h"
#include "support/VimraIRCircuits.h"

#include <gtest/gtest.h>

#include <complex>
#include <cstdint>
#include <memory>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <variant>
#include <vector>

namespace {

using Kelvara3::GateType;
using Kelvara3::QGate;
using Kelvara3::QMeasure;
using Kelvara3::QProg;

const char* const kEmpty = "Constructed a empty QProg object.\n";

// A file of its own in the temporary folder (test processes may run side by
// side), removed at the end of the scope.
class TempFile {
public:
    explicit TempFile(const std::string& contents)
        : m_path((std::filesystem::temp_directory_path() /
                  ("kelvara_reader_test_" + std::to_string(std::random_device()()) + ".vimrair"))
                     .string()) {
        std::ofstream(m_path) << contents;
    }
    ~TempFile() { std::remove(m_path.c_str()); }
    const std::string& path() const { return m_path; }

private:
    std::string m_path;
};

TEST(ProgramReader, ReadsTextIntoANewlyNamedProgram) {
    const QProg first("QINIT 1 H q[0]", false);
    const QProg second("QINIT 1 H q[0]", false);
    const auto operations = first.operations();
    ASSERT_EQ(operations.size(), 1u);
    const auto& gate = std::get<QGate>(operations[0]);
    EXPECT_EQ(gate.gate_type(), GateType::H);
    EXPECT_EQ(gate.target_qubits(), std::vector<std::size_t>{0});
    EXPECT_EQ(first.name().rfind("QProg_", 0), 0u);
    EXPECT_NE(first.name(), second.name());

    const QProg measured("QINIT 1 CREG 1 MEASURE q[0],c[0]", false);
    ASSERT_EQ(measured.operations().size(), 1u);
    EXPECT_EQ(std::get<QMeasure>(measured.operations()[0]).get_qubit(), 0u);
}

TEST(ProgramReader, InputWithoutOperationsIsRefused) {
    for (const char* text : {"", "QINIT 2 CREG 2", "QINIT 1 DAGGER ENDDAGGER", "QINIT 1 CONTROL 0 { DAGGER { } }",
                             "// only a comment", "CREG 1 c[0] = 1", "include \"x\";", "H q"}) {
        expect_runtime_error([&] { QProg program(text, false); }, kEmpty);
    }
}

TEST(ProgramReader, ErrorsLeaveTheConstructor) {
    testing::internal::CaptureStderr();
    EXPECT_THROW(QProg("QINIT 2 H q[0] CNOT q[0] q[1]", false), CompilerParser::CompilerError);
    EXPECT_THROW(QProg("QINIT 1 H q[3]", false), CompilerParser::CompilerError);
    EXPECT_THROW(QProg("QINIT 1 RESET q[0]", false), KelvaraCompiler::BuildQProgError);
    testing::internal::GetCapturedStderr();
}

// Text read by hand into a different program than it says, or not read to
// its end, with no exception. Each now reads as the program it says (given as
// the plain text of that program), or is refused with a CompilerError at the
// start of the offending text, whose message names it. A read writes nothing
// on standard output, and nothing at all when it succeeds; a refusal writes
// its one "Error at line" report.
TEST(ProgramReader, ReadsWhatTheTextSaysOrRefusesItWhereItStands) {
    struct Case {
        std::string text;
        std::string program;  // empty: refused
        std::uint64_t line;
        std::uint64_t column;
        std::string words;
    };
    const auto reads = [](std::string text, std::string program) {
        return Case{std::move(text), std::move(program), 0, 0, ""};
    };
    const auto nested = [](std::size_t n, const std::string& open, const std::string& inner,
                           const std::string& close) {
        std::string text = "QINIT 1\n";
        for (std::size_t i = 0; i < n; ++i) text += open;
        text += inner;
        for (std::size_t i = 0; i < n; ++i) text += close;
        return text;
    };
    const std::vector<Case> cases = {
        // Index arithmetic is exact signed arithmetic, not that of the
        // unsigned bits of negative numbers.
        reads("QINIT 3\nH q[-4/-2]", "QINIT 3\nH q[2]"),
        reads("QINIT 3\nH q[-7/2 + 5]", "QINIT 3\nH q[2]"),  // truncated toward zero: -3
        reads("QINIT 5\nH q[(-2)^2]", "QINIT 5\nH q[4]"),
        reads("QINIT 5\nH q[-2^2]", "QINIT 5\nH q[4]"),  // (-2)^2: the "-" is part of the literal
        reads("QINIT 5\nH q[(-2)^3 + 8]", "QINIT 5\nH q[0]"),
        reads("QINIT 5\nH q[2^62/2^61]", "QINIT 5\nH q[2]"),
        {"QINIT 1\nCREG 2\nMEASURE q[0],c[(-2)/(-1)]", "", 3, 16,
         "Classical bit index 2 is out of range: CREG 2 declares indices 0 to 1."},
        {"QINIT 3\nH q[(-9223372036854775808)/(-1)]", "", 2, 5,
         "Qubit index is out of range: -9223372036854775808 / -1 does not fit in 64 bits"},
        {"QINIT 3\nH q[-(-9223372036854775808)]", "", 2, 5, "-(-9223372036854775808) does not fit in 64 bits"},
        {"QINIT 3\nH q[3037000500 * 3037000500 - 1]", "", 2, 5, "3037000500 * 3037000500 does not fit in 64 bits"},
        {"QINIT 3\nH q[(-2)^63 - 1]", "", 2, 5, "-9223372036854775808 - 1 does not fit in 64 bits"},
        {"QINIT 3\nH q[2^64 / 2^62]", "", 2, 5, "2 ^ 64 does not fit in 64 bits"},
        {"QINIT 5\nH q[(-2)^3]", "", 2, 5, "Qubit index -8 is out of range: QINIT 5 declares indices 0 to 4."},
        // A zero divisor, integer or real, in an index, a parameter or an
        // assignment: refused at its operator, 0^-1 (1/0^1) included.
        {"QINIT 2\nH q[1/0]", "", 2, 6, "Division by zero: For a/b, b shouldn't be zero. Here, b is zero."},
        {"QINIT 2\nH q[1 + 2/(3 - 3)]", "", 2, 10, "Division by zero"},
        {"QINIT 2\nH q[0^-1]", "", 2, 6, "Division by zero"},
        {"QINIT 2\nH q[pi/0]", "", 2, 7, "Division by zero"},
        {"QINIT 1\nCREG 1\nMEASURE q[0],c[4/(2 - 2)]", "", 3, 17, "Division by zero"},
        {"QINIT 1\nRX q[0],(1/0)", "", 2, 11, "Division by zero"},
        {"QINIT 1\nRX q[0],(1/(1 - 1))", "", 2, 11, "Division by zero"},
        {"QINIT 1\nU3 q[0],(0.5,pi/0.0,1)", "", 2, 16, "Division by zero"},
        {"QINIT 1\nCREG 1\nc[0] = 1/0\nH q[0]", "", 3, 9, "Division by zero"},
        // Base prefixes, digits and characters the scanner cannot read.
        {"QINIT 1\nRX q[0],(0x1.8)", "", 2, 10, "Float literals are only allowed in base 10 (0x1.8)"},
        {"QINIT 1\nRX q[0],(0xA.5)", "", 2, 10, "Float literals are only allowed in base 10 (0xA.5)"},
        {"QINIT 1\nRX q[0],(0x-5)", "", 2, 10, "Negative numbers are only allowed in base 10 (0x-5)"},
        {"QINIT 3\nH q[0b]", "", 2, 5, "Integer literal without digits (0b)"},
        {"$$$ QINIT 2 H q[0]", "", 1, 1, "Unknown character '36' ($)"},
        // Unterminated comments and strings would swallow the rest.
        {"QINIT 2\nH q[0] /* X q[1]", "", 2, 8, "Block comment /* is not closed before the end of the input"},
        {"QINIT 2\ninclude \"abc\nH q[0]\nX q[1]", "", 2, 9,
         "String literal \"abc... is not closed before the end of the input"},
        // A NUL byte is not the end of the program, in a statement or a comment.
        {std::string("QINIT 2\nH q[0]\0 X q[1]", 22), "", 2, 7, "Unknown character '0' (byte 0x00)"},
        {std::string("QINIT 2\nH q[0] // a\0\nX q[1]", 27), "", 2, 12, "Unknown character '0' (byte 0x00)"},
        // Literals beyond the range of double; one too small for it is 0.
        {"QINIT 1\nRX q[0],(1e309)", "", 2, 10, "Float literal out of the range of double (1e309)"},
        reads("QINIT 1\nRX q[0],(1e-400)", "QINIT 1\nRX q[0],(0)"),
        // A name without a value, wherever it stands.
        {"QINIT 1\nRX q[0],(2*theta)", "", 2, 12, "Unknown identifier 'theta': only pi has a value."},
        {"QINIT 1\nH q[x]", "", 2, 5, "Unknown identifier 'x': only pi has a value."},
        {"QINIT 1\nQIF flag H q[0] ENDQIF", "", 2, 5, "Unknown identifier 'flag': only pi has a value."},
        {"QINIT 1\nQIF pi H q[0] ENDQIF", "", 2, 5, "Identifier 'pi' has no truth value."},
        // A condition without a truth value, refused where it begins.
        {"QINIT 1\nQIF 1/0 H q[0] ENDQIF", "", 2, 5, "The expression is not valid"},
        {"QINIT 1\nQWHILE (1 < 2) || 1 H q[0] ENDQWHILE", "", 2, 8, "The expression is not valid"},
        {"QINIT 4\nH q[pi]", "", 2, 5, "Qubit index 3.141592653589793 is not an integer."},
        // Blocks nest as deep as the limit says, and no deeper.
        reads(nested(64, "DAGGER {\n", "H q[0]\n", "}\n"), nested(64, "DAGGER\n", "H q[0]\n", "ENDDAGGER\n")),
        {nested(65, "DAGGER {\n", "H q[0]\n", "}\n"), "", 66, 1, "Nesting deeper than 64 levels is not supported."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text.substr(0, 60));
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        std::string written;
        std::shared_ptr<CompilerParser::DebugInfo> where;
        std::string message;
        try {
            written = QProg(c.text, false).vimrair(8);
        } catch (const CompilerParser::CompilerError& e) {
            where = e.debugInfo();
            message = e.message();
        }
        const std::string out = testing::internal::GetCapturedStdout();
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(out, "");
        if (!c.program.empty()) {
            EXPECT_FALSE(where) << message;
            EXPECT_EQ(err, "");
            EXPECT_EQ(written, QProg(c.program, false).vimrair(8));
            continue;
        }
        ASSERT_TRUE(where) << "read as " << written;
        EXPECT_EQ(where->line, c.line);
        EXPECT_EQ(where->column, c.column);
        EXPECT_NE(message.find(c.words), std::string::npos) << message;
        // One line, whether or not the message ends its own.
        const bool ends_line = !message.empty() && message.back() == '\n';
        EXPECT_EQ(err, "Error at line " + std::to_string(c.line) + ", column " + std::to_string(c.column) + ": " +
                           message + (ends_line ? "" : "\n"));
    }
}

TEST(ProgramReader, ReadsFiles) {
    const std::string text = "QINIT 2\nCREG 1\nH q[0]\nCNOT q[0],q[1]\nMEASURE q[1],c[0]\n";
    const TempFile file(text);
    EXPECT_EQ(QProg(file.path(), true).vimrair(4), text);
}

TEST(ProgramReader, UnreadableFilesThrowAfterTheirReport) {
    const std::string missing = (std::filesystem::temp_directory_path() / "kelvara_no_such_file.vimrair").string();
    expect_reported([&] { QProg program(missing, true); },
                    "Failed to open file:" + missing + ". Construct qprog without operations.", kEmpty);
    // A folder opens, but reading it fails: that is no empty program either.
    const std::string folder = std::filesystem::temp_directory_path().string();
    expect_runtime_error([&] { QProg program(folder, true); }, "Failed to read file:" + folder + ".");
}

// Gate kinds both the writer and the reader know as one and the same gate.
// "SQISWAP" has no builder entry, and "TOFFOLI" reads back as a doubly
// controlled X (checked on its own below).
std::vector<vimrair_ref::KindSpec> shared_kinds() {
    std::vector<vimrair_ref::KindSpec> kinds;
    for (const auto& kind : vimrair_ref::random_kinds()) {
        if (kind.kind != GateType::SQISWAP && kind.kind != GateType::TOFFOLI) kinds.push_back(kind);
    }
    return kinds;
}

std::vector<std::complex<double>> final_state(const QProg& program) {
    Kelvara3::CPUQVM<double> vm;
    vm.run(program, 1, Kelvara3::NoiseModel());
    return vm.result().final_state();
}

void expect_same_state(const QProg& expected, const QProg& actual, double tolerance) {
    const auto a = final_state(expected);
    const auto b = final_state(actual);
    ASSERT_EQ(a.size(), b.size());
    for (std::size_t i = 0; i < a.size(); ++i) EXPECT_LT(std::abs(a[i] - b[i]), tolerance) << "amplitude " << i;
}

TEST(ProgramReader, WrittenProgramsReadBackAsTheSameProgram) {
    constexpr unsigned kPrecision = 8;
    for (unsigned seed = 0; seed < 150; ++seed) {
        vimrair_ref::RandomPrograms random(seed, 4, shared_kinds());
        const QProg program = random.program(false);
        const std::string text = program.vimrair(kPrecision);
        const QProg read(text, false);
        ASSERT_EQ(read.vimrair(kPrecision), text) << "seed " << seed;
        // Parameters travel with 8 decimals.
        expect_same_state(program, read, 1e-6);
    }
}

TEST(ProgramReader, WrittenMeasurementsReadBackInPlace) {
    for (unsigned seed = 0; seed < 50; ++seed) {
        vimrair_ref::RandomPrograms random(1000 + seed, 3, shared_kinds());
        const std::string text = random.program(true).vimrair(6);
        EXPECT_EQ(QProg(text, false).vimrair(6), text) << "seed " << seed;
    }
}

TEST(ProgramReader, ToffoliReadsBackAsADoublyControlledX) {
    QProg program;
    program << QGate(GateType::H, {0}, {}) << QGate(GateType::H, {2}, {}) << QGate(GateType::X, {1}, {})
            << QGate(GateType::TOFFOLI, {2, 1, 0}, {});
    const std::string text = program.vimrair(4);
    ASSERT_EQ(text, "QINIT 3\nCREG 1\nH q[0]\nH q[2]\nX q[1]\nTOFFOLI q[2],q[1],q[0]\n");
    const QProg read(text, false);
    EXPECT_EQ(read.vimrair(4), "QINIT 3\nCREG 1\nH q[0]\nH q[2]\nX q[1]\nCONTROL q[2],q[1]\nX q[0]\nENDCONTROL\n");
    expect_same_state(program, read, 1e-12);
}

}  // namespace
