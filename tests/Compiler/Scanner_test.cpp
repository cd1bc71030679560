// The VimraIR scanner: tokens with their positions and values, comments,
// numbers in every base, strings, operators, and the lexical errors that end
// the scan.
#include "Compiler/CompilerError.h"
#include "Compiler/VimraIRScanner.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using CompilerParser::Token;

// A scan ends in one of two ways, and the tests tell them apart by these fields. On success the
// last token is EndOfFile, message is empty and where is null; on a lexical error there is no
// EndOfFile token, and message and where are both taken from the exception.
struct Scanned {
    std::vector<Token> tokens;  // up to and including the end of input, or up to the error
    std::string errors;         // what the scanner wrote on the error stream
    // The lexical error that ended the scan, if one did.
    std::string message;
    // Null after a scan that reached the end of input, so a test must check it before reading the
    // line or column through it.
    std::shared_ptr<CompilerParser::DebugInfo> where;
};

// Shared driver of the VimraIRScanner tests: it scans the whole text and turns a CompilerError
// into data, so that a table row can expect an error as easily as a token list. An exception of
// another type is not caught here and fails the calling test.
Scanned scan_all(const std::string& text) {
    CompilerVimraIR::prepare_token_class();
    std::istringstream input(text);
    Scanned s;
    // Capturing starts before the scanner is built, and the scanner is built inside the try, so a
    // report or an exception caused by the very first character is recorded like a later one.
    testing::internal::CaptureStderr();
    try {
        CompilerVimraIR::VimraIRScanner scanner(std::make_shared<DebugCallTree>(), &input);
        scanner.prepare_scanner_class();
        for (;;) {
            // The token is stored before its kind is tested, which is why EndOfFile is part of the
            // list. When next() throws, nothing is stored for that call, so the list holds just
            // the tokens completed before the error.
            s.tokens.push_back(scanner.next());
            if (s.tokens.back().kind == Token::EndOfFile) break;
        }
    } catch (const CompilerParser::CompilerError& e) {
        s.message = e.message();
        s.where = e.debugInfo();
    }
    // Placed after the catch so that both outcomes end the capture. GoogleTest allows one stderr
    // capture at a time, so one left open would break the next scan_all call.
    s.errors = testing::internal::GetCapturedStderr();
    return s;
}

// Reduces a scan to its token kinds, for tests where positions and values don't matter. A finished
// scan contributes a trailing EndOfFile, which the tables of valid input append to their rows; a
// failed scan has none, so the error table compares its rows as they stand.
std::vector<Token::Kind> kinds(const Scanned& s) {
    std::vector<Token::Kind> out;
    for (const auto& t : s.tokens) out.push_back(t.kind);
    return out;
}

// kind, start line, start column, end line, end column, integer, float,
// negative flag, text
struct ScanRow {
    // Rows are filled by position, so the order of these fields must match the braces in the
    // table.
    Token::Kind kind;
    // The end is where the scanner stands after the token, one past its last character: QINIT at
    // the start of a line covers columns 1 to 5 and ends at 6. If a newline follows, the end is
    // already column 0 of the next line.
    std::uint64_t sl, sc, el, ec;
    std::int64_t i;
    double f;
    bool negative;
    std::string text;
};

// Compares a scan with its expected rows field by field. It also requires an empty error stream,
// so a token list that is right but came with a report still fails.
void expect_tokens(const std::string& text, const std::vector<ScanRow>& rows) {
    const Scanned s = scan_all(text);
    EXPECT_EQ(s.errors, "") << text;
    // Must be fatal: the loop below indexes tokens by row number and would run past the end if the
    // scan came out shorter. It returns from this helper, not from the calling test.
    ASSERT_EQ(s.tokens.size(), rows.size()) << text;
    for (std::size_t n = 0; n < rows.size(); ++n) {
        const Token& t = s.tokens[n];
        const ScanRow& r = rows[n];
        SCOPED_TRACE("token " + std::to_string(n) + " of: " + text);
        EXPECT_EQ(t.kind, r.kind);
        EXPECT_EQ(t.start_line, r.sl);
        EXPECT_EQ(t.start_column, r.sc);
        EXPECT_EQ(t.end_line, r.el);
        EXPECT_EQ(t.end_column, r.ec);
        EXPECT_EQ(t.int_value, r.i);
        // Exact comparison works because the table uses values a double holds exactly, such as 2.0
        // and -0.5. Integer tokens carry their value here as well as in int_value, so an integer
        // row needs both.
        EXPECT_EQ(t.float_value, r.f);
        EXPECT_EQ(t.negative, r.negative);
        EXPECT_EQ(t.text, r.text);
    }
}

TEST(VimraIRScanner, TokenTableWithPositions) {
    // Columns count from 1; a newline starts the next line at column 0, so
    // the first character of every line is at column 1.
    expect_tokens("QINIT 2\nRX q[1],(-0.5)\n  \"f.txt\" ab_1 // note\n0x1F",
                  {
                      {Token::QINIT, 1, 1, 1, 6, 0, 0.0, false, "QINIT"},
                      // The newline after "2" already stands on line 2.
                      {Token::IntegerLiteral, 1, 7, 2, 0, 2, 2.0, false, ""},
                      {Token::RX, 2, 1, 2, 3, 0, 0.0, false, "RX"},
                      {Token::Q, 2, 4, 2, 5, 0, 0.0, false, "q"},
                      {Token::LBracket, 2, 5, 2, 6, 0, 0.0, false, ""},
                      {Token::IntegerLiteral, 2, 6, 2, 7, 1, 1.0, false, ""},
                      {Token::RBracket, 2, 7, 2, 8, 0, 0.0, false, ""},
                      {Token::Comma, 2, 8, 2, 9, 0, 0.0, false, ""},
                      {Token::LParen, 2, 9, 2, 10, 0, 0.0, false, ""},
                      {Token::FloatLiteral, 2, 10, 2, 14, 0, -0.5, false, ""},
                      {Token::RParen, 2, 14, 3, 0, 0, 0.0, false, ""},
                      {Token::StringLiteral, 3, 3, 3, 10, 0, 0.0, false, "f.txt"},
                      {Token::Identifier, 3, 11, 3, 15, 0, 0.0, false, "ab_1"},
                      {Token::IntegerLiteral, 4, 1, 4, 5, 31, 31.0, false, ""},
                      // The end of input stands one column after the last
                      // character and consumes nothing.
                      {Token::EndOfFile, 4, 5, 4, 5, 0, 0.0, false, ""},
                  });
}

TEST(VimraIRScanner, NumbersInEveryBase) {
    // Underscores are skipped, so 1_000 is 1000 and 0b_101 is 5. A number stops at the first
    // character that cannot continue it, and scanning resumes there: 12abc gives 12 and then the
    // name abc. A minus directly before a digit joins the number, so 3-1 is two integers with no
    // Minus between them, while 3 - 1 has one. The last two rows are keywords that share the
    // literals' kinds and carry the value 0.
    const struct {
        const char* text;
        std::vector<Token::Kind> kinds;
        double first_value;
    } cases[] = {
        {"0x1F", {Token::IntegerLiteral}, 31},
        {"0X1f", {Token::IntegerLiteral}, 31},
        {"0o17", {Token::IntegerLiteral}, 15},
        {"0O17", {Token::IntegerLiteral, Token::Identifier}, 0},  // only lower-case o
        {"0b_101", {Token::IntegerLiteral}, 5},
        {"0B11", {Token::IntegerLiteral}, 3},
        {"1_000", {Token::IntegerLiteral}, 1000},
        {"007", {Token::IntegerLiteral}, 7},
        {".5", {Token::FloatLiteral}, 0.5},
        {"1e3", {Token::FloatLiteral}, 1000},
        {"2E-2", {Token::FloatLiteral}, 0.02},
        {"2e+2", {Token::FloatLiteral}, 200},
        {"1.", {Token::FloatLiteral}, 1},
        {"-0.5", {Token::FloatLiteral}, -0.5},
        {"3.25", {Token::FloatLiteral}, 3.25},
        {"3-1", {Token::IntegerLiteral, Token::IntegerLiteral}, 3},
        {"3 - 1", {Token::IntegerLiteral, Token::Minus, Token::IntegerLiteral}, 3},
        {"12abc", {Token::IntegerLiteral, Token::Identifier}, 12},
        {"IntegerLiteral", {Token::IntegerLiteral}, 0},
        {"FloatLiteral", {Token::FloatLiteral}, 0},
    };
    for (const auto& c : cases) {
        const Scanned s = scan_all(c.text);
        auto expected = c.kinds;
        expected.push_back(Token::EndOfFile);
        EXPECT_EQ(kinds(s), expected) << c.text;
        // The first token's value is read from float_value for integers too, so one column of
        // doubles serves both kinds.
        EXPECT_EQ(s.tokens[0].float_value, c.first_value) << c.text;
        EXPECT_EQ(s.errors, "") << c.text;
    }
    // The table checks just the first token's value, so the second token of 3-1 is checked here:
    // its sign is in the value, -1, and also in the flag.
    const Scanned minus = scan_all("3-1");
    EXPECT_EQ(minus.tokens[1].int_value, -1);
    EXPECT_TRUE(minus.tokens[1].negative);
    EXPECT_FALSE(scan_all("-0.5").tokens[0].negative);  // only integers carry the flag
}

TEST(VimraIRScanner, IntegerLiteralsAtTheEndsOf64Bits) {
    // A literal beyond 64 bits is marked, not refused: the parser refuses it
    // where it is used, naming what it stood for.
    const struct {
        const char* text;
        // The 64 bits of the literal read as a signed number: 2^64 - 1 has all bits set and
        // becomes -1, and 2^63 becomes the smallest int64. In the rows that overflow this value is
        // not compared.
        std::int64_t value;
        // Needed beside the value because 9223372036854775808 and -9223372036854775808 both end up
        // as the smallest int64; the flag alone tells them apart.
        bool negative;
        // The limit depends on the sign. Without a minus the literal may go up to 2^64 - 1, so
        // 18446744073709551616 is the first to overflow; with a minus it may go down to -2^63, so
        // -9223372036854775809 overflows.
        bool overflows;
    } cases[] = {
        {"18446744073709551615", -1, false, false},  // all 64 bits set
        {"0xFFFFFFFFFFFFFFFF", -1, false, false},
        {"9223372036854775808", std::numeric_limits<std::int64_t>::min(), false, false},
        {"-9223372036854775808", std::numeric_limits<std::int64_t>::min(), true, false},
        {"-9223372036854775809", std::numeric_limits<std::int64_t>::max(), true, true},
        {"18446744073709551616", 0, false, true},
        {"0x10000000000000000", 0, false, true},
        {"99999999999999999999999", 0, false, true},
    };
    for (const auto& c : cases) {
        const Scanned s = scan_all(c.text);
        // One literal and EndOfFile: even a number far too long stays a single token and does not
        // stop the scan.
        ASSERT_EQ(s.tokens.size(), 2u) << c.text;
        EXPECT_EQ(s.tokens[0].kind, Token::IntegerLiteral) << c.text;
        if (!c.overflows) {
            EXPECT_EQ(s.tokens[0].int_value, c.value) << c.text;
        }
        EXPECT_EQ(s.tokens[0].negative, c.negative) << c.text;
        EXPECT_EQ(s.tokens[0].overflow, c.overflows) << c.text;
        EXPECT_EQ(s.errors, "") << c.text;
    }
}

// A float literal too small for a double reads as the 0 it rounds to (with
// its sign); one that is merely subnormal keeps its value.
TEST(VimraIRScanner, FloatLiteralsTooSmallForADoubleReadAsZero) {
    // The smallest positive double is about 4.9e-324, so 1e-400 rounds to 0, while 1e-310 is below
    // the normal range but still representable. The last row is 1e-401 times 1e10, or 1e-391: it
    // underflows although its exponent is positive, so the exponent's sign alone cannot decide
    // between too small and too large.
    const struct {
        std::string text;
        double value;
    } cases[] = {
        {"1e-400", 0.0},
        {"-1e-400", -0.0},
        {"1e-310", 1e-310},
        // No negative exponent, yet far below the smallest double.
        {"0." + std::string(400, '0') + "1e10", 0.0},
    };
    for (const auto& c : cases) {
        const Scanned s = scan_all(c.text);
        // The extra parentheses around the vector keep the commas of its braced list from
        // splitting the macro's arguments.
        ASSERT_EQ(kinds(s), (std::vector<Token::Kind>{Token::FloatLiteral, Token::EndOfFile})) << c.text;
        EXPECT_EQ(s.tokens[0].float_value, c.value) << c.text;
        // Equality treats 0.0 and -0.0 as the same, so the sign of zero needs its own check.
        EXPECT_EQ(std::signbit(s.tokens[0].float_value), std::signbit(c.value)) << c.text;
        EXPECT_EQ(s.errors, "") << c.text;
    }
}

// Text the scanner cannot read ends the scan: one "Error at line" report at
// the start of the offending text, which the message shows, and a
// CompilerError at the same place. Nothing after it is read.
TEST(VimraIRScanner, LexicalErrorsEndTheScanAtTheOffendingText) {
    const struct {
        // A std::string rather than a char pointer, because several rows contain NUL bytes. Those
        // rows pass their length explicitly; without it the text would be cut at the first NUL.
        std::string text;
        std::vector<Token::Kind> before;  // the tokens read before the error
        std::uint64_t line;
        std::uint64_t column;
        // The offending text is shown shortened when long: the row of 30 x's expects the quote and
        // 23 of them, 24 characters, before the dots. An unknown character is given as its signed
        // char value, so byte 0xC3, which is 195, appears as 195 - 256 = -61; the byte in hex
        // follows unless the character can be shown itself.
        std::string message;
    } cases[] = {
        {"RX q[0],(0x1.8)", {Token::RX, Token::Q, Token::LBracket, Token::IntegerLiteral, Token::RBracket,
                             Token::Comma, Token::LParen}, 1, 10, "Float literals are only allowed in base 10 (0x1.8)"},
        {"0xA.5", {}, 1, 1, "Float literals are only allowed in base 10 (0xA.5)"},
        {"0b.", {}, 1, 1, "Float literals are only allowed in base 10 (0b.)"},
        {"0o7e1", {}, 1, 1, "Float literals are only allowed in base 10 (0o7e1)"},
        {"(0x-5)", {Token::LParen}, 1, 2, "Negative numbers are only allowed in base 10 (0x-5)"},
        {"q[0b]", {Token::Q, Token::LBracket}, 1, 3, "Integer literal without digits (0b)"},
        {"0x", {}, 1, 1, "Integer literal without digits (0x)"},
        {"X 0o_", {Token::X}, 1, 3, "Integer literal without digits (0o)"},
        {"1e309", {}, 1, 1, "Float literal out of the range of double (1e309)"},
        // An exponent marker without digits: a cut-off number, not its prefix.
        {"1e", {}, 1, 1, "Float literal without exponent digits (1e)"},
        {"RX q[0],(2e+)", {Token::RX, Token::Q, Token::LBracket, Token::IntegerLiteral, Token::RBracket,
                           Token::Comma, Token::LParen}, 1, 10, "Float literal without exponent digits (2e+)"},
        {"-1.5E-", {}, 1, 1, "Float literal without exponent digits (-1.5E-)"},
        {"1.5e x", {}, 1, 1, "Float literal without exponent digits (1.5e)"},
        {"H\n q[0],(-2e400)", {Token::H, Token::Q, Token::LBracket, Token::IntegerLiteral, Token::RBracket,
                               Token::Comma, Token::LParen}, 2, 8, "Float literal out of the range of double (-2e400)"},
        // A positive exponent, yet far beyond the largest double.
        {"1" + std::string(400, '0') + "e-10", {}, 1, 1,
         "Float literal out of the range of double (100000000000000000000000...)"},
        {"$$$ QINIT 2 H q[0]", {}, 1, 1, "Unknown character '36' ($)"},
        {"a\fb", {Token::Identifier}, 1, 2, "Unknown character '12' (byte 0x0C)"},
        {"\xC3\xA9", {}, 1, 1, "Unknown character '-61' (byte 0xC3)"},
        {"H\n\xFF", {Token::H}, 2, 1, "Unknown character '-1' (byte 0xFF)"},
        // A NUL byte is no end of input, wherever it stands.
        // (Read while the name before it is, so that name is never given.)
        {std::string("H\0X", 3), {}, 1, 2, "Unknown character '0' (byte 0x00)"},
        {std::string("H /* a\n\0 */ X", 13), {Token::H}, 2, 1, "Unknown character '0' (byte 0x00)"},
        {std::string("// a \0\nX", 8), {}, 1, 6, "Unknown character '0' (byte 0x00)"},
        {std::string("include \"a\0\"", 12), {Token::INCLUDE}, 1, 11, "Unknown character '0' (byte 0x00)"},
        {std::string("\0", 1), {}, 1, 1, "Unknown character '0' (byte 0x00)"},
        // Unterminated literal and comment: refused where they open.
        {"H q[0] /* X q[1]", {Token::H, Token::Q, Token::LBracket, Token::IntegerLiteral, Token::RBracket}, 1, 8,
         "Block comment /* is not closed before the end of the input"},
        {"/*/ X", {}, 1, 1, "Block comment /* is not closed before the end of the input"},
        {"include \"abc\nQINIT 2\nH q[0]", {Token::INCLUDE}, 1, 9,
         "String literal \"abc... is not closed before the end of the input"},
        {"'" + std::string(30, 'x'), {}, 1, 1,
         "String literal '" + std::string(23, 'x') + "... is not closed before the end of the input"},
    };
    for (const auto& c : cases) {
        const Scanned s = scan_all(c.text);
        EXPECT_EQ(kinds(s), c.before) << c.text;
        // Fatal, because the next lines read through the pointer, which is null if the scan ended
        // without an error.
        ASSERT_TRUE(s.where) << c.text;
        EXPECT_EQ(s.where->line, c.line) << c.text;
        EXPECT_EQ(s.where->column, c.column) << c.text;
        EXPECT_EQ(s.where->file, "<input>") << c.text;
        EXPECT_EQ(s.message, c.message) << c.text;
        // Comparing the whole captured text, not searching in it, proves that the error was
        // reported once and that nothing else was written.
        EXPECT_EQ(s.errors, "Error at line " + std::to_string(c.line) + ", column " + std::to_string(c.column) +
                                ": " + c.message + "\n")
            << c.text;
    }
}

TEST(VimraIRScanner, CommentsAndBlanks) {
    const struct {
        const char* text;
        std::vector<Token::Kind> kinds;
    } cases[] = {
        {"/* x */X", {Token::X}},
        {"/* a * / b **/ H", {Token::H}},
        {"/**/Y", {Token::Y}},
        {"\t\r\n H \r\n", {Token::H}},
        {"// only a comment", {}},
        {"", {}},
        // Line comments are plain comments whatever they hold: no pragma
        // tokens, so "// go 2 steps" cannot break a program.
        {"// go 2 steps\nH", {Token::H}},
        {"// i 1 2\nX // o 3 4", {Token::X}},
        {"// hi 5\nQINIT", {Token::QINIT}},
        {"X//c\n//d\n/*e*/ //f\nY", {Token::X, Token::Y}},
        {"a / b", {Token::Identifier, Token::Slash, Token::Identifier}},
    };
    for (const auto& c : cases) {
        const Scanned s = scan_all(c.text);
        auto expected = c.kinds;
        expected.push_back(Token::EndOfFile);
        EXPECT_EQ(kinds(s), expected) << c.text;
        EXPECT_EQ(s.errors, "") << c.text;
    }
}

TEST(VimraIRScanner, OperatorsTakeTheLongestSpelling) {
    // The blanks separate spellings that would otherwise merge, and they keep the lone minus and
    // dot from meeting a character that would change their meaning. The expected list follows the
    // same order as this text.
    const Scanned s = scan_all(
        "! != % %= & && &= ( ) * ** **= *= + ++ += , - -= -> . / /= : ; < << <<= <= = == > >= >> >>= @ [ ] ^ ^= "
        "{ } | |= || ~ ~=");
    EXPECT_EQ(kinds(s), (std::vector<Token::Kind>{
                            Token::ExclamationPoint, Token::NotEquals, Token::Percent, Token::PercentEquals,
                            Token::Ampersand, Token::DoubleAmpersand, Token::AmpersandEquals, Token::LParen,
                            Token::RParen, Token::Asterisk, Token::DoubleAsterisk, Token::DoubleAsteriskEquals,
                            Token::AsteriskEquals, Token::Plus, Token::DoublePlus, Token::PlusEquals, Token::Comma,
                            Token::Minus, Token::MinusEquals, Token::Arrow, Token::Dot, Token::Slash,
                            Token::SlashEquals, Token::Colon, Token::Semicolon, Token::LessThan, Token::LeftShift,
                            Token::LeftShiftEquals, Token::LessThanEquals, Token::Equals, Token::EqualsEquals,
                            Token::GreaterThan, Token::GreaterThanEquals, Token::RightShift,
                            Token::RightShiftEquals, Token::At, Token::LBracket, Token::RBracket, Token::Caret,
                            Token::CaretEquals, Token::LBrace, Token::RBrace, Token::Pipe, Token::PipeEquals,
                            Token::DoublePipe, Token::Tilde, Token::TildeEquals, Token::EndOfFile}));
    EXPECT_EQ(s.errors, "");
    // Without blanks the longest operator wins at each step.
    EXPECT_EQ(kinds(scan_all("<<==>>>")), (std::vector<Token::Kind>{Token::LeftShiftEquals, Token::Equals,
                                                                   Token::RightShift, Token::GreaterThan,
                                                                   Token::EndOfFile}));
    // A minus before > starts the arrow, not a number. The arrow covers columns 2 and 3, so its
    // end is 4.
    const Scanned arrow = scan_all("a->b");
    EXPECT_EQ(arrow.tokens[1].start_column, 2u);
    EXPECT_EQ(arrow.tokens[1].end_column, 4u);
}

TEST(VimraIRScanner, KeywordsAreCaseSensitiveAndTwoSpellingsShareAKind) {
    // Case decides between keyword and name in both directions: CNOT and PI are keywords in upper
    // case, q and c in lower case. RPhi and RPHI are two accepted spellings of one kind, while
    // rphi is a plain name.
    const Scanned s = scan_all("H h cnot CNOT PI pi RPhi RPHI rphi MEASURE NOT q c Q");
    EXPECT_EQ(kinds(s), (std::vector<Token::Kind>{Token::H, Token::Identifier, Token::Identifier, Token::CNOT,
                                                  Token::PI, Token::Identifier, Token::RPHI, Token::RPHI,
                                                  Token::Identifier, Token::MEASURE, Token::NOT, Token::Q, Token::C,
                                                  Token::Identifier, Token::EndOfFile}));
    // Since the kind is the same for both, text is the one field checked here that still tells
    // which spelling was used.
    EXPECT_EQ(s.tokens[6].text, "RPhi");
    EXPECT_EQ(s.tokens[7].text, "RPHI");
}

TEST(VimraIRScanner, KeywordTableHoldsEveryVimraIRSpelling) {
    // 63 spellings; the three comment words can never be names.
    const char* words[] = {"vimrair", "include", "PI",    "QINIT",   "CREG",    "q",          "c",       "BARRIER",
                           "QGATE",   "ENDQGATE", "ECHO",  "H",       "X",       "NOT",        "P",       "T",
                           "S",       "Y",        "Z",     "X1",      "Y1",      "Z1",         "I",       "U2",
                           "RPhi",    "RPHI",     "U3",    "U4",      "RX",      "RY",         "RZ",      "U1",
                           "CNOT",    "CZ",       "CU",    "ISWAP",   "SQISWAP", "SWAP",       "ISWAPTHETA", "CR",
                           "CP",      "RXX",      "RYY",   "RZZ",     "RZX",     "TOFFOLI",    "DAGGER",  "ENDDAGGER",
                           "CONTROL", "ENDCONTROL", "QIF", "ELSE",    "ENDQIF",  "QWHILE",     "ENDQWHILE", "MEASURE",
                           "RESET",   "IntegerLiteral", "FloatLiteral", "REALEXP"};
    std::string text;
    for (const char* w : words) text += std::string(w) + " ";
    const Scanned s = scan_all(text);
    // One token per word plus EndOfFile. A word the scanner split or merged would shift the
    // pairing of words and tokens below, so the test stops here.
    ASSERT_EQ(s.tokens.size(), std::size(words) + 1);
    // The words stand in the order of their kinds' numbers, starting at 126: vimrair is 126,
    // include 127, and RPhi, at index 24, is 150. Inserting, removing or reordering kinds in that
    // range makes this test fail.
    int expected = 126;
    for (std::size_t n = 0; n < std::size(words); ++n) {
        const std::string w = words[n];
        int want = 0;
        if (w == "RPHI") {
            // The second spelling reuses the number of RPhi and does not advance the counter, so
            // U3, the next word, gets 151. The other three exceptions also have numbers outside
            // the run and leave the counter alone.
            want = 150;
        } else if (w == "IntegerLiteral") {
            want = 116;
        } else if (w == "FloatLiteral") {
            want = 117;
        } else if (w == "REALEXP") {
            want = 184;
        } else {
            want = expected++;
        }
        EXPECT_EQ(static_cast<int>(s.tokens[n].kind), want) << w;
    }
    // Of the 60 words, 56 take a number from the run, so the counter ends at 126 + 56 = 182. This
    // catches a word added to or dropped from the list above.
    EXPECT_EQ(expected, 182);
}

TEST(Scanner, BaseScannerKnowsNoLanguage) {
    std::istringstream input("H q[0]");
    CompilerParser::Scanner scanner(nullptr, &input);
    // Called first on purpose: the character and position checks that follow then show that the
    // base next() consumed nothing. A null first argument is accepted, while a null input stream
    // is refused with std::invalid_argument.
    EXPECT_EQ(scanner.next().kind, Token::None);
    EXPECT_EQ(scanner.currentChar(), 'H');  // the first character is read at construction
    EXPECT_EQ(scanner.line(), 1u);
    EXPECT_EQ(scanner.column(), 1u);
    EXPECT_THROW(CompilerParser::Scanner(nullptr, nullptr), std::invalid_argument);
}

TEST(Scanner, DigitsOfEachBase) {
    using CompilerParser::Scanner;
    EXPECT_TRUE(Scanner::isValidDigit(2, '1'));
    EXPECT_FALSE(Scanner::isValidDigit(2, '2'));
    EXPECT_TRUE(Scanner::isValidDigit(8, '7'));
    EXPECT_FALSE(Scanner::isValidDigit(8, '8'));
    EXPECT_TRUE(Scanner::isValidDigit(10, '9'));
    EXPECT_FALSE(Scanner::isValidDigit(10, 'a'));
    EXPECT_TRUE(Scanner::isValidDigit(16, 'F'));
    EXPECT_FALSE(Scanner::isValidDigit(16, 'g'));
    // Base 3 is not supported, so even a digit that would be valid in it is rejected.
    EXPECT_FALSE(Scanner::isValidDigit(3, '1'));
    EXPECT_EQ(Scanner::parseIntegerLiteral("ff", 16), 255);
    // No digits give 0 without an error; refusing a prefix without digits, such as 0x, is left to
    // the lexical errors tested above.
    EXPECT_EQ(Scanner::parseIntegerLiteral("", 10), 0);
    // Starts as true so that the check after the call proves the function writes false, not merely
    // that it leaves the variable alone. The value is 7*64 + 7*8 + 7 = 511. The calls above show
    // that the pointer may be omitted.
    bool overflow = true;
    EXPECT_EQ(Scanner::parseIntegerLiteral("777", 8, &overflow), 511);
    EXPECT_FALSE(overflow);
}

TEST(Scanner, PeekLooksAheadWithoutMoving) {
    std::istringstream input("ab\nc");
    CompilerParser::Scanner scanner(nullptr, &input);
    EXPECT_EQ(scanner.peek(), 'b');
    EXPECT_EQ(scanner.currentChar(), 'a');
    scanner.nextCh();
    scanner.nextCh();
    EXPECT_EQ(scanner.currentChar(), '\n');
    // The line number rises as soon as the newline becomes the current character, not when it is
    // passed. This is why a token directly before a newline ends at column 0 of the next line.
    EXPECT_EQ(scanner.line(), 2u);
    EXPECT_EQ(scanner.column(), 0u);
    scanner.nextCh();
    EXPECT_EQ(scanner.column(), 1u);
    scanner.nextCh();
    // The end of input reads as character 0, the same value as a NUL byte, so this value alone
    // does not prove the end; the error table expects a real NUL to be reported.
    EXPECT_EQ(scanner.currentChar(), 0);
    EXPECT_EQ(scanner.peek(), 0);
    scanner.nextCh();  // stays at the end
    // Moving on at the end changes nothing: c was at column 1, the end is at column 2, and a
    // further call must not count past it, or the position of EndOfFile would drift.
    EXPECT_EQ(scanner.column(), 2u);
}

}  // namespace
