// A minimal dialect of the parser framework for the tests: it reads VimraIR
// tokens from text and parses expressions only; every statement operation
// refuses. It also opens nested inputs, which no real dialect does yet.
#pragma once

#include "Compiler/Parser.h"
#include "Compiler/VimraIRScanner.h"

#include <memory>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace frontend_test {

using namespace CompilerParser;

class ExpressionParser : public Parser {
public:
    explicit ExpressionParser(const std::string& text, std::optional<std::string> file = std::nullopt)
        : Parser(std::make_shared<DebugCallTree>(), true), m_input(text) {
        m_scanner_stack.emplace_back(makeScanner(&m_input), std::move(file));
        scan();
        scan();
    }

    // Reads `text` as a nested input opened at the current token, as an
    // include directive would.
    void openNested(const std::string& text, const std::string& file) {
        m_include_position = makeDebugInfo(current());
        auto input = std::make_shared<std::istringstream>(text);
        ScannerState state(makeScanner(input.get()), file);
        state.input_owner = input;
        m_scanner_stack.push_back(std::move(state));
        scan();
        scan();
    }

    std::size_t inputs() const { return m_scanner_stack.size(); }
    const std::shared_ptr<DebugInfo>& includePosition() const { return m_include_position; }

    // Holds `levels` nesting levels, then parses an expression inside them.
    std::shared_ptr<Expression> parseNested(std::size_t levels) {
        if (levels == 0) return parseExpression();
        NestingGuard level(*this, current());
        return parseNested(levels - 1);
    }

    // Every statement operation refuses: this dialect has no statements.
    std::shared_ptr<VersionDeclaration> parseVersionDeclaration() override { refuse(); }
    std::vector<std::shared_ptr<Statement>> parseProgram() override { refuse(); }
    std::shared_ptr<Statement> parseStatement() override { refuse(); }
    std::shared_ptr<QuantumStatement> parseQuantumStatement() override { refuse(); }
    void parseInclude() override { refuse(); }
    std::shared_ptr<AssignmentStatement> parseAssignmentStatement() override { refuse(); }
    std::shared_ptr<AssignmentStatement> parseMeasureStatement() override { refuse(); }
    std::shared_ptr<ResetStatement> parseResetStatement() override { refuse(); }
    std::shared_ptr<BarrierStatement> parseBarrierStatement() override { refuse(); }
    std::shared_ptr<Statement> parseDeclaration(bool) override { refuse(); }
    std::shared_ptr<GateDeclaration> parseGateDefinition() override { refuse(); }
    std::shared_ptr<GateDeclaration> parseOpaqueGateDefinition() override { refuse(); }
    std::shared_ptr<GateCallStatement> parseGateCallStatement() override { refuse(); }
    std::shared_ptr<GateModifier> parseGateModifier() override { refuse(); }
    std::shared_ptr<GateOperand> parseGateOperand() override { refuse(); }
    std::shared_ptr<IdentifierList> parseIdentifierList() override { refuse(); }
    std::shared_ptr<Expression> parseTypeDesignator() override { refuse(); }
    std::shared_ptr<IfStatement> parseIfStatement() override { refuse(); }
    std::vector<std::shared_ptr<Statement>> parseBlockOrStatement() override { refuse(); }

private:
    std::shared_ptr<Scanner> makeScanner(std::istream* input) {
        CompilerVimraIR::prepare_token_class();
        auto scanner = std::make_shared<CompilerVimraIR::VimraIRScanner>(m_call_tree, input);
        scanner->prepare_scanner_class();
        return scanner;
    }

    [[noreturn]] static void refuse() { throw std::logic_error("the test dialect parses expressions only"); }

    std::istringstream m_input;
};

}  // namespace frontend_test
