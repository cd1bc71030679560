// Exact integer arithmetic over expression trees, for values that select
// something (a qubit, a classical bit) and so must never be a wrapped or
// rounded number: signed 64-bit steps, each checked, with division truncating
// toward zero and an integer power keeping the sign of its base, so that
// -4/-2 is 2, (-2)^2 is 4 and (-2)^3 is -8.
#pragma once

#include "Compiler/Expression.h"

#include <cstdint>
#include <stdexcept>

namespace CompilerParser {

// A step of exact integer arithmetic whose result lies outside signed 64
// bits; what() names the step ("-9223372036854775808 / -1").
class IntegerOverflow : public std::overflow_error {
public:
    using std::overflow_error::overflow_error;
};

// Whether the tree computes on integers alone: integer literals under the
// operators that keep integers (no float literal, name or function, whose
// values are reals).
bool isIntegerExpression(const Expression& expression);

// The value of an integer expression (isIntegerExpression). Throws
// IntegerOverflow for a step that leaves signed 64 bits, and fails as the
// nodes do for a zero divisor (positioned at the operator when the node
// carries one, 0^-1 included) or an operator without an integer value.
std::int64_t exactInteger(const Expression& expression);

}  // namespace CompilerParser
