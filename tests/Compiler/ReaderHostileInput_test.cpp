// Hostile input to the program reader: every input ends in a program or in a
// std::exception, never in the process ending, hanging or crashing (the
// sanitizer build runs this too). The corpus holds the known failure paths
// and the inputs the reader's fuzzer found; random programs written by the
// writer are then damaged by deleting and inserting tokens. Fixed seeds.
#include "Compiler/CompilerError.h"
#include "Compiler/Parser.h"
#include "Core/QuantumCircuit/QProg.h"
#include "HostileInputSupport.h"
#include "support/VimraIRCircuits.h"
#include "support/VimraIRRoundTrip.h"

#include <gtest/gtest.h>

#include <cctype>
#include <chrono>
#include <exception>
#include <memory>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace {

// The stack a reader's thread is given in the nesting test: 256 KiB, as
// thread pools commonly give. AddressSanitizer puts redzones around every
// frame's locals and roughly quadruples the reader's frames (about 4 KiB a
// parenthesis level in GCC's -O1 build, against 0.8 KiB in Release), so its
// builds give the same depth four times the room.
#if defined(__SANITIZE_ADDRESS__)
constexpr std::size_t kReaderThreadStack = 1024 * 1024;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr std::size_t kReaderThreadStack = 1024 * 1024;
#else
constexpr std::size_t kReaderThreadStack = 256 * 1024;
#endif
#else
constexpr std::size_t kReaderThreadStack = 256 * 1024;
#endif

using hostile_input::Quiet;
using hostile_input::repeated;
using Kelvara3::QProg;

// A program or a std::exception; anything else escapes and fails the test.
// A program read must also survive the round trip through the writer: what
// went wrong is kept, to be shown once the streams are no longer silenced.
void read(const std::string& text, std::vector<std::string>& failures) {
    std::unique_ptr<QProg> program;
    try {
        program = std::make_unique<QProg>(text, false);
    } catch (const std::exception&) {
        return;
    }
    const std::string failure = vimrair_round_trip::failure(*program);
    if (!failure.empty()) failures.push_back(text + "\n-> " + failure);
}

std::vector<std::string> hostile_corpus() {
    return {
        "",
        std::string("QINIT 1 H q[0]\0 X q[0]", 22),
        "QINIT 1 H q[0] ;",
        "QINIT 2 CNOT q[1],q[1]",
        "QINIT 3 TOFFOLI q[2],q[1],q[2]",
        "QINIT 2 CREG 1 MEASURE q,c",
        "QINIT 1 DAGGER H q[0]",
        "QINIT 1 QIF 1 H q[0]",
        "QINIT 1 QWHILE 1 H q[0]",
        "QINIT 1 QIF 1 < 2 H q[0] ENDQIF",
        "QINIT 1 QIF x H q[0] ENDQIF",
        "QINIT 1 RX q[0],(1/0)",
        "QINIT 1 RX q[0],(1/(1-1))",
        "QINIT 1 H q[-9223372036854775808 / -1]",
        "QINIT 1 H q[1/0]",
        "QINIT 1 H q[-1]",
        "QINIT 1 H q[18446744073709551616]",
        "QINIT 1 H q[99999999999999999999999]",
        "QINIT 1 RX q[0],(1e999)",
        "QINIT 1 RX q[0],(1e308*10)",
        "QINIT 1 RX q[0],(1e308*10-1e308*10)",
        "QINIT 1 RX q,(0.5",
        "QINIT -1 H q",
        "QINIT 0x-1 H q",
        "QINIT 99999999999999999999 H q",
        "QINIT 18446744073709551615 H q",
        "QINIT 4294967296 BARRIER q",
        "CREG -1 MEASURE q,c",
        "QINIT 0 CREG 0 MEASURE q,c BARRIER q",
        "QINIT 1 CREG 1 DAGGER MEASURE q[0],c[0] ENDDAGGER",
        "QINIT 1 RESET q[0]",
        "QINIT 1 RESET q",
        "QINIT 1 ECHO q[0]",
        "QINIT 2 SQISWAP q[0],q[1]",
        "QINIT 2 CONTROL q[0] H q[0] ENDCONTROL",
        "QINIT 2 CONTROL -1 H q[0] ENDCONTROL",
        "QINIT 1 // i 1 2\nH q[0] // o 3 4",
        "QINIT 1 /* never closed",
        "include \"never closed",
        "include 'x'",
        "include",
        "ENDQIF ELSE }",
        "QINIT 1 QIF 1 ELSE ELSE ENDQIF",
        "QINIT 1 \x01\x7f\xff H q[0]",
        "QINIT 1 H q[0x]",
        "QINIT 1 H q[0b.]",
        "QINIT 1 RX q[0],(PI)",
        "QINIT 1 RX q[0],(pi^pi^pi^pi)",
        "QINIT 1 U4 q[0],(1,2,3)",
        "QINIT 2 CU q[0],q[1],(1,2,3,4,5)",
        repeated("DAGGER ", 1001) + "H q[0]",
        repeated("DAGGER { ", 200000),
        repeated("CONTROL 0 ", 100000),
        repeated("QIF 1 ", 100000),
        repeated("QWHILE 1 { ", 100000),
        "QINIT 1 " + repeated("DAGGER ", 999) + "H q[0]" + repeated(" ENDDAGGER", 999),
        "QINIT 1 H q[" + repeated("(", 100000) + "0",
        "QINIT 1 RX q[0],(" + repeated("-", 100000) + "1)",
        "QINIT 64 " + repeated("H q ", 200),
        repeated("QINIT 1 ", 10000),
        repeated("c[0] = 1 ", 10000),
        // Integer literals beyond the expressions' 64 bits, indices that are
        // not integers, and whole-register statements over two billion qubits.
        "QINIT 1 RX q[0],(18446744073709551617)",
        "QINIT 1 RX q[0],(9223372036854775808)",
        "QINIT 1 RX q[0],(0xFFFFFFFFFFFFFFFFFF)",
        "QINIT 1 QIF 99999999999999999999 H q[0] ENDQIF",
        "QINIT 2 H q[1.5]",
        "QINIT 2 CONTROL -0.5 H q[1] ENDCONTROL",
        "QINIT 2147483647\nH q\n",
        "QINIT 2147483647 RX q,(1)",
        "QINIT 2147483647 BARRIER q",
        "QINIT 2147483647 CREG 2147483647 MEASURE q,c",
        // Found by the fuzzer (a float literal out of range in binary noise).
        "\xff" "3333333333333333333333333" "\xef" "RESET33=8333333333333333333333333:333333333331e33333333"
        "\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff" "Q U1 q[RESETT,(",
    };
}

TEST(ReaderHostileInput, CorpusEndsInAProgramOrAnException) {
    const auto start = std::chrono::steady_clock::now();
    std::vector<std::string> failures;
    {
        Quiet quiet;
        for (const auto& text : hostile_corpus()) read(text, failures);
    }
    for (const auto& failure : failures) ADD_FAILURE() << failure;
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(60));
}

// Each refused at once: a few bytes must not make the reader build (or try to
// build) one operation per qubit of a two-billion-qubit register.
TEST(ReaderHostileInput, WholeRegisterStatementsOverHugeRegistersAreRefusedAtOnce) {
    for (const char* text : {"QINIT 2147483647\nH q\n", "QINIT 2147483647 CREG 2147483647 MEASURE q,c",
                             "QINIT 2147483647 BARRIER q", "QINIT 2147483647 U3 q,(1,2,3)"}) {
        const auto start = std::chrono::steady_clock::now();
        {
            Quiet quiet;
            EXPECT_THROW(QProg(text, false), CompilerParser::CompilerError) << text;
        }
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1)) << text;
    }
}

// What the reader makes of a text: "program", or the refusal's class and
// message.
std::string reading(const std::string& text) {
    try {
        const QProg program(text, false);
        return "program";
    } catch (const CompilerParser::CompilerError& e) {
        return std::string("CompilerError: ") + e.what();
    } catch (const std::exception& e) {
        return std::string("exception: ") + e.what();
    }
}

// The nesting bound protects a thread with a 256 KiB stack (a small pool
// worker's), not only an 8 MiB main thread: nesting up to the bound reads,
// builds and frees its program there, and deeper nesting is refused there.
TEST(ReaderHostileInput, NestingIsBoundedOnAThreadWithA256KiBStack) {
    const std::size_t limit = CompilerParser::Parser::kMaxNestingDepth;
    const std::string too_deep =
        "CompilerError: Nesting deeper than " + std::to_string(limit) + " levels is not supported.";
    const std::size_t height = CompilerParser::Parser::kMaxExpressionHeight;
    const std::string too_tall =
        "CompilerError: Expression deeper than " + std::to_string(height) + " levels is not supported.";
    struct Case {
        std::string text;
        std::string expected;
    };
    std::vector<Case> cases;
    // Nested CONTROL blocks name the qubit of their controls once, at the
    // outermost; the inner ones have the outer's qubit already.
    const std::string control_again = "exception: You have set an illegal control qubit 1.";
    const struct {
        const char* open;
        const char* close;
        std::string read;
    } blocks[] = {{"DAGGER ", " ENDDAGGER", "program"},      {"DAGGER { ", " }", "program"},
                  {"CONTROL 1 ", " ENDCONTROL", control_again}, {"CONTROL 1 { ", " }", control_again},
                  {"QIF 1 ", " ENDQIF", "program"},         {"QWHILE 1 ", " ENDQWHILE", "program"}};
    for (const auto& [open, close, read] : blocks) {
        // A plain index inside the innermost block takes no level.
        cases.push_back({"QINIT 2 " + repeated(open, limit) + "H q[0]" + repeated(close, limit), read});
        cases.push_back({"QINIT 2 " + repeated(open, limit + 1) + "H q[0]" + repeated(close, limit + 1), too_deep});
        // A parenthesis does.
        cases.push_back({"QINIT 2 " + repeated(open, limit) + "H q[(0)]" + repeated(close, limit), too_deep});
        cases.push_back({"QINIT 2 " + repeated(open, 100000), too_deep});
    }
    cases.push_back({"QINIT 1 H q[" + repeated("(", limit) + "0" + repeated(")", limit) + "]", "program"});
    cases.push_back({"QINIT 1 H q[" + repeated("(", 100000) + "0", too_deep});
    cases.push_back({"QINIT 1 RX q[0],(" + repeated("- ", limit + 1) + "1)", "program"});
    cases.push_back({"QINIT 1 RX q[0],(" + repeated("- ", 100000) + "1)", too_deep});
    // Trees as tall as allowed are evaluated, and freed, there too.
    cases.push_back({"QINIT 1 RX q[0],(1" + repeated(" + 1", height - 1) + ")", "program"});
    cases.push_back({"QINIT 1 RX q[0],(1" + repeated("^1", height - 1) + ")", "program"});
    cases.push_back({"QINIT 1 RX q[0],(1" + repeated(" + 1", 100000) + ")", too_tall});
    std::vector<std::string> outcomes;
    hostile_input::on_thread_with_stack(kReaderThreadStack, [&] {
        Quiet quiet;
        for (const auto& c : cases) outcomes.push_back(reading(c.text));
    });
    ASSERT_EQ(outcomes.size(), cases.size());
    for (std::size_t i = 0; i < cases.size(); ++i) {
        EXPECT_EQ(outcomes[i], cases[i].expected) << cases[i].text.substr(0, 40) << " (" << cases[i].text.size()
                                                  << " bytes)";
    }
}

// Words, numbers (a "-" directly before a digit included) and single other
// characters, as the scanner would see them.
std::vector<std::string> lexemes(const std::string& text) {
    std::vector<std::string> out;
    std::size_t i = 0;
    const auto word = [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '.'; };
    while (i < text.size()) {
        if (std::isspace(static_cast<unsigned char>(text[i]))) {
            ++i;
            continue;
        }
        std::size_t j = i + 1;
        if (word(text[i]) || (text[i] == '-' && j < text.size() && word(text[j]))) {
            while (j < text.size() && word(text[j])) ++j;
        }
        out.push_back(text.substr(i, j - i));
        i = j;
    }
    return out;
}

TEST(ReaderHostileInput, DamagedProgramsReadOrThrow) {
    const std::vector<std::string> pieces = {
        "QINIT", "CREG", "q", "c", "[", "]", "(", ")", "{", "}", ",", ";", "=", "-", "/", "^", "<",
        "H", "X", "RX", "U4", "CNOT", "CU", "TOFFOLI", "BARRIER", "MEASURE", "RESET", "DAGGER", "ENDDAGGER",
        "CONTROL", "ENDCONTROL", "QIF", "ELSE", "ENDQIF", "QWHILE", "ENDQWHILE", "include", "\"f\"", "ECHO",
        "0", "1", "2", "7", "-1", "0.5", "pi", "PI", "x", "1e999", "18446744073709551615", "//", "/*"};
    std::mt19937_64 rng(2024);
    std::uniform_int_distribution<int> pick(0, static_cast<int>(pieces.size()) - 1);
    std::uniform_int_distribution<int> edits(1, 4);
    std::uniform_int_distribution<int> coin(0, 1);
    const auto start = std::chrono::steady_clock::now();
    std::vector<std::string> failures;
    auto quiet = std::make_unique<Quiet>();
    for (unsigned seed = 0; seed < 300; ++seed) {
        vimrair_ref::RandomPrograms random(seed, 3);
        const auto tokens = lexemes(random.program(true).vimrair(3));
        for (int variant = 0; variant < 5; ++variant) {
            auto damaged = tokens;
            for (int edit = edits(rng); edit > 0; --edit) {
                std::uniform_int_distribution<std::size_t> where(0, damaged.size());
                const std::size_t at = where(rng);
                if (coin(rng) == 0 && at < damaged.size()) {
                    damaged.erase(damaged.begin() + static_cast<std::ptrdiff_t>(at));
                } else {
                    damaged.insert(damaged.begin() + static_cast<std::ptrdiff_t>(at), pieces[pick(rng)]);
                }
            }
            std::string spaced;
            std::string packed;
            for (const auto& t : damaged) {
                spaced += t + " ";
                packed += t;
            }
            read(spaced, failures);
            read(packed, failures);
        }
    }
    quiet.reset();
    for (const auto& failure : failures) ADD_FAILURE() << failure;
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(60));
}

}  // namespace
