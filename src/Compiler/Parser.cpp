// The parser's input stack, token window, positioned errors and nesting
// bound.
#include "Compiler/Parser.h"

#include <stdexcept>

namespace CompilerParser {

// Grammar methods take their tokens from here, through a stack of scanners of which only the top
// one is read. Each stack entry keeps its own window of previous, current and next token; expect
// checks the current one and scan moves the window on. When an entry that lies on another runs
// out, scan drops it and reading resumes where the lower one stood. Failures go through error,
// which adds the position and the enclosing include position.
Parser::ScannerState::ScannerState(std::shared_ptr<Scanner> scanner_, std::optional<std::string> file_name_)
    : scanner(std::move(scanner_)), file_name(std::move(file_name_)) {
    // Tests the member, because the parameter has already been moved from.
    if (!scanner) throw std::invalid_argument("Parser: a scanner state needs a scanner");
}

Parser::Parser(std::shared_ptr<DebugCallTree> call_tree, bool flag)
    : m_call_tree(std::move(call_tree)), m_flag(flag) {}

std::shared_ptr<DeclarationExpression> Parser::parseDeclarationExpression() { return nullptr; }
std::shared_ptr<MeasureExpression> Parser::parseMeasureExpression() { return nullptr; }

Parser::ScannerState& Parser::active() {
    if (m_scanner_stack.empty()) throw std::runtime_error("No scanner available");
    return m_scanner_stack.back();
}

const Parser::ScannerState& Parser::active() const {
    if (m_scanner_stack.empty()) throw std::runtime_error("No scanner available");
    return m_scanner_stack.back();
}

Token Parser::current() const { return active().current; }

Token::Kind Parser::currentKind() const { return active().current.kind; }

bool Parser::scan() {
    ScannerState& state = active();
    state.previous = std::move(state.current);
    state.current = std::move(state.next);
    state.next = state.scanner->next();
    if (state.current.kind != Token::EndOfFile || m_scanner_stack.size() == 1) return false;
    // The entry below comes back with its window as it was left, not advanced. From here on
    // `state` refers to a removed element.
    m_scanner_stack.pop_back();
    if (m_include_position) m_include_position = m_include_position->parent;
    return true;
}

Token Parser::expect(const Token::Kind& kind, const std::optional<std::string>& context) {
    // A copy, because scan overwrites the window and may drop the entry that holds it.
    Token token = current();
    if (token.kind == kind) {
        scan();
        return token;
    }
    std::string message = "Expected '" + Token::kindToString(kind) + "', got '" + Token::kindToString(token.kind) + "'.";
    if (context) message += " " + *context;
    message += "\nExpected(int) '" + std::to_string(static_cast<int>(kind)) + "', got(int) '" +
               std::to_string(static_cast<int>(token.kind)) + "'.";
    error(token, message);
}

void Parser::error(const Token& token, const std::string& message) const {
    report_error(message, makeDebugInfo(token));
}

std::shared_ptr<DebugInfo> Parser::makeDebugInfo(const Token& token) const {
    auto info = std::make_shared<DebugInfo>();
    info->line = token.start_line;
    info->column = token.start_column;
    info->file = "<input>";
    // Looks at the stack directly instead of calling active, so that a position can be made even
    // with no scanner left.
    if (!m_scanner_stack.empty() && m_scanner_stack.back().file_name) info->file = *m_scanner_stack.back().file_name;
    info->parent = m_include_position;
    return info;
}

Parser::NestingGuard::NestingGuard(Parser& parser, const Token& at) : m_parser(parser) {
    // Compared before counting, so kMaxNestingDepth guards can be alive at once. If error throws,
    // the count is unchanged, as it must be: the destructor does not run for a guard whose
    // constructor failed.
    if (m_parser.m_nesting_depth >= kMaxNestingDepth) {
        m_parser.error(at, "Nesting deeper than " + std::to_string(kMaxNestingDepth) + " levels is not supported.");
    }
    ++m_parser.m_nesting_depth;
}

Parser::NestingGuard::~NestingGuard() { --m_parser.m_nesting_depth; }

std::shared_ptr<Expression> Parser::bounded(std::shared_ptr<Expression> node) const {
    // A height equal to the limit still passes. The node must not be null.
    if (node->height() > kMaxExpressionHeight) {
        error(currentToken(),
              "Expression deeper than " + std::to_string(kMaxExpressionHeight) + " levels is not supported.");
    }
    return node;
}

}  // namespace CompilerParser
