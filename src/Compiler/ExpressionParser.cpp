// The expression grammar of the parser: five mutually recursive levels that
// build the expression nodes. Operators the grammar does not know ("%",
// "<<", "&&", ...) end an expression and are left for the caller. The
// levels look at the current token in place rather than copying it: they
// recurse once per nesting level, and their frames decide how much stack a
// deeply nested expression needs.
#include "Compiler/Parser.h"

#include <cstdint>
#include <string>

namespace CompilerParser {

std::shared_ptr<Expression> Parser::parseExpression() {
    std::shared_ptr<Expression> expression;
    const Token::Kind first = currentKind();
    if (first == Token::Minus || first == Token::ExclamationPoint || first == Token::Tilde) {
        scan();
        const int op = first == Token::Minus              ? UnaryExpression::Negate
                       : first == Token::ExclamationPoint ? UnaryExpression::LogicalNot
                                                          : UnaryExpression::BitwiseNot;
        expression = bounded(std::make_shared<UnaryExpression>(term(), op));
    } else {
        expression = comparison();
    }
    for (Token::Kind kind = currentKind(); kind == Token::Plus || kind == Token::Minus; kind = currentKind()) {
        scan();
        const int op = kind == Token::Plus ? BinaryExpression::Add : BinaryExpression::Subtract;
        expression = bounded(std::make_shared<BinaryExpression>(op, std::move(expression), comparison()));
    }
    return expression;
}

std::shared_ptr<Expression> Parser::comparison() {
    std::shared_ptr<Expression> expression = term();
    for (;;) {
        int op = 0;
        switch (currentKind()) {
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
        expression = bounded(std::make_shared<BinaryExpression>(op, std::move(expression), term()));
    }
}

std::shared_ptr<Expression> Parser::term() {
    std::shared_ptr<Expression> expression = factor();
    for (Token::Kind kind = currentKind(); kind == Token::Asterisk || kind == Token::Slash; kind = currentKind()) {
        // A quotient keeps where its "/" stands, for a zero divisor.
        std::shared_ptr<DebugInfo> where = kind == Token::Slash ? makeDebugInfo(currentToken()) : nullptr;
        scan();
        const int op = kind == Token::Asterisk ? BinaryExpression::Multiply : BinaryExpression::Divide;
        expression = bounded(std::make_shared<BinaryExpression>(op, std::move(expression), factor(), std::move(where)));
    }
    return expression;
}

std::shared_ptr<Expression> Parser::factor() {
    std::shared_ptr<Expression> expression = exponentiation();
    while (currentKind() == Token::Caret) {
        // An exact integer power of 0 to a negative exponent divides by zero.
        std::shared_ptr<DebugInfo> where = makeDebugInfo(currentToken());
        scan();
        expression = bounded(std::make_shared<BinaryExpression>(BinaryExpression::Power, std::move(expression),
                                                                exponentiation(), std::move(where)));
    }
    return expression;
}

std::shared_ptr<Expression> Parser::exponentiation() {
    const Token::Kind kind = currentKind();
    // Every way back into the grammar passes here, and each takes one level
    // of nesting: a parenthesis, a prefix "-", a function's argument. A plain
    // value nests nothing, so 64 blocks may still hold an index, and 64
    // parentheses a number.
    const bool nests = kind == Token::LParen || kind == Token::Minus || (kind >= Token::Sin && kind <= Token::Sqrt);
    if (!nests) return leaf();
    NestingGuard level(*this, currentToken());
    switch (kind) {
        case Token::LParen: {
            scan();
            std::shared_ptr<Expression> inner = parseExpression();
            expect(Token::RParen);
            return inner;
        }
        case Token::Minus:
            scan();
            return bounded(std::make_shared<UnaryExpression>(exponentiation(), UnaryExpression::Negate));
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
            const int op = UnaryExpression::Sin + (kind - Token::Sin);
            return bounded(std::make_shared<UnaryExpression>(std::move(argument), op));
        }
        default:
            return leaf();  // not reached: the values are taken above
    }
}

std::shared_ptr<Expression> Parser::leaf() {
    switch (currentKind()) {
        case Token::TrueLiteral:
        case Token::FalseLiteral: {
            auto constant = Constant::boolean(currentKind() == Token::TrueLiteral);
            scan();
            return constant;
        }
        case Token::Identifier: {
            // Positioned, so that a name without a value is refused where it
            // stands once the expression is evaluated.
            auto identifier =
                std::make_shared<IdentifierExpression>(currentToken().text, makeDebugInfo(currentToken()));
            scan();
            return identifier;
        }
        case Token::IntegerLiteral: {
            // Expressions compute in signed 64 bits: a literal beyond them
            // would be read as the number it wrapped to (2^64 + 1 as 1,
            // 2^63 as -2^63).
            if (!fitsSigned64(currentToken())) refuseIntegerLiteral(currentToken());
            auto constant = Constant::integer(currentToken().int_value, currentToken().negative);
            scan();
            return constant;
        }
        case Token::FloatLiteral: {
            auto constant = Constant::floating(currentToken().float_value);
            scan();
            return constant;
        }
        default:
            error(currentToken(), "Expected expression, got " + currentToken().toString() + ".");
    }
}

bool Parser::fitsSigned64(const Token& literal) {
    return !literal.overflow && (literal.negative || literal.int_value >= 0);
}

void Parser::refuseIntegerLiteral(const Token& literal) const {
    // Shown as written: an overflowing literal keeps its spelling, any other
    // one is the unsigned value of its bits.
    const std::string written =
        literal.overflow ? literal.text : std::to_string(static_cast<std::uint64_t>(literal.int_value));
    error(literal, "Integer literal " + written +
                       " is out of range: expressions take integers from -9223372036854775808 to "
                       "9223372036854775807.");
}

}  // namespace CompilerParser
