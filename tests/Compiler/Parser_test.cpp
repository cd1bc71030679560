// The parser framework: the token window, expect and its messages, the
// positioned error line and exception, nested inputs, the expression grammar
// and the nesting bound.
#include "ExpressionParserFixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace {

using frontend_test::ExpressionParser;
using namespace CompilerParser;

// Runs f, which must throw CompilerError; checks the error line written
// before the throw and returns the error.
template <class F>
CompilerError expect_compiler_error(F&& f, const std::string& line) {
    // Capturing starts before f runs because the line is written ahead of the throw. GoogleTest
    // allows one stderr capture at a time, so both the catch branch and the path without an
    // exception end it with GetCapturedStderr, which lets the next call start its own.
    testing::internal::CaptureStderr();
    try {
        f();
    } catch (const CompilerError& e) {
        // The whole captured text is compared, so a second report or a missing line end fails here
        // as much as wrong wording.
        EXPECT_EQ(testing::internal::GetCapturedStderr(), line + "\n");
        return e;
    }
    testing::internal::GetCapturedStderr();
    ADD_FAILURE() << "no CompilerError, expected: " << line;
    // Only there to give the function a return value after the failure has been recorded; its
    // debug info is null.
    return CompilerError("", nullptr);
}

// The constructor already fills the window, so H is current before any scan. A scan returns false
// while its input goes on, and also at the end of the top-level input. A matching expect returns
// the token it matched and moves past it, which is why "[" is current after Q.
TEST(Parser, WindowHoldsPreviousCurrentAndNext) {
    ExpressionParser p("H q [ 0 ]");
    EXPECT_EQ(p.current().kind, Token::H);
    EXPECT_FALSE(p.scan());
    EXPECT_EQ(p.current().kind, Token::Q);
    EXPECT_EQ(p.expect(Token::Q).kind, Token::Q);
    EXPECT_EQ(p.current().kind, Token::LBracket);
    // From "[" the three scans pass 0 and "]" and arrive at the end of the input.
    p.scan();
    p.scan();
    p.scan();
    EXPECT_EQ(p.current().kind, Token::EndOfFile);
    // The top-level input stays at its end.
    EXPECT_FALSE(p.scan());
    EXPECT_FALSE(p.scan());
    EXPECT_EQ(p.current().kind, Token::EndOfFile);
}

TEST(Parser, ExpectMismatchWritesThePositionedLineAndThrows) {
    ExpressionParser p("\n\n      ,");  // the comma stands at line 3, column 7
    const CompilerError e = expect_compiler_error([&] { p.expect(Token::RParen); },
                                                  "Error at line 3, column 7: Expected ')', got ','.\n"
                                                  "Expected(int) '59', got(int) '64'.");
    // The message carries no position; that stands only in the written line and in debugInfo. The
    // numbers are the integer values of the token kinds, so renumbering Token::Kind changes these
    // texts.
    EXPECT_EQ(e.message(), "Expected ')', got ','.\nExpected(int) '59', got(int) '64'.");
    EXPECT_EQ(std::string(e.what()), e.message());
    // An ASSERT, because the lines below dereference the pointer.
    ASSERT_TRUE(e.debugInfo());
    EXPECT_EQ(e.debugInfo()->line, 3u);
    EXPECT_EQ(e.debugInfo()->column, 7u);
    EXPECT_EQ(e.debugInfo()->file, "<input>");
    EXPECT_FALSE(e.debugInfo()->parent);
    // The tokens stay where they were.
    EXPECT_EQ(p.current().kind, Token::Comma);
}

TEST(Parser, ExpectContextFollowsTheFirstSentence) {
    ExpressionParser p("x", std::string("gates.vir"));
    // The context goes in between the first sentence and the line break, so the line with the two
    // kind numbers stays last.
    const CompilerError e = expect_compiler_error([&] { p.expect(Token::LParen, std::string("after if keyword.")); },
                                                  "Error at line 1, column 1: Expected '(', got 'Identifier'. "
                                                  "after if keyword.\nExpected(int) '58', got(int) '113'.");
    EXPECT_EQ(e.debugInfo()->file, "gates.vir");
}

TEST(Parser, ExpectOfAKindWithoutTextStillThrows) {
    ExpressionParser p("x");
    // Standard output is captured as well and dropped. The check on stderr is a search, not an
    // equality, so other text around the error line is allowed.
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    EXPECT_THROW(p.expect(Token::IfKeyword), CompilerError);
    testing::internal::GetCapturedStdout();
    const std::string err = testing::internal::GetCapturedStderr();
    // A kind that has no text is named by its number in the message.
    EXPECT_NE(err.find("Error at line 1, column 1: Expected '<kind 14>', got 'Identifier'."), std::string::npos);
}

TEST(Parser, MakeDebugInfoRecordsTheTokenWithoutReporting) {
    ExpressionParser p("  H");
    testing::internal::CaptureStderr();
    const auto info = p.makeDebugInfo(p.current());
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(info->line, 1u);
    EXPECT_EQ(info->column, 3u);
    EXPECT_EQ(info->file, "<input>");
}

TEST(Parser, NestedInputIsPoppedAtItsEnd) {
    ExpressionParser p("A B");
    // The outer input keeps its own window while the nested one is on top: A stays its current
    // token, and its position becomes the parent of errors raised inside.
    p.openNested("X Y", "inner.vir");
    EXPECT_EQ(p.inputs(), 2u);
    EXPECT_EQ(p.current().kind, Token::X);
    const CompilerError e = expect_compiler_error([&] { p.expect(Token::Comma); },
                                                  "Error at line 1, column 1: Expected ',', got 'X'.\n"
                                                  "Expected(int) '64', got(int) '138'.");
    EXPECT_EQ(e.debugInfo()->file, "inner.vir");
    ASSERT_TRUE(e.debugInfo()->parent);  // the position of the include
    EXPECT_EQ(e.debugInfo()->parent->file, "<input>");
    EXPECT_EQ(e.debugInfo()->parent->column, 1u);
    // The failed expect consumed nothing and left the nested input on the stack, so this scan goes
    // from X to Y.
    EXPECT_FALSE(p.scan());
    EXPECT_EQ(p.current().kind, Token::Y);
    EXPECT_TRUE(p.scan());  // the nested input ended
    EXPECT_EQ(p.inputs(), 1u);
    EXPECT_FALSE(p.includePosition());
    // Popping brings back the outer window as it was: the current token is A, not B, so the scan
    // that ended the nested input consumed nothing of the outer one.
    EXPECT_EQ(p.current().text, "A");
}

TEST(Parser, EmptyStackHasNoScanner) {
    ExpressionParser p("1");
    EXPECT_NO_THROW(p.parseExpression());
    // Deriving gives access to the scanner stack, which is cleared after the base constructor has
    // filled it.
    struct Emptied : ExpressionParser {
        Emptied() : ExpressionParser("") { m_scanner_stack.clear(); }
    } empty;
    // The unary plus turns each lambda into a plain function pointer. The lambdas have four
    // different types, and the braced list needs a single one for the loop to compile.
    for (auto op : {+[](Parser& q) { q.current(); }, +[](Parser& q) { q.scan(); },
                    +[](Parser& q) { q.expect(Token::Comma); }, +[](Parser& q) { q.parseExpression(); }}) {
        try {
            op(empty);
            ADD_FAILURE() << "no exception";
        } catch (const std::runtime_error& e) {
            EXPECT_EQ(std::string(e.what()), "No scanner available");
        }
    }
    EXPECT_THROW(Parser::ScannerState(nullptr), std::invalid_argument);
}

// ---- Expressions ---------------------------------------------------------

struct Parsed {
    double fp;
    Token::Kind next;  // the token left after the expression
};

Parsed parse_fp(const std::string& text) {
    ExpressionParser p(text);
    const auto e = p.parseExpression();
    return {e->getFP(), p.current().kind};
}

// Comparisons bind tighter than "+" here, unlike in C: "1 + 2 < 4" is 1 + 1 = 2, where C gives 1.
// Likewise "2^3^2" is 8^2 = 64, not 2^9 = 512.
TEST(ExpressionGrammar, PrecedenceAndAssociativity) {
    const struct {
        const char* text;
        double value;
    } cases[] = {
        {"2^3^2", 64},           // left-associative power
        {"2^-1", 0.5},           // -1 is one literal
        {"2 * -(1+1)", -4},      // a prefix "-" inside a primary
        {"1 + 2 < 4", 2},        // 1 + (2 < 4)
        {"2 < 4 + 1", 2},        // (2 < 4) + 1
        {"- 2^2", -4},           // a leading "-" covers the whole first term
        {"2 * - 2^2", 8},        // 2 * ((-2)^2)
        {"- 2 * 3 + 1", -5},     // -(2*3) + 1
        {"! 0 + 1", 2},          // (!0) + 1
        {"~ 0", -1},
        {"4 - 1", 3},
        {"8 / 2 / 2", 2},        // left-associative division
        {"7 / 2", 3.5},
        {"(1 + 2) * 3", 9},
        {"3 == 3 != 0", 1},
        {"1.5e1 - .5", 14.5},
        {"pi / 2", M_PI / 2},
        {"2 >= 2", 1},
        {"2 <= 1", 0},
        {"2 > 1 + 1", 2},
    };
    for (const auto& c : cases) {
        const Parsed r = parse_fp(c.text);
        EXPECT_DOUBLE_EQ(r.fp, c.value) << c.text;
        // The value alone can hide a parse that stopped early: "3 == 3 != 0" is 1 in full, but "3
        // == 3" is 1 too. Reaching the end of the input rules that out.
        EXPECT_EQ(r.next, Token::EndOfFile) << c.text;
    }
}

// A token that is no operator of the grammar raises no error; it stays current for the caller to
// deal with. Blanks matter for the minus: "4-1" scans as two literals and yields 4, while "4 - 1"
// in the table above yields 3.
TEST(ExpressionGrammar, UnknownOperatorsEndTheExpression) {
    const struct {
        const char* text;
        double value;
        Token::Kind next;
    } cases[] = {
        {"4-1", 4, Token::IntegerLiteral},  // the literal 4, then the literal -1
        {"1 && 2", 1, Token::DoubleAmpersand},
        {"5 % 2", 5, Token::Percent},
        {"1 << 2", 1, Token::LeftShift},
        {"3 | 1", 3, Token::Pipe},
        {"2 ** 2", 2, Token::DoubleAsterisk},
        {"1 ]", 1, Token::RBracket},
    };
    for (const auto& c : cases) {
        const Parsed r = parse_fp(c.text);
        EXPECT_EQ(r.fp, c.value) << c.text;
        EXPECT_EQ(r.next, c.next) << c.text;
    }
    // Function names have no VimraIR spelling: sin is a name.
    ExpressionParser p("sin(1)");
    const auto e = p.parseExpression();
    EXPECT_EQ(e->getName(), "IdentifierExpr (sin)");
    // No call is parsed: the name is the complete expression and the parenthesis is left over.
    EXPECT_EQ(p.current().kind, Token::LParen);
}

TEST(ExpressionGrammar, NodesOfEachPrimary) {
    ExpressionParser p("-3");
    const auto c = std::dynamic_pointer_cast<Constant>(p.parseExpression());
    // The cast gives null for any other node class, so this checks the class and guards the lines
    // below.
    ASSERT_TRUE(c);
    // The sign belongs to the literal, so "-3" is one signed constant and no UnaryExpression.
    // Without a sign "3" is unsigned, whereas the real 2.5 is signed all the same.
    EXPECT_TRUE(c->isSigned());
    EXPECT_FALSE(c->isFloating());
    ExpressionParser q("3");
    EXPECT_FALSE(std::dynamic_pointer_cast<Constant>(q.parseExpression())->isSigned());
    ExpressionParser f("2.5");
    const auto fc = std::dynamic_pointer_cast<Constant>(f.parseExpression());
    EXPECT_TRUE(fc->isFloating());
    EXPECT_TRUE(fc->isSigned());
    // With a blank and a name after it the minus cannot be part of a literal, so it becomes a node
    // of its own.
    ExpressionParser u("- x");
    const auto un = std::dynamic_pointer_cast<UnaryExpression>(u.parseExpression());
    ASSERT_TRUE(un);
    EXPECT_EQ(un->op(), UnaryExpression::Negate);
    EXPECT_EQ(un->operand()->getName(), "IdentifierExpr (x)");
    ExpressionParser b("1 != 2");
    const auto bin = std::dynamic_pointer_cast<BinaryExpression>(b.parseExpression());
    ASSERT_TRUE(bin);
    EXPECT_EQ(bin->op(), BinaryExpression::NotEqual);
}

// The position is that of the token found where an operand was due: "1 + H" fails at column 5, not
// at the start. In "(1" the operand is complete, so the message is that of expect for the missing
// parenthesis, one column past the text.
TEST(ExpressionGrammar, TokensThatStartNoExpression) {
    const struct {
        const char* text;
        std::string line;
    } cases[] = {
        {"PI", "Error at line 1, column 1: Expected expression, got PI."},
        {"  ]", "Error at line 1, column 3: Expected expression, got ]."},
        {"", "Error at line 1, column 1: Expected expression, got EOF."},
        {"'s'", "Error at line 1, column 1: Expected expression, got StringLiteral (\"s\")."},
        {"1 + H", "Error at line 1, column 5: Expected expression, got H."},
        {"(1", "Error at line 1, column 3: Expected ')', got 'EOF'.\nExpected(int) '59', got(int) '62'."},
    };
    for (const auto& c : cases) {
        ExpressionParser p(c.text);
        expect_compiler_error([&] { p.parseExpression(); }, c.line);
    }
}

std::string repeat_text(const std::string& s, std::size_t n) {
    std::string out;
    for (std::size_t i = 0; i < n; ++i) out += s;
    return out;
}

TEST(ExpressionGrammar, NestingIsBoundedWithAPositionedError) {
    // Two separate bounds: this one counts levels open at the same time during parsing, the next
    // the height of the finished tree. A long chain such as 1 + 1 + 1 opens no level, yet its tree
    // grows by one with each operator.
    const std::size_t limit = Parser::kMaxNestingDepth;
    const std::size_t height = Parser::kMaxExpressionHeight;
    // Within the bounds: parentheses and prefix signs up to the limit (the
    // value inside takes no level, nor does a leading "-").
    {
        ExpressionParser p(repeat_text("(", limit) + "1" + repeat_text(")", limit));
        EXPECT_EQ(p.parseExpression()->getSInt(), 1);
        // One sign more than the limit fits because the first takes no level. An odd number of
        // signs gives -1, an even number 1: a limit of 64 means 65 signs and -1.
        ExpressionParser q(repeat_text("- ", limit + 1) + "1");
        EXPECT_EQ(q.parseExpression()->getSInt(), (limit + 1) % 2 ? -1 : 1);
        // A single literal has height 1 and each addition adds one, so height - 1 additions reach
        // the bound exactly, and the sum of the ones equals height.
        ExpressionParser r("1" + repeat_text(" + 1", height - 1));  // a tree of the largest height
        EXPECT_EQ(r.parseExpression()->getSInt(), static_cast<std::int64_t>(height));
    }
    const std::string message = "Nesting deeper than " + std::to_string(limit) + " levels is not supported.";
    const std::string too_tall = "Expression deeper than " + std::to_string(height) + " levels is not supported.";
    // Nesting errors stand at the token that would open the level too many. In "-(" repeated,
    // parenthesis k is at column 2k, so number limit + 1 is at 2 * limit + 2. In "- " repeated,
    // sign k is at 2k - 1, and sign limit + 2 is the first beyond the bound, at 2 * limit + 3.
    const auto at = [](std::size_t column) { return "Error at line 1, column " + std::to_string(column) + ": "; };
    // Height errors stand at the token after the operand that made the tree too tall. In the sum,
    // operand number height after the first "1" is at column 4 * height + 1, so the next "+" is at
    // 4 * height + 3. In the power chain that token is the end of the input, at 2 * height + 2.
    const struct {
        std::string text;
        std::string line;
    } cases[] = {
        {repeat_text("(", 100000) + "1", at(limit + 1) + message},
        // Only the parentheses nest here: a leading "-" is no primary.
        {repeat_text("-(", 1200) + "1", at(2 * limit + 2) + message},
        // Each "-" after the first is a primary of its own.
        {repeat_text("- ", 5000) + "1", at(2 * limit + 3) + message},
        {"1" + repeat_text(" + 1", 100000), at(4 * height + 3) + too_tall},
        {"2" + repeat_text("^2", height), at(2 * height + 2) + too_tall},
    };
    for (const auto& c : cases) {
        ExpressionParser p(c.text);
        expect_compiler_error([&] { p.parseExpression(); }, c.line);
    }
}

TEST(ExpressionGrammar, StatementsAndExpressionsShareTheBound) {
    const std::size_t limit = Parser::kMaxNestingDepth;
    const std::string message = "Nesting deeper than " + std::to_string(limit) + " levels is not supported.";
    // Statements nested to the limit leave no level for a parenthesis; a
    // plain value takes none.
    ExpressionParser p("(1)");
    testing::internal::CaptureStderr();
    // All levels are taken already, so the parenthesis would be number limit + 1 and is refused at
    // its own column, before the 1 is read.
    EXPECT_THROW(p.parseNested(limit), CompilerError);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Error at line 1, column 1: " + message + "\n");
    // The levels are given back as the error unwinds: the same parser, still
    // on the parenthesis, parses it one level further out.
    EXPECT_EQ(p.parseNested(limit - 1)->getSInt(), 1);
    ExpressionParser q("1");
    EXPECT_EQ(q.parseNested(limit)->getSInt(), 1);
}

}  // namespace
