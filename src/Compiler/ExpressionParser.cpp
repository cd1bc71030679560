// The expression grammar of the parser: five mutually recursive levels that
// build the expression nodes. Operators the grammar does not know ("%",
// "<<", "&&", ...) end an expression and are left for the caller.
#include "Compiler/Parser.h"

namespace CompilerParser {

std::shared_ptr<Expression> Parser::parseExpression() {
    std::shared_ptr<Expression> expression;
    const Token::Kind first = current().kind;
    if (first == Token::Minus || first == Token::ExclamationPoint || first == Token::Tilde) {
        scan();
        const int op = first == Token::Minus              ? UnaryExpression::Negate
                       : first == Token::ExclamationPoint ? UnaryExpression::LogicalNot
                                                          : UnaryExpression::BitwiseNot;
        expression = bounded(std::make_shared<UnaryExpression>(term(), op));
    } else {
        expression = comparison();
    }
    for (Token::Kind kind = current().kind; kind == Token::Plus || kind == Token::Minus; kind = current().kind) {
        scan();
        const int op = kind == Token::Plus ? BinaryExpression::Add : BinaryExpression::Subtract;
        expression = bounded(std::make_shared<BinaryExpression>(op, expression, comparison()));
    }
    return expression;
}

std::shared_ptr<Expression> Parser::comparison() {
    std::shared_ptr<Expression> expression = term();
    for (;;) {
        int op = 0;
        switch (current().kind) {
            case Token::EqualsEquals:
                op = BinaryExpression::Equal;
                break;
            case Token::NotEquals:
                op = BinaryExpression::NotEqual;
                break;
            case Token::LessThan:
                op = BinaryExpression::Less;
                break;
            case Token::LessThanEquals:
                op = BinaryExpression::LessEqual;
                break;
            case Token::GreaterThan:
                op = BinaryExpression::Greater;
                break;
            case Token::GreaterThanEquals:
                op = BinaryExpression::GreaterEqual;
                break;
            default:
                return expression;
        }
        scan();
        expression = bounded(std::make_shared<BinaryExpression>(op, expression, term()));
    }
}

std::shared_ptr<Expression> Parser::term() {
    std::shared_ptr<Expression> expression = factor();
    for (Token::Kind kind = current().kind; kind == Token::Asterisk || kind == Token::Slash; kind = current().kind) {
        scan();
        const int op = kind == Token::Asterisk ? BinaryExpression::Multiply : BinaryExpression::Divide;
        expression = bounded(std::make_shared<BinaryExpression>(op, expression, factor()));
    }
    return expression;
}

std::shared_ptr<Expression> Parser::factor() {
    std::shared_ptr<Expression> expression = exponentiation();
    while (current().kind == Token::Caret) {
        scan();
        expression = bounded(std::make_shared<BinaryExpression>(BinaryExpression::Power, expression, exponentiation()));
    }
    return expression;
}

std::shared_ptr<Expression> Parser::exponentiation() {
    const Token token = current();
    // Every way back into the grammar passes here: one level per primary.
    NestingGuard level(*this, token);
    switch (token.kind) {
        case Token::TrueLiteral:
        case Token::FalseLiteral:
            scan();
            return Constant::boolean(token.kind == Token::TrueLiteral);
        case Token::LParen: {
            scan();
            std::shared_ptr<Expression> inner = parseExpression();
            expect(Token::RParen);
            return inner;
        }
        case Token::Minus:
            scan();
            return bounded(std::make_shared<UnaryExpression>(exponentiation(), UnaryExpression::Negate));
        case Token::Identifier:
            scan();
            return std::make_shared<IdentifierExpression>(token.text);
        case Token::IntegerLiteral:
            scan();
            return Constant::integer(token.int_value, token.negative);
        case Token::FloatLiteral:
            scan();
            return Constant::floating(token.float_value);
        case Token::Sin:
        case Token::Cos:
        case Token::Tan:
        case Token::Exp:
        case Token::Ln:
        case Token::Sqrt: {
            scan();
            expect(Token::LParen);
            std::shared_ptr<Expression> argument = parseExpression();
            expect(Token::RParen);
            const int op = UnaryExpression::Sin + (token.kind - Token::Sin);
            return bounded(std::make_shared<UnaryExpression>(argument, op));
        }
        default:
            error(token, "Expected expression, got " + token.toString() + ".");
    }
}

}  // namespace CompilerParser
