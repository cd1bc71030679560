// Checked signed 64-bit evaluation of integer expression trees. The nodes'
// own getSInt and getUInt wrap modulo 2^64 and compute powers through
// doubles, as the syntax tree defines them; an index must instead be either
// the exact value or refused.
#include "Compiler/ExactInteger.h"

#include "EvaluationCommon.h"

#include <limits>
#include <memory>
#include <string>
#include <variant>

namespace CompilerParser {

namespace {

using evaluation::fail;
using evaluation::kNotValid;

[[noreturn]] void overflow(const std::string& step) { throw IntegerOverflow(step + " does not fit in 64 bits"); }

[[noreturn]] void overflow(std::int64_t l, const char* op, std::int64_t r) {
    overflow(std::to_string(l) + " " + op + " " + std::to_string(r));
}

std::int64_t power(std::int64_t base, std::int64_t exponent, const std::shared_ptr<DebugInfo>& where) {
    if (exponent < 0) {
        // 1 / base^n, truncated toward zero as a quotient is.
        if (base == 0) evaluation::zero_divisor(where);
        if (base == 1) return 1;
        if (base == -1) return exponent % 2 == 0 ? 1 : -1;
        return 0;
    }
    std::int64_t result = 1;
    std::int64_t factor = base;
    for (std::int64_t n = exponent; n != 0; n >>= 1) {
        if ((n & 1) != 0 && __builtin_mul_overflow(result, factor, &result)) overflow(base, "^", exponent);
        // The last square is not needed, and may not fit where the result does.
        if (n > 1 && __builtin_mul_overflow(factor, factor, &factor)) overflow(base, "^", exponent);
    }
    return result;
}

// `where`: the operator's position, for a zero divisor.
std::int64_t binary(int op, std::int64_t l, std::int64_t r, const std::shared_ptr<DebugInfo>& where) {
    if (evaluation::is_comparison(op)) return evaluation::compare(op, l, r);
    std::int64_t out = 0;
    switch (op) {
        case BinaryExpression::Power:
            return power(l, r, where);
        case BinaryExpression::Add:
            if (__builtin_add_overflow(l, r, &out)) overflow(l, "+", r);
            return out;
        case BinaryExpression::Subtract:
            if (__builtin_sub_overflow(l, r, &out)) overflow(l, "-", r);
            return out;
        case BinaryExpression::Multiply:
            if (__builtin_mul_overflow(l, r, &out)) overflow(l, "*", r);
            return out;
        case BinaryExpression::Divide:
            if (r == 0) evaluation::zero_divisor(where);
            if (l == std::numeric_limits<std::int64_t>::min() && r == -1) overflow(l, "/", r);
            return l / r;
        default:
            // Remainders, shifts and bitwise and logical operators: the
            // grammar makes none of them.
            fail(kNotValid);
    }
}

bool integer_operator(int op) {
    return op == BinaryExpression::Power || (op >= BinaryExpression::Add && op <= BinaryExpression::Divide) ||
           evaluation::is_comparison(op);
}

}  // namespace

bool isIntegerExpression(const Expression& expression) {
    if (const auto* constant = dynamic_cast<const Constant*>(&expression)) {
        return std::holds_alternative<std::int64_t>(constant->value()) && !constant->isFloating() &&
               !constant->isBoolean();
    }
    if (const auto* unary = dynamic_cast<const UnaryExpression*>(&expression)) {
        const int op = unary->op();
        return (op == UnaryExpression::Negate || op == UnaryExpression::BitwiseNot ||
                op == UnaryExpression::LogicalNot) &&
               isIntegerExpression(*unary->operand());
    }
    if (const auto* node = dynamic_cast<const BinaryExpression*>(&expression)) {
        return integer_operator(node->op()) && isIntegerExpression(*node->lhs()) && isIntegerExpression(*node->rhs());
    }
    return false;
}

std::int64_t exactInteger(const Expression& expression) {
    if (const auto* constant = dynamic_cast<const Constant*>(&expression)) {
        if (!std::holds_alternative<std::int64_t>(constant->value()) || constant->isFloating() ||
            constant->isBoolean()) {
            fail(kNotValid);
        }
        return std::get<std::int64_t>(constant->value());
    }
    if (const auto* unary = dynamic_cast<const UnaryExpression*>(&expression)) {
        const std::int64_t x = exactInteger(*unary->operand());
        switch (unary->op()) {
            case UnaryExpression::Negate:
                if (x == std::numeric_limits<std::int64_t>::min()) overflow("-(" + std::to_string(x) + ")");
                return -x;
            case UnaryExpression::BitwiseNot:
                return ~x;
            case UnaryExpression::LogicalNot:
                return x == 0 ? 1 : 0;
            default:
                fail(kNotValid);
        }
    }
    if (const auto* node = dynamic_cast<const BinaryExpression*>(&expression)) {
        // Operands in the nodes' order: the right one first for a power or a
        // quotient, so that the same failure is met first.
        if (node->op() == BinaryExpression::Power || node->op() == BinaryExpression::Divide) {
            const std::int64_t r = exactInteger(*node->rhs());
            return binary(node->op(), exactInteger(*node->lhs()), r, node->where());
        }
        const std::int64_t l = exactInteger(*node->lhs());
        return binary(node->op(), l, exactInteger(*node->rhs()), node->where());
    }
    fail(kNotValid);
}

}  // namespace CompilerParser
