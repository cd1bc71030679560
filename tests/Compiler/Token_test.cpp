// Token kinds, their texts, and how tokens describe themselves.
#include "Compiler/Token.h"
#include "Compiler/VimraIRScanner.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <string>

namespace {

using CompilerParser::Token;

Token::Kind kind(int n) { return static_cast<Token::Kind>(n); }

// Every kind that has a text once a VimraIR parser has been set up, written
// out from the language's definition, not from the code's tables.
std::map<int, std::string> expected_kind_texts() {
    std::map<int, std::string> texts = {{0, "None"}};
    // The position in the array gives the kind: entry i is kind 54 + i. "(" is entry 4 and so 58,
    // "EOF" is entry 8 and so 62. An entry inserted in the middle would shift those that follow.
    const char* punctuation[] = {"[",  "]",  "{",  "}",  "(",  ")",  ":",  ";",   "EOF", ".",   ",",  "=",
                                 "->", "+",  "++", "-",  "*",  "**", "/",  "%",   "|",   "||",  "&",  "&&",
                                 "^",  "@",  "~",  "!",  "==", "!=", "+=", "-=",  "*=",  "/=",  "&=", "|=",
                                 "~=", "^=", "<<=", ">>=", "%=", "**=", "<", "<=", ">",   ">=",  "<<", ">>"};
    for (int k = 54; k <= 101; ++k) texts[k] = punctuation[k - 54];
    texts[110] = "\"";
    texts[111] = "'";
    texts[112] = "\\";
    texts[113] = "Identifier";
    texts[115] = "StringLiteral";
    texts[116] = "Integer_Literal";
    texts[117] = "FloatLiteral";
    // Counted from 126 in the same way: "q" is entry 5 and so 131, "RPhi" is entry 24 and so 150.
    // A text may differ from the name of its enumerator, as MEASURE_KEY does for Token::MEASURE.
    const char* keywords[] = {"vimrair", "include", "PI",      "QINIT",     "CREG",       "q",          "c",
                              "BARRIER", "QGATE",   "ENDQGATE", "ECHO",     "H",          "X",          "NOT",
                              "P",       "T",       "S",       "Y",         "Z",          "X1",         "Y1",
                              "Z1",      "I",       "U2",      "RPhi",      "U3",         "U4",         "RX",
                              "RY",      "RZ",      "U1",      "CNOT",      "CZ",         "CU",         "ISWAP",
                              "SQISWAP", "SWAP",    "ISWAPTHETA", "CR",     "CP",         "RXX",        "RYY",
                              "RZZ",     "RZX",     "TOFFOLI", "DAGGER",    "ENDDAGGER",  "CONTROL",    "ENDCONTROL",
                              "QIF",     "ELSE",    "ENDQIF",  "QWHILE",    "ENDQWHILE",  "MEASURE_KEY", "RESET"};
    for (int k = 126; k <= 181; ++k) texts[k] = keywords[k - 126];
    texts[184] = "REALEXP";
    texts[185] = "//";
    texts[186] = "/*";
    texts[187] = "*/";
    return texts;
}

struct Streams {
    std::string out;
    std::string err;
};

// Runs f with both streams redirected and returns what it wrote to each. GoogleTest allows one
// capture per stream at a time, so f must not start its own, and both captures are ended here
// before the result goes back.
template <class F>
Streams captured(F&& f) {
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    f();
    Streams s;
    s.out = testing::internal::GetCapturedStdout();
    s.err = testing::internal::GetCapturedStderr();
    return s;
}

std::string without_text_report(int n) {
    return "Error: CompilerParser::Token::kindToString | The kind is without string. The kind's enum val is " +
           std::to_string(n) + ". Exit.\n";
}

TEST(TokenKinds, TextsOfEveryKindOnceTheDialectIsPrepared) {
    CompilerVimraIR::prepare_token_class();
    const auto expected = expected_kind_texts();
    // 1 for kind 0, 48 for punctuation, 7 for kinds 110 to 117 without 114, 56 keywords and 4 for
    // kinds 184 to 187 make 116.
    EXPECT_EQ(expected.size(), 116u);
    // Equal sizes rule out extra entries in the code's table; the loop then rules out wrong or
    // absent ones.
    EXPECT_EQ(Token::mp_kind_string().size(), expected.size());
    for (const auto& [n, text] : expected) EXPECT_EQ(Token::kindToString(kind(n)), text) << n;
    // Filling again changes nothing.
    CompilerVimraIR::prepare_token_class();
    Token::init_kind2string();
    EXPECT_EQ(Token::mp_kind_string().size(), expected.size());
}

TEST(TokenKinds, NamedKindsKeepTheirNumbers) {
    // The numbers show up in messages: syntax errors print them, as in "got(int) '62'" for the end
    // of input, so renumbering a kind changes those texts.
    const std::pair<Token::Kind, int> named[] = {
        {Token::EndOfFile, 62}, {Token::Identifier, 113}, {Token::IntegerLiteral, 116},
        {Token::FloatLiteral, 117}, {Token::Sin, 118}, {Token::Sqrt, 123}, {Token::PragmaO, 125},
        {Token::VIMRAIR, 126}, {Token::RPHI, 150}, {Token::TOFFOLI, 170}, {Token::MEASURE, 180},
        {Token::RESET, 181}, {Token::AsteriskSlash, 187},
    };
    for (const auto& [k, n] : named) EXPECT_EQ(static_cast<int>(k), n);
}

TEST(TokenKinds, KindWithoutTextReportsAndFallsBack) {
    CompilerVimraIR::prepare_token_class();
    // Picks numbers from the gaps in the table: below 54, at 102 and 114, from 118 to 125, between
    // the keywords and 184, and beyond both ends.
    for (int n : {1, 14, 51, 52, 102, 114, 118, 124, 125, 182, 183, 500, -3}) {
        std::string text;
        const Streams s = captured([&] { text = Token::kindToString(kind(n)); });
        EXPECT_EQ(text, "<kind " + std::to_string(n) + ">");
        EXPECT_EQ(s.out, "int(Kind::FloatLiteral):117\n");
        EXPECT_EQ(s.err, without_text_report(n));
    }
}

// The table of a fresh process: empty until a dialect fills it, and the
// generic part alone before the dialect's part. Checked in a child process
// started anew, whose table no other test has filled.
TEST(TokenKindsDeathTest, TableIsEmptyUntilFilledAndFillsInTwoSteps) {
    // This style runs the test binary again for the child. A plain fork would copy the parent's
    // memory, with a table that earlier tests may have filled.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The child's answer is its exit code, so the checks are gathered in ok and turned into 0 or
    // 1. Their order is the point: read the empty table, fill the generic part (52 texts, kinds 0
    // and 115 still absent), then add the dialect's part, which brings those two.
    EXPECT_EXIT(
        {
            testing::internal::CaptureStdout();  // the reads of unfilled kinds report
            testing::internal::CaptureStderr();
            bool ok = Token::mp_kind_string().empty() && Token::kindToString(kind(0)) == "<kind 0>";
            Token::init_kind2string();
            ok = ok && Token::mp_kind_string().size() == 52 && Token::kindToString(kind(62)) == "EOF" &&
                 Token::kindToString(kind(113)) == "Identifier" && Token::kindToString(kind(0)) == "<kind 0>" &&
                 Token::kindToString(kind(115)) == "<kind 115>";
            CompilerVimraIR::prepare_token_class();
            ok = ok && Token::kindToString(kind(0)) == "None" && Token::kindToString(kind(115)) == "StringLiteral";
            std::exit(ok ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
}

Token token(Token::Kind k, std::string text = "", std::int64_t i = 0, double f = 0.0) {
    Token t;
    t.kind = k;
    t.text = std::move(text);
    t.int_value = i;
    t.float_value = f;
    return t;
}

TEST(TokenDescription, ShowsTheKindAndTheSpellingOrValue) {
    CompilerVimraIR::prepare_token_class();
    // Which field is shown depends on the kind: text for identifiers and strings, the number for
    // literals, even when text is set, as in the second integer case. Floats come out with six
    // significant digits, so 1234567.0 reads 1.23457e+06 and 2.0 reads 2.
    const struct {
        Token token;
        std::string description;
    } cases[] = {
        {token(Token::Identifier, "theta"), "Identifier (theta)"},
        {token(Token::StringLiteral, ""), "StringLiteral (\"\")"},
        {token(Token::StringLiteral, "a'b"), "StringLiteral (\"a'b\")"},
        {token(Token::IntegerLiteral, "", -5), "Integer_Literal (-5)"},
        {token(Token::IntegerLiteral, "IntegerLiteral", 0), "Integer_Literal (0)"},
        {token(Token::FloatLiteral, "", 0, 0.1), "FloatLiteral (0.1)"},
        {token(Token::FloatLiteral, "", 0, 1e-7), "FloatLiteral (1e-07)"},
        {token(Token::FloatLiteral, "", 0, 1234567.0), "FloatLiteral (1.23457e+06)"},
        {token(Token::FloatLiteral, "", 0, 2.0), "FloatLiteral (2)"},
        {token(Token::FloatLiteral, "", 0, -0.5), "FloatLiteral (-0.5)"},
        // Keywords show their kind's text alone, not their spelling.
        {token(Token::RPHI, "RPHI"), "RPhi"},
        {token(Token::MEASURE, "MEASURE"), "MEASURE_KEY"},
        {token(Token::H, "H"), "H"},
        {token(Token::EndOfFile), "EOF"},
        {token(Token::Comma), ","},
    };
    for (const auto& c : cases) EXPECT_EQ(c.token.toString(), c.description) << c.description;
}

TEST(TokenDescription, PragmaTokenFallsBackInsteadOfEndingTheProcess) {
    CompilerVimraIR::prepare_token_class();
    std::string description;
    // Captured because looking up kind 124, which has no text, writes a report; the description
    // then goes on with the fallback and the token's own text.
    const Streams s = captured([&] { description = token(Token::PragmaI, "// i 1 2").toString(); });
    EXPECT_EQ(description, "<kind 124> (// i 1 2)");
    EXPECT_EQ(s.err, without_text_report(124));
}

TEST(TokenDescription, DefaultTokenIsEmpty) {
    const Token t;
    EXPECT_EQ(t.kind, Token::None);
    EXPECT_EQ(t.start_line, 0u);
    EXPECT_EQ(t.end_column, 0u);
    EXPECT_EQ(t.int_value, 0);
    EXPECT_EQ(t.float_value, 0.0);
    EXPECT_FALSE(t.negative);
    EXPECT_TRUE(t.text.empty());
}

}  // namespace
