// Hostile input to the scanner and to expression parsing and evaluation:
// every input ends in tokens and a value, or in a std::exception, never in
// the process ending or hanging. Random inputs use fixed seeds.
#include "Compiler/ExactInteger.h"
#include "ExpressionParserFixture.h"
#include "HostileInputSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <exception>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace {

using frontend_test::ExpressionParser;
using hostile_input::Quiet;
using hostile_input::repeated;
using namespace CompilerParser;

// Scans to the end of input or to a lexical error. Every token but the end
// consumes at least one character, so more tokens than characters would mean
// the scan is stuck. Returns false when the scanner threw a std::exception.
bool scan_to_end(const std::string& text) {
    CompilerVimraIR::prepare_token_class();
    std::istringstream input(text);
    try {
        // Reading the first character may already refuse it.
        CompilerVimraIR::VimraIRScanner scanner(std::make_shared<DebugCallTree>(), &input);
        scanner.prepare_scanner_class();
        for (std::size_t n = 0; n <= text.size() + 1; ++n) {
            if (scanner.next().kind == Token::EndOfFile) return true;
        }
    } catch (const std::exception&) {
        return false;
    }
    ADD_FAILURE() << "the scan does not reach the end of: " << text.substr(0, 200);
    return true;
}

// Runs f; a std::exception is an acceptable end. Anything else escapes and
// fails the test through the test runner.
template <class F>
void attempt(F&& f) {
    try {
        f();
    } catch (const std::exception&) {
    }
}

// Parses one expression and reads all four values, and the exact integer
// value when it has one.
void parse_and_evaluate(const std::string& text) {
    attempt([&] {
        ExpressionParser p(text);
        const auto e = p.parseExpression();
        attempt([&] { e->getFP(); });
        attempt([&] { e->getSInt(); });
        attempt([&] { e->getUInt(); });
        attempt([&] { e->getBool(); });
        if (isIntegerExpression(*e)) attempt([&] { exactInteger(*e); });
    });
}

std::vector<std::string> hostile_corpus() {
    return {
        "",
        std::string("\0", 1),
        std::string("1 +\0 2", 6),
        "'",
        "\"unterminated",
        "/*",
        "/* never closed *",
        "//",
        "// i 1 2",
        "0x",
        "0b",
        "0o",
        "0x-",
        "0b.",
        "0x1.8e",
        ".",
        "-",
        "-.",
        "1e",
        "1e+",
        "1e999",
        "-1e999",
        "1e-999",
        "99999999999999999999999999",
        "-9223372036854775808 / -1",
        "-9223372036854775808 / - 1",
        "1 / 0",
        "1 / (1 - 1)",
        "1.0 / 0",
        "2 ^ 99999",
        "(1 < 2) == (3 < 4)",
        "pi",
        "PI",
        "x ^ y / z",
        "\xff\xfe\x80",
        "\f\v\a\b",
        repeated("(", 200000),
        repeated("(", 999) + "1" + repeated(")", 999),
        repeated("- ", 200000) + "1",
        repeated("-(", 100000),
        "1" + repeated(" + 1", 200000),
        "2" + repeated("^2", 200000),
        repeated("!", 100000) + "0",
        repeated("~ ", 100000) + "0",
        repeated("a", 100000),
        repeated("9", 100000),
        "0." + repeated("0", 100000) + "1",
        "1" + repeated("0", 400) + ".0",
        repeated("/**/", 50000) + "1",
        repeated("//\n", 50000) + "1",
        repeated("\n", 100000) + "1 +",
        repeated("'", 100001),
    };
}

TEST(HostileInput, CorpusEndsInAValueOrAnException) {
    const auto start = std::chrono::steady_clock::now();
    Quiet quiet;
    for (const auto& text : hostile_corpus()) {
        scan_to_end(text);
        parse_and_evaluate(text);
    }
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(60));
}

TEST(HostileInput, SmallestQuotientByMinusOneIsTheDivisionError) {
    ExpressionParser p("-9223372036854775808 / -1");
    const auto e = p.parseExpression();
    testing::internal::CaptureStderr();
    try {
        e->getSInt();
        ADD_FAILURE() << "no exception";
    } catch (const std::runtime_error& error) {
        EXPECT_EQ(std::string(error.what()), "Statement | For a/b, b shouldn't be zero. Here, b is zero. Exit.\n");
    }
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "Statement | For a/b, b shouldn't be zero. Here, b is zero. Exit.\n");
    EXPECT_EQ(e->getFP(), 9223372036854775808.0);
}

// Random bytes, weighted towards the characters the language uses.
TEST(HostileInput, RandomBytesScanToTheEnd) {
    std::mt19937_64 rng(20240617);
    const std::string alphabet = "qc[](){},;+-*/^%<>=!~&|.0123456789eExXbBo_'\"\n\t HXRPIQINT/*";
    std::uniform_int_distribution<int> length(0, 120);
    std::uniform_int_distribution<int> pick(0, static_cast<int>(alphabet.size()) - 1);
    std::uniform_int_distribution<int> byte(0, 255);
    std::uniform_int_distribution<int> coin(0, 9);
    const auto start = std::chrono::steady_clock::now();
    Quiet quiet;
    for (int n = 0; n < 3000; ++n) {
        std::string text;
        const int len = length(rng);
        for (int i = 0; i < len; ++i) {
            text += coin(rng) == 0 ? static_cast<char>(byte(rng)) : alphabet[pick(rng)];
        }
        scan_to_end(text);
        parse_and_evaluate(text);
    }
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(60));
}

// Expressions built from expression tokens, then damaged by deleting and
// inserting tokens at random.
TEST(HostileInput, RandomTokenSoupsParseOrThrow) {
    const std::vector<std::string> pieces = {
        "1",  "0",   "-1", "2.5", "-0.5", "1e3", "pi", "PI", "x", "(",  ")",  "+", "-", "*", "/",  "^",  "<",
        "<=", ">",   ">=", "==",  "!=",   "!",   "~",  "&&", "%", "<<", "]",  ",", "q", "9223372036854775807",
        "-9223372036854775808", "18446744073709551615", "0x-1", "0b101", "1e999", "'s'", "/*", "*/"};
    std::mt19937_64 rng(17);
    std::uniform_int_distribution<int> length(1, 40);
    std::uniform_int_distribution<int> pick(0, static_cast<int>(pieces.size()) - 1);
    std::uniform_int_distribution<int> coin(0, 3);
    const auto start = std::chrono::steady_clock::now();
    Quiet quiet;
    for (int n = 0; n < 3000; ++n) {
        std::vector<std::string> tokens;
        const int len = length(rng);
        for (int i = 0; i < len; ++i) tokens.push_back(pieces[pick(rng)]);
        for (int edit = coin(rng); edit > 0 && !tokens.empty(); --edit) {
            std::uniform_int_distribution<std::size_t> where(0, tokens.size() - 1);
            if (coin(rng) < 2) {
                tokens.erase(tokens.begin() + static_cast<std::ptrdiff_t>(where(rng)));
            } else {
                tokens.insert(tokens.begin() + static_cast<std::ptrdiff_t>(where(rng)), pieces[pick(rng)]);
            }
        }
        std::string spaced;
        std::string packed;
        for (const auto& t : tokens) {
            spaced += t + " ";
            packed += t;
        }
        parse_and_evaluate(spaced);
        parse_and_evaluate(packed);
        scan_to_end(packed);
    }
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(60));
}

}  // namespace
