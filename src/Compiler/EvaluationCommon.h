// What the expression nodes and the exact integer arithmetic of indices
// share: the evaluator's two failures (each written on the error stream and
// thrown as std::runtime_error with the same text, or for a positioned zero
// divisor as a CompilerError; only thrown under a QuietEvaluation) and the
// comparisons.
#pragma once

#include "Compiler/Expression.h"

#include <iostream>
#include <memory>
#include <stdexcept>

namespace CompilerParser::evaluation {

constexpr const char* kNotValid = "Statement | The expression is not valid or not be supported. Exit. \n";
constexpr const char* kDivisionByZero = "Statement | For a/b, b shouldn't be zero. Here, b is zero. Exit.\n";

// Evaluations under a QuietEvaluation on their thread: a caller that reports
// the failure itself, at its own position, writes it (once).
inline thread_local int t_quiet_evaluations = 0;

class QuietEvaluation {
public:
    QuietEvaluation() { ++t_quiet_evaluations; }
    ~QuietEvaluation() { --t_quiet_evaluations; }
    QuietEvaluation(const QuietEvaluation&) = delete;
    QuietEvaluation& operator=(const QuietEvaluation&) = delete;
};

[[noreturn]] inline void fail(const char* text) {
    if (t_quiet_evaluations == 0) std::cerr << text;
    throw std::runtime_error(text);
}

// A zero divisor: refused where the quotient stands when the reader gave it
// a position, with the division text as the evaluator has always said it.
[[noreturn]] inline void zero_divisor(const std::shared_ptr<DebugInfo>& where) {
    if (where) report_error("Division by zero: For a/b, b shouldn't be zero. Here, b is zero.", where);
    fail(kDivisionByZero);
}

inline bool is_comparison(int op) { return op >= BinaryExpression::Less && op <= BinaryExpression::NotEqual; }

// 1 or 0 for a comparison operator, of signed or unsigned values alike.
template <class T>
T compare(int op, T l, T r) {
    switch (op) {
        case BinaryExpression::Less:
            return l < r;
        case BinaryExpression::LessEqual:
            return l <= r;
        case BinaryExpression::Greater:
            return l > r;
        case BinaryExpression::GreaterEqual:
            return l >= r;
        case BinaryExpression::Equal:
            return l == r;
        case BinaryExpression::NotEqual:
            return l != r;
        default:
            fail(kNotValid);
    }
}

}  // namespace CompilerParser::evaluation
