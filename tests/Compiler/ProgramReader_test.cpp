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
