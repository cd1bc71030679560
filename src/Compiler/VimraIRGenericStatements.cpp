// The generic statement grammar of the parser framework, as the VimraIR
// parser implements it: gate calls with modifiers, gate definitions, resets,
// barriers, measurements and assignments, if statements and a version
// declaration, each built as a syntax-tree node. The VimraIR scanner has no
// spelling for the tokens that start these statements, so only a direct call
// reaches them.
#include "Compiler/VimraIRParser.h"

namespace CompilerVimraIR {

using namespace CompilerParser;

// Recursive descent with one token of decision: a parse method starts on the first token of its
// construct, consumes it through the last one and returns the node. Statement methods keep the
// first token, so that the node's position is where the statement begins, and end by requiring the
// semicolon or closing brace. Operands, bracketed indices and identifier lists have their own
// methods, which the statement methods share. A token that does not fit is reported through error
// or expect, except in parseQuantumStatement, which answers null.
std::shared_ptr<VersionDeclaration> IRQProgNodeCollector::parseVersionDeclaration() {
    const Token first = expect(Token::VersionKeyword);
    // Only a float literal will do: 3.0 is accepted, a plain 3 is an integer literal and is
    // refused.
    const Token version = expect(Token::FloatLiteral);
    expect(Token::Semicolon);
    return std::make_shared<VersionDeclaration>(makeDebugInfo(first), version.float_value);
}

// Chooses by the current token without consuming it. Null means that no quantum statement starts
// here, and the caller decides whether that is an error; parseGateDefinition uses it to end a
// body.
std::shared_ptr<QuantumStatement> IRQProgNodeCollector::parseQuantumStatement() {
    switch (currentKind()) {
        case Token::GPhaseKeyword:
        case Token::InverseModifier:
        case Token::PowerModifier:
        case Token::ControlModifier:
        case Token::NegControlModifier:
        case Token::SGateKeyword:
        case Token::Identifier:
            return parseGateCallStatement();
        case Token::ResetKeyword:
            return parseResetStatement();
        case Token::BarrierKeyword:
            return parseBarrierStatement();
        default:
            return nullptr;
    }
}

std::shared_ptr<GateCallStatement> IRQProgNodeCollector::parseGateCallStatement() {
    const Token first = current();
    std::vector<std::shared_ptr<GateModifier>> modifiers;
    // The range test needs the modifier kinds to lie side by side in the enumeration. A kind added
    // between the two ends also needs a case in parseGateModifier, or it is refused there.
    // Modifiers are stored in the order they are written.
    for (Token::Kind kind = currentKind(); kind >= Token::InverseModifier && kind <= Token::NegControlModifier;
         kind = currentKind()) {
        modifiers.push_back(parseGateModifier());
        expect(Token::At);
    }
    std::string name;
    // These two gates arrive as keywords, which expect(Token::Identifier) would refuse, so their
    // names are filled in by hand.
    if (currentKind() == Token::GPhaseKeyword) {
        name = "gphase";
        scan();
    } else if (currentKind() == Token::SGateKeyword) {
        name = "s";
        scan();
    } else {
        name = expect(Token::Identifier).text;
    }
    std::vector<std::shared_ptr<Expression>> arguments;
    if (currentKind() == Token::LParen) {
        scan();
        // Parsed without a test for a closing parenthesis: once the list is opened, an argument is
        // looked for.
        arguments.push_back(parseExpression());
        while (currentKind() == Token::Comma) {
            scan();
            arguments.push_back(parseExpression());
        }
        expect(Token::RParen);
    }
    // Caught here so that the message names the unsupported form; parseGateOperand would only
    // report a missing identifier.
    if (currentKind() == Token::LBracket) error(current(), "Designator not yet supported for gate call statements");
    std::vector<std::shared_ptr<GateOperand>> operands;
    // Stops at the semicolon or at an operand with no comma after it. For `q[0], q[1];` two
    // operands are stored. A comma just before the semicolon is accepted, while two operands
    // without a comma between them fail at the expect below.
    while (currentKind() != Token::Semicolon) {
        operands.push_back(parseGateOperand());
        if (currentKind() != Token::Comma) break;
        scan();
    }
    // gphase is the one name that may stand without operands.
    if (operands.empty() && name != "gphase") error(current(), "Expected gate operands");
    expect(Token::Semicolon);
    return std::make_shared<GateCallStatement>(makeDebugInfo(first), std::move(name), std::move(modifiers),
                                               std::move(arguments), std::move(operands));
}

std::shared_ptr<GateModifier> IRQProgNodeCollector::parseGateModifier() {
    // Kept because scan replaces the current token, and the control case still needs to know which
    // of its two kinds it began with.
    const Token::Kind kind = currentKind();
    switch (kind) {
        case Token::InverseModifier:
            scan();
            return std::make_shared<InvGateModifier>();
        case Token::PowerModifier: {
            scan();
            expect(Token::LParen);
            auto exponent = parseExpression();
            expect(Token::RParen);
            return std::make_shared<PowGateModifier>(std::move(exponent));
        }
        case Token::ControlModifier:
        case Token::NegControlModifier: {
            scan();
            // Stays null when no parenthesis follows, so the node can tell an omitted count from a
            // written one.
            std::shared_ptr<Expression> count;
            if (currentKind() == Token::LParen) {
                scan();
                count = parseExpression();
                expect(Token::RParen);
            }
            return std::make_shared<CtrlGateModifier>(kind == Token::ControlModifier, std::move(count));
        }
        default:
            // This branch returns nothing and depends on error not coming back.
            error(current(), "Expected gate modifier");
    }
}

std::shared_ptr<GateOperand> IRQProgNodeCollector::parseGateOperand() {
    auto operand = std::make_shared<GateOperand>();
    operand->identifier = expect(Token::Identifier).text;
    // Without brackets the index stays null. Only one pair is read; a second `[` is left for the
    // caller.
    if (currentKind() == Token::LBracket) operand->index = parseTypeDesignator();
    return operand;
}

std::shared_ptr<ResetStatement> IRQProgNodeCollector::parseResetStatement() {
    const Token first = expect(Token::ResetKeyword);
    // Exactly one operand: a comma after it fails at the semicolon check.
    auto operand = parseGateOperand();
    expect(Token::Semicolon);
    return std::make_shared<ResetStatement>(makeDebugInfo(first), std::move(operand));
}

std::shared_ptr<BarrierStatement> IRQProgNodeCollector::parseBarrierStatement() {
    const Token first = expect(Token::BarrierKeyword);
    std::vector<std::shared_ptr<GateOperand>> operands;
    // The same list form as in a gate call, but an empty list is accepted here and gives a barrier
    // with no operands.
    while (currentKind() != Token::Semicolon) {
        operands.push_back(parseGateOperand());
        if (currentKind() != Token::Comma) break;
        scan();
    }
    expect(Token::Semicolon);
    return std::make_shared<BarrierStatement>(makeDebugInfo(first), std::move(operands));
}

std::shared_ptr<MeasureExpression> IRQProgNodeCollector::parseMeasureExpression() {
    expect(Token::MeasureKeyword);
    // Taken before the operand is consumed, so that the error points at the operand and not at the
    // token after it.
    const Token at = current();
    auto operand = parseGateOperand();
    // Its value is the operand's index: without one it would have none.
    if (!operand->index) error(at, "A measure expression needs an indexed operand.");
    return std::make_shared<MeasureExpression>(std::move(operand));
}

std::shared_ptr<AssignmentStatement> IRQProgNodeCollector::parseMeasureStatement() {
    // Read without consuming, since parseMeasureExpression expects the measure keyword itself.
    const Token first = current();
    auto measured = parseMeasureExpression();
    expect(Token::Arrow);
    auto target = std::make_shared<IdentifierExpression>(expect(Token::Identifier).text);
    std::shared_ptr<Expression> index;
    if (currentKind() == Token::LBracket) index = parseTypeDesignator();
    expect(Token::Semicolon);
    // The arrow form becomes an ordinary assignment: 0 is the number assignment_operator gives
    // `=`, and the measurement is wrapped as parseDeclarationExpression would wrap it. Measuring
    // q[1] into c[2] gives target c, index 2 and the measurement of q[1] as value.
    return std::make_shared<AssignmentStatement>(makeDebugInfo(first), 0, std::move(target), std::move(index),
                                                 std::make_shared<DeclarationExpression>(std::move(measured)));
}

namespace {

// Assignment operators by their numbers in assignments; -1 for any other token.
int assignment_operator(Token::Kind kind) {
    // The numbers are stored in the nodes, and parseMeasureStatement writes the 0 directly, so
    // renumbering has to reach every place that makes or reads an assignment.
    switch (kind) {
        case Token::Equals:
            return 0;
        case Token::PlusEquals:
            return 1;
        case Token::MinusEquals:
            return 2;
        case Token::AsteriskEquals:
            return 3;
        case Token::SlashEquals:
            return 4;
        case Token::AmpersandEquals:
            return 5;
        case Token::PipeEquals:
            return 6;
        case Token::TildeEquals:
            return 7;
        case Token::CaretEquals:
            return 8;
        case Token::LeftShiftEquals:
            return 9;
        case Token::RightShiftEquals:
            return 10;
        case Token::PercentEquals:
            return 11;
        case Token::DoubleAsteriskEquals:
            return 12;
        default:
            return -1;
    }
}

}  // namespace

std::shared_ptr<AssignmentStatement> IRQProgNodeCollector::parseAssignmentStatement() {
    const Token first = expect(Token::Identifier);
    auto target = std::make_shared<IdentifierExpression>(first.text);
    std::shared_ptr<Expression> index;
    if (currentKind() == Token::LBracket) {
        index = parseTypeDesignator();
        // Without this test a second bracket would be reported as a missing assignment operator.
        if (currentKind() == Token::LBracket) error(current(), "Multidimensional indexing not supported yet.");
    }
    // Must be read before the scan below moves past the operator. `c[1] += 2;` gives operator 1,
    // target c and index 1.
    const int op = assignment_operator(currentKind());
    if (op < 0) error(current(), "Expected assignment operator");
    scan();
    auto value = parseDeclarationExpression();
    expect(Token::Semicolon);
    return std::make_shared<AssignmentStatement>(makeDebugInfo(first), op, std::move(target), std::move(index),
                                                 std::move(value));
}

std::shared_ptr<DeclarationExpression> IRQProgNodeCollector::parseDeclarationExpression() {
    switch (currentKind()) {
        case Token::MeasureKeyword:
            return std::make_shared<DeclarationExpression>(parseMeasureExpression());
        case Token::LBracket:
            // No break follows: if error returned, the bracket would be parsed as an ordinary
            // expression.
            error(current(), "Array expressions not supported yet");
        default:
            return std::make_shared<DeclarationExpression>(parseExpression());
    }
}

std::shared_ptr<IfStatement> IRQProgNodeCollector::parseIfStatement() {
    const Token first = expect(Token::IfKeyword);
    // The context text is added after the standard "Expected ..., got ..." sentence.
    expect(Token::LParen, "after if keyword.");
    auto condition = parseExpression();
    expect(Token::RParen, "after if condition.");
    auto then_statements = parseBlockOrStatement();
    // Stays empty both when there is no else and when its block is empty, so the node does not
    // tell the two apart.
    std::vector<std::shared_ptr<Statement>> else_statements;
    if (currentKind() == Token::ElseKeyword) {
        expect(Token::ElseKeyword);
        else_statements = parseBlockOrStatement();
    }
    return std::make_shared<IfStatement>(makeDebugInfo(first), std::move(condition), std::move(then_statements),
                                         std::move(else_statements));
}

std::vector<std::shared_ptr<Statement>> IRQProgNodeCollector::parseBlockOrStatement() {
    std::vector<std::shared_ptr<Statement>> statements;
    // A body without braces is exactly one statement, returned as a list of one, so callers handle
    // both forms alike. An empty pair of braces gives an empty list.
    if (currentKind() != Token::LBrace) {
        statements.push_back(parseStatement());
        return statements;
    }
    scan();
    while (!closes_body(currentKind())) statements.push_back(parseStatement());
    // Whatever token ended the loop, only a closing brace is accepted here.
    expect(Token::RBrace);
    return statements;
}

// Reads the part that defined and opaque gates share, up to the token after the qubit names; the
// caller passes the keyword and checks what follows. The position is that of the keyword.
IRQProgNodeCollector::GateHead IRQProgNodeCollector::parse_gate_head(Token::Kind keyword) {
    GateHead head;
    head.debug_info = makeDebugInfo(expect(keyword));
    head.name = expect(Token::Identifier).text;
    if (currentKind() == Token::LParen) {
        scan();
        // Parentheses, once written, must hold at least one name, because parseIdentifierList
        // requires one. A gate without parameters leaves them out.
        head.parameters = parseIdentifierList();
        expect(Token::RParen);
    }
    head.qubits = parseIdentifierList();
    return head;
}

std::shared_ptr<GateDeclaration> IRQProgNodeCollector::parseGateDefinition() {
    GateHead head = parse_gate_head(Token::GateKeyword);
    expect(Token::LBrace);
    std::vector<std::shared_ptr<QuantumStatement>> body;
    while (currentKind() != Token::RBrace) {
        auto statement = parseQuantumStatement();
        // A token that starts no quantum statement ends the loop unconsumed, and the brace check
        // below then reports it.
        if (!statement) break;
        body.push_back(std::move(statement));
    }
    expect(Token::RBrace);
    return std::make_shared<GateDeclaration>(std::move(head.debug_info), std::move(head.name),
                                             std::move(head.parameters), std::move(head.qubits), std::move(body),
                                             false);
}

std::shared_ptr<GateDeclaration> IRQProgNodeCollector::parseOpaqueGateDefinition() {
    GateHead head = parse_gate_head(Token::OpaqueKeyword);
    expect(Token::Semicolon);
    // The empty body is passed with true, which sets an opaque gate apart from one defined with
    // empty braces, where the flag is false.
    return std::make_shared<GateDeclaration>(std::move(head.debug_info), std::move(head.name),
                                             std::move(head.parameters), std::move(head.qubits),
                                             std::vector<std::shared_ptr<QuantumStatement>>{}, true);
}

std::shared_ptr<IdentifierList> IRQProgNodeCollector::parseIdentifierList() {
    std::vector<std::shared_ptr<IdentifierExpression>> identifiers;
    // The first name is required, so the list is never empty. A comma must be followed by another
    // name, unlike in the operand lists.
    identifiers.push_back(std::make_shared<IdentifierExpression>(expect(Token::Identifier).text));
    while (currentKind() == Token::Comma) {
        scan();
        identifiers.push_back(std::make_shared<IdentifierExpression>(expect(Token::Identifier).text));
    }
    return std::make_shared<IdentifierList>(std::move(identifiers));
}

// Returns the single expression between the brackets; the brackets leave no node of their own.
std::shared_ptr<Expression> IRQProgNodeCollector::parseTypeDesignator() {
    expect(Token::LBracket);
    auto expression = parseExpression();
    expect(Token::RBracket);
    return expression;
}

// Consumes nothing and returns null whatever the flag, so a caller must not count on the input
// having moved.
std::shared_ptr<Statement> IRQProgNodeCollector::parseDeclaration(bool /*flag*/) { return nullptr; }

}  // namespace CompilerVimraIR
