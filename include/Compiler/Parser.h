// The recursive-descent parser that every dialect of the text front end
// builds on: a stack of inputs with a window of three tokens each, the
// token operations (current, scan, expect), positioned syntax errors, the
// expression grammar, and a bound on how deep a dialect's statements and
// expressions may nest. Statement parsing is the dialect's: every statement
// operation below is pure except the two expression helpers.
#pragma once

#include "Compiler/CompilerError.h"
#include "Compiler/DebugCallTree.h"
#include "Compiler/Expression.h"
#include "Compiler/Scanner.h"
#include "Compiler/Statement.h"
#include "Compiler/Token.h"

#include <cstddef>
#include <deque>
#include <istream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace CompilerParser {

class Parser {
public:
    // One input being read. A state made from a scanner holds default
    // tokens (kind None) until the parser has scanned twice.
    struct ScannerState {
        // Throws std::invalid_argument for an empty scanner.
        explicit ScannerState(std::shared_ptr<Scanner> scanner, std::optional<std::string> file_name = std::nullopt);

        std::shared_ptr<std::istream> input_owner;  // for inputs the state itself owns
        Token previous;
        Token current;
        Token next;
        std::shared_ptr<Scanner> scanner;
        std::optional<std::string> file_name;  // absent for text given directly
    };

    // How deep statements and expressions may nest, counted together. Each
    // level is a few recursive frames, and the bound must hold on a thread
    // with a 256 KiB stack (a small pool worker's), not only on an 8 MiB main
    // thread. Measured per level on x86-64 (GCC 12 -O2 / clang 14 -O1 with
    // ASan and UBSan), a whole read from text to a freed program: a
    // parenthesis (five frames of the expression grammar) 0.8 / 3.0 KiB, a
    // braced DAGGER 0.7 / 2.0 KiB, a keyword block 0.5 / 1.8 KiB, on top of
    // 10 to 20 KiB for the rest of the read: 63 parentheses took 60 / 206
    // KiB in all.
    static constexpr std::size_t kMaxNestingDepth = 64;
    // The largest height of an expression tree: evaluating and freeing a
    // tree recurse once per level, 32 bytes (0.2 KiB under the sanitizers)
    // each.
    static constexpr std::size_t kMaxExpressionHeight = 500;

    // An empty stack: the dialect pushes the state of its first input.
    Parser(std::shared_ptr<DebugCallTree> call_tree, bool flag);
    virtual ~Parser() = default;
    Parser(const Parser&) = delete;
    Parser& operator=(const Parser&) = delete;

    virtual std::shared_ptr<VersionDeclaration> parseVersionDeclaration() = 0;
    virtual std::vector<std::shared_ptr<Statement>> parseProgram() = 0;
    virtual std::shared_ptr<Statement> parseStatement() = 0;
    virtual std::shared_ptr<QuantumStatement> parseQuantumStatement() = 0;
    virtual void parseInclude() = 0;
    virtual std::shared_ptr<AssignmentStatement> parseAssignmentStatement() = 0;
    virtual std::shared_ptr<AssignmentStatement> parseMeasureStatement() = 0;
    virtual std::shared_ptr<ResetStatement> parseResetStatement() = 0;
    virtual std::shared_ptr<BarrierStatement> parseBarrierStatement() = 0;
    virtual std::shared_ptr<Statement> parseDeclaration(bool flag) = 0;
    virtual std::shared_ptr<GateDeclaration> parseGateDefinition() = 0;
    virtual std::shared_ptr<GateDeclaration> parseOpaqueGateDefinition() = 0;
    virtual std::shared_ptr<GateCallStatement> parseGateCallStatement() = 0;
    virtual std::shared_ptr<GateModifier> parseGateModifier() = 0;
    virtual std::shared_ptr<GateOperand> parseGateOperand() = 0;
    // Consume nothing and return an empty pointer unless a dialect says more.
    virtual std::shared_ptr<DeclarationExpression> parseDeclarationExpression();
    virtual std::shared_ptr<MeasureExpression> parseMeasureExpression();
    virtual std::shared_ptr<IdentifierList> parseIdentifierList() = 0;
    virtual std::shared_ptr<Expression> parseTypeDesignator() = 0;
    virtual std::shared_ptr<IfStatement> parseIfStatement() = 0;
    virtual std::vector<std::shared_ptr<Statement>> parseBlockOrStatement() = 0;

    // A copy of the active input's current token. The token operations and
    // the expression grammar throw std::runtime_error "No scanner available"
    // on an empty stack.
    Token current() const;
    // The current token's kind, without a copy of the token.
    Token::Kind currentKind() const;
    // Moves the window one token on; true when this finished a nested input
    // (which is then popped). The top-level input stays at its end.
    bool scan();
    // The current token, moved past, when it has `kind`; otherwise the
    // positioned "Expected '...', got '...'." error (context after the first
    // sentence).
    Token expect(const Token::Kind& kind, const std::optional<std::string>& context = std::nullopt);
    // Writes "Error at line L, column C: <message>" for the token's start on
    // the error stream and throws CompilerError with the message and the
    // position.
    [[noreturn]] void error(const Token& token, const std::string& message) const;
    // The position record error() attaches, without writing or throwing.
    std::shared_ptr<DebugInfo> makeDebugInfo(const Token& token) const;

    // Expression grammar, loosest first: "+" "-" between comparisons (a
    // leading "-", "!" or "~" covers the first term), comparisons, "*" "/",
    // "^", primaries. Every binary level is left-associative.
    std::shared_ptr<Expression> parseExpression();
    std::shared_ptr<Expression> comparison();
    std::shared_ptr<Expression> term();
    std::shared_ptr<Expression> factor();
    std::shared_ptr<Expression> exponentiation();

    // Whether an integer literal's value lies in the signed 64-bit range that
    // expressions compute in (an unsigned literal of 2^63 or more does not).
    static bool fitsSigned64(const Token& literal);
    // The positioned refusal of a literal that does not.
    [[noreturn]] void refuseIntegerLiteral(const Token& literal) const;

protected:
    // One level of nesting for as long as it lives. Past kMaxNestingDepth
    // its constructor reports a positioned error at `at` instead, so that
    // deep input fails with CompilerError rather than overflowing the stack:
    //   NestingGuard level(*this, current());
    class NestingGuard {
    public:
        NestingGuard(Parser& parser, const Token& at);
        ~NestingGuard();
        NestingGuard(const NestingGuard&) = delete;
        NestingGuard& operator=(const NestingGuard&) = delete;

    private:
        Parser& m_parser;
    };

    std::deque<ScannerState> m_scanner_stack;     // back: the active input
    std::shared_ptr<DebugInfo> m_include_position;  // empty at top level
    std::shared_ptr<DebugCallTree> m_call_tree;
    bool m_flag;

private:
    ScannerState& active();
    const ScannerState& active() const;
    // The current token in place; valid until the next scan.
    const Token& currentToken() const { return active().current; }
    // The primaries that do not recurse, kept out of exponentiation's frame,
    // which is live once per nesting level.
    [[gnu::noinline]] std::shared_ptr<Expression> leaf();
    // Refuses an expression tree taller than kMaxExpressionHeight.
    std::shared_ptr<Expression> bounded(std::shared_ptr<Expression> node) const;

    std::size_t m_nesting_depth = 0;
};

}  // namespace CompilerParser
