// Evaluation of expression nodes. Integer arithmetic wraps modulo 2^64 and
// conversions from double saturate, so that no input reaches undefined
// behaviour; division and remainder by zero, and the one signed quotient that
// does not fit (the smallest value divided by -1), throw the division error.
#include "Compiler/Expression.h"

#include "EvaluationCommon.h"

#include <algorithm>
#include <cmath>
#include <iostream>
#include <limits>
#include <stdexcept>
#include <type_traits>

namespace CompilerParser {

namespace {

using evaluation::fail;
using evaluation::kDivisionByZero;
using evaluation::kNotValid;

constexpr std::int64_t kMinSInt = std::numeric_limits<std::int64_t>::min();
constexpr std::int64_t kMaxSInt = std::numeric_limits<std::int64_t>::max();
constexpr std::uint64_t kMaxUInt = std::numeric_limits<std::uint64_t>::max();

// Truncation toward zero, saturating at the ends of the range; NaN is 0.
std::int64_t to_sint(double x) {
    // NaN must be caught first: it compares false with both bounds below and would reach the cast,
    // which is undefined for it.
    if (std::isnan(x)) return 0;
    // The bound is 2^63, because kMaxSInt itself has no exact double. From 2^63 up, infinity
    // included, the result is kMaxSInt.
    if (x >= 9223372036854775808.0) return kMaxSInt;
    // The comparison is strict because -2^63 is exact as a double and fits, so it goes through the
    // cast and gives kMinSInt.
    if (x < -9223372036854775808.0) return kMinSInt;
    return static_cast<std::int64_t>(x);
}

// Truncation toward zero; a negative value gives the bits of its signed
// truncation, as an unsigned integer read from a negative literal does.
std::uint64_t to_uint(double x) {
    if (std::isnan(x)) return 0;
    // Goes through the signed conversion, since casting a negative double straight to unsigned is
    // undefined from -1.0 down. -1.0 becomes 2^64 - 1, -0.5 becomes 0, and -1e30 saturates to
    // kMinSInt and so becomes 2^63.
    if (x < 0.0) return static_cast<std::uint64_t>(to_sint(x));
    if (x >= 18446744073709551616.0) return kMaxUInt;
    return static_cast<std::uint64_t>(x);
}

// Signed arithmetic that wraps instead of overflowing.
std::int64_t wrap(std::uint64_t bits) { return static_cast<std::int64_t>(bits); }
// Inverse of wrap: -1 becomes 2^64 - 1 and wrap turns it back. Signed operations cross to unsigned
// here because overflow there is defined as modulo 2^64.
std::uint64_t bits(std::int64_t value) { return static_cast<std::uint64_t>(value); }

// Only the low six bits of a shift count count.
unsigned shift_count(std::uint64_t count) { return static_cast<unsigned>(count & 63u); }

// Arguments outside a function's domain are not refused. The square root of -1 is NaN, which
// to_sint and to_uint then turn into 0.
double apply_function(int op, double x) {
    switch (op) {
        case UnaryExpression::Sin:
            return std::sin(x);
        case UnaryExpression::Cos:
            return std::cos(x);
        case UnaryExpression::Tan:
            return std::tan(x);
        case UnaryExpression::Exp:
            return std::exp(x);
        case UnaryExpression::Ln:
            return std::log(x);
        case UnaryExpression::Sqrt:
            return std::sqrt(x);
        default:
            fail(kNotValid);
    }
}

// Relies on the enumerators from Sin to Sqrt being contiguous. The getters test this before they
// touch the operand, so an unknown operator fails before any failure of the operand can.
bool is_function(int op) { return op >= UnaryExpression::Sin && op <= UnaryExpression::Sqrt; }

// Hands the operand back so that a constructor can test it inside its initializer list, before
// height() is called through the pointer.
std::shared_ptr<Expression> checked(std::shared_ptr<Expression> operand) {
    if (!operand) throw std::invalid_argument("Statement | An expression node needs its operands.");
    return operand;
}

}  // namespace

// ---- Constant ------------------------------------------------------------

Constant::Constant(Value value, bool is_signed, bool is_floating, bool is_boolean)
    : m_value(value), m_signed(is_signed), m_floating(is_floating), m_boolean(is_boolean) {}

// The flag does not change the stored bits or what the plain getters return; asFP is where it
// decides the reading.
std::shared_ptr<Constant> Constant::integer(std::int64_t value, bool is_signed) {
    return std::make_shared<Constant>(Value(value), is_signed, false, false);
}

std::shared_ptr<Constant> Constant::floating(double value) {
    return std::make_shared<Constant>(Value(value), true, true, false);
}

std::shared_ptr<Constant> Constant::boolean(bool value) {
    return std::make_shared<Constant>(Value(value), false, false, true);
}

// Reads an integer as signed whatever its flag says: bits of 2^64 - 1 give -1.0 here, while asFP
// gives about 1.8e19 for them when the constant is unsigned.
double Constant::getFP() const {
    if (m_floating) return std::get<double>(m_value);
    return static_cast<double>(std::get<std::int64_t>(m_value));
}

bool Constant::getBool() const {
    if (m_boolean) return std::get<bool>(m_value);
    if (m_floating) return std::get<double>(m_value) != 0.0;
    return std::get<std::int64_t>(m_value) != 0;
}

std::int64_t Constant::getSInt() const {
    if (m_floating) return to_sint(std::get<double>(m_value));
    return std::get<std::int64_t>(m_value);
}

std::uint64_t Constant::getUInt() const {
    if (m_floating) return to_uint(std::get<double>(m_value));
    return bits(std::get<std::int64_t>(m_value));
}

// The integer conversion that honours the sign flag. A floating constant is returned as it is.
double Constant::asFP() const {
    if (m_floating) return getFP();
    if (m_signed) return static_cast<double>(getSInt());
    return static_cast<double>(getUInt());
}

// ---- UnaryExpression -----------------------------------------------------

UnaryExpression::UnaryExpression(std::shared_ptr<Expression> operand, int op)
    : Expression(checked(operand)->height() + 1), m_operand(std::move(operand)), m_op(op) {}

double UnaryExpression::getFP() const {
    switch (m_op) {
        case BitwiseNot:
            // A complement exists only for integers, so the operand is truncated first: 2.7 is
            // read as 2 and gives -3.0.
            return static_cast<double>(~m_operand->getSInt());
        case LogicalNot:
            // Asks the operand for its truth value, so an operand that has none, such as a "<"
            // comparison, fails here.
            return m_operand->getBool() ? 0.0 : 1.0;
        case Negate:
            return -m_operand->getFP();
        default:
            if (!is_function(m_op)) fail(kNotValid);
            return apply_function(m_op, m_operand->getFP());
    }
}

// The operand is reduced to an integer before the operator is applied, not after. The exponential
// of 0.9 is therefore exp(0) = 1 here, while getFP gives about 2.46.
std::int64_t UnaryExpression::getSInt() const {
    switch (m_op) {
        case BitwiseNot:
            return ~m_operand->getSInt();
        case LogicalNot:
            return m_operand->getBool() ? 0 : 1;
        case Negate:
            // Subtracting in unsigned arithmetic keeps the negation defined for kMinSInt, which
            // comes back as itself. exactInteger refuses that same case.
            return wrap(std::uint64_t{0} - bits(m_operand->getSInt()));
        default:
            if (!is_function(m_op)) fail(kNotValid);
            return to_sint(apply_function(m_op, static_cast<double>(m_operand->getSInt())));
    }
}

std::uint64_t UnaryExpression::getUInt() const {
    switch (m_op) {
        case BitwiseNot:
            return ~m_operand->getUInt();
        case LogicalNot:
            return m_operand->getBool() ? 0 : 1;
        case Negate:
            return std::uint64_t{0} - m_operand->getUInt();
        default:
            if (!is_function(m_op)) fail(kNotValid);
            // The operand is read as unsigned before the function sees it: for -1 the square root
            // is taken of 2^64 - 1, giving 4294967296, where getSInt takes it of -1 and gives 0.
            return to_uint(apply_function(m_op, static_cast<double>(m_operand->getUInt())));
    }
}

bool UnaryExpression::getBool() const {
    if (m_op == LogicalNot) return !m_operand->getBool();
    if (m_op == BitwiseNot || m_op == Negate || is_function(m_op)) return getFP() != 0.0;  // NaN is true
    fail(kNotValid);
}

// ---- BinaryExpression ----------------------------------------------------

BinaryExpression::BinaryExpression(int op, std::shared_ptr<Expression> lhs, std::shared_ptr<Expression> rhs,
                                   std::shared_ptr<DebugInfo> where)
    : Expression(std::max(checked(lhs)->height(), checked(rhs)->height()) + 1),
      m_op(op),
      m_lhs(std::move(lhs)),
      m_rhs(std::move(rhs)),
      m_where(std::move(where)) {}

namespace {

// The operators that read both operands, left first, and act alike on
// signed and unsigned values: arithmetic wraps, shifts use the low six bits
// of the count (arithmetic right shift for signed values, logical for
// unsigned), comparisons give 1 or 0.
template <class T>
T integer_operation(int op, T l, T r) {
    using Bits = std::make_unsigned_t<T>;
    // Carries a result computed in unsigned arithmetic back to T, so that kMaxSInt + 1 wraps to
    // kMinSInt instead of being undefined.
    const auto wrapped = [](Bits bits) { return static_cast<T>(bits); };
    switch (op) {
        case BinaryExpression::Add:
            return wrapped(static_cast<Bits>(l) + static_cast<Bits>(r));
        case BinaryExpression::Subtract:
            return wrapped(static_cast<Bits>(l) - static_cast<Bits>(r));
        case BinaryExpression::Multiply:
            return wrapped(static_cast<Bits>(l) * static_cast<Bits>(r));
        case BinaryExpression::Remainder:
            if (r == 0) fail(kDivisionByZero);
            if constexpr (std::is_signed_v<T>) {
                // Every integer is divisible by -1, so 0 is the exact remainder.
                if (r == -1) return 0;  // the smallest value % -1 would trap
            }
            return l % r;
        case BinaryExpression::ShiftLeft:
            // Counts wrap at 64: shifting 1 by 64 leaves 1, by 65 gives 2, and a count of -1
            // shifts by 63.
            return wrapped(static_cast<Bits>(l) << shift_count(static_cast<Bits>(r)));
        case BinaryExpression::ShiftRight:
            return l >> shift_count(static_cast<Bits>(r));
        case BinaryExpression::Less:
        case BinaryExpression::LessEqual:
        case BinaryExpression::Greater:
        case BinaryExpression::GreaterEqual:
        case BinaryExpression::Equal:
        case BinaryExpression::NotEqual:
            return evaluation::compare(op, l, r);
        case BinaryExpression::BitwiseAnd:
            return l & r;
        case BinaryExpression::BitwiseXor:
            return l ^ r;
        case BinaryExpression::BitwiseOr:
            return l | r;
        // Power and Divide do not arrive here, since both callers return for them first; the
        // logical operators are likewise handled or refused before the call.
        default:
            fail(kNotValid);
    }
}

}  // namespace

double BinaryExpression::getFP() const {
    switch (m_op) {
        case Power: {
            // The right operand is held in a local because the evaluation order of function
            // arguments is unspecified. Fixing it decides which failure is met first when both
            // operands fail, and exactInteger follows the same order.
            const double r = m_rhs->getFP();
            return std::pow(m_lhs->getFP(), r);
        }
        case Divide: {
            const double r = m_rhs->getFP();
            // Tested before the left operand is evaluated, so an unknown name divided by zero is
            // reported as a zero divisor. -0.0 compares equal to 0.0 and is refused too.
            if (r == 0.0) evaluation::zero_divisor(m_where);
            return m_lhs->getFP() / r;
        }
        case Remainder:
        case ShiftLeft:
        case ShiftRight:
        case BitwiseAnd:
        case BitwiseXor:
        case BitwiseOr:
            // These operators work on integers only, so the operands are truncated by getSInt: 5.9
            // & 3 is 5 & 3, giving 1.0.
            return static_cast<double>(getSInt());
        case LogicalAnd: {
            // A decided left side skips the right one, so a failure in the right operand is then
            // not met.
            if (m_lhs->getSInt() == 0) return 0.0;
            return m_rhs->getSInt() != 0 ? 1.0 : 0.0;
        }
        case LogicalOr: {
            if (m_lhs->getSInt() != 0) return 1.0;
            return m_rhs->getSInt() != 0 ? 1.0 : 0.0;
        }
        default:
            break;
    }
    // Rejects an unknown operator before either operand is evaluated, and lets the switch below
    // treat its default as NotEqual. The range test needs Power and LogicalOr to stay the first
    // and last enumerators.
    if (m_op < Power || m_op > LogicalOr) fail(kNotValid);
    // Integer operands are compared and added as doubles here. 9007199254740993 and
    // 9007199254740992 are equal in this form, but differ in getSInt.
    const double l = m_lhs->getFP();
    const double r = m_rhs->getFP();
    switch (m_op) {
        case Add:
            return l + r;
        case Subtract:
            return l - r;
        case Multiply:
            return l * r;
        // With a NaN on either side, "!=" gives 1.0 and the other comparisons give 0.0.
        case Less:
            return l < r ? 1.0 : 0.0;
        case LessEqual:
            return l <= r ? 1.0 : 0.0;
        case Greater:
            return l > r ? 1.0 : 0.0;
        case GreaterEqual:
            return l >= r ? 1.0 : 0.0;
        case Equal:
            return l == r ? 1.0 : 0.0;
        default:  // NotEqual, the last operator left
            return l != r ? 1.0 : 0.0;
    }
}

// Each operand is truncated on its own before the operator acts: 2.5 + 2.5 is 2 + 2 = 4 here and
// 5.0 in getFP.
std::int64_t BinaryExpression::getSInt() const {
    switch (m_op) {
        case Power: {
            const auto r = static_cast<double>(m_rhs->getSInt());
            // The double carries 53 bits, so large powers may be rounded, and to_sint settles the
            // rest: 2^-1 is 0.5 and gives 0, 2^64 saturates to kMaxSInt, and 0^-1 is infinity and
            // does too. ExactInteger.cpp has its own power for callers that need the exact value
            // or a refusal.
            return to_sint(std::pow(static_cast<double>(m_lhs->getSInt()), r));
        }
        case Divide: {
            const std::int64_t r = m_rhs->getSInt();
            if (r == 0) evaluation::zero_divisor(m_where);
            const std::int64_t l = m_lhs->getSInt();
            // The one quotient that does not fit is refused like a zero divisor.
            if (l == kMinSInt && r == -1) fail(kDivisionByZero);
            // Rounds toward zero: -7 / 2 is -3.
            return l / r;
        }
        case LogicalAnd:
            // Operands are judged by getBool, and the right one is evaluated only when the left
            // one leaves the answer open.
            if (!m_lhs->getBool()) return 0;
            return m_rhs->getBool() ? 1 : 0;
        case LogicalOr:
            if (m_lhs->getBool()) return 1;
            return m_rhs->getBool() ? 1 : 0;
        default:
            break;
    }
    if (m_op < Power || m_op > LogicalOr) fail(kNotValid);
    // The left value is stored first because the order of argument evaluation in the call below is
    // unspecified.
    const std::int64_t l = m_lhs->getSInt();
    return integer_operation(m_op, l, m_rhs->getSInt());
}

// Negative operands enter as their 64-bit patterns, which changes results that depend on
// magnitude: -6 / 2 is (2^64 - 6) / 2 = 9223372036854775805, where getSInt gives -3.
std::uint64_t BinaryExpression::getUInt() const {
    switch (m_op) {
        case Power: {
            const auto r = static_cast<double>(m_rhs->getUInt());
            // A negative exponent is read as a huge one: 2^-1 becomes 2 to about 2^64, which is
            // infinity and saturates to kMaxUInt.
            return to_uint(std::pow(static_cast<double>(m_lhs->getUInt()), r));
        }
        case Divide: {
            const std::uint64_t r = m_rhs->getUInt();
            // Zero is the only divisor to refuse, as an unsigned quotient is never larger than its
            // dividend.
            if (r == 0) evaluation::zero_divisor(m_where);
            return m_lhs->getUInt() / r;
        }
        default:
            break;
    }
    // The logical operators have no unsigned form.
    if (m_op < Power || m_op > BitwiseOr) fail(kNotValid);
    const std::uint64_t l = m_lhs->getUInt();
    return integer_operation(m_op, l, m_rhs->getUInt());
}

bool BinaryExpression::getBool() const {
    // Only equality of truth values and the logical operators have a truth
    // value; comparisons of numbers do not.
    switch (m_op) {
        // Compares the truth of the two sides, not their numbers: 2 and 3 are both true and
        // therefore equal here, while getSInt gives 0 for them. The local keeps the left side
        // evaluated first.
        case Equal: {
            const bool l = m_lhs->getBool();
            return l == m_rhs->getBool();
        }
        case NotEqual: {
            const bool l = m_lhs->getBool();
            return l != m_rhs->getBool();
        }
        case LogicalAnd:
            return m_lhs->getBool() && m_rhs->getBool();
        case LogicalOr:
            return m_lhs->getBool() || m_rhs->getBool();
        default:
            fail(kNotValid);
    }
}

// ---- Names and lists -----------------------------------------------------

namespace {

// A name the reader parsed carries its position: its refusal is a
// positioned CompilerError naming it, on the error stream only. A node built
// without one reports as the syntax tree always has.
[[noreturn]] void identifier_has_no_value(const std::string& name, const std::string& getter,
                                          const std::shared_ptr<DebugInfo>& where) {
    // report_error throws, so the output below is reached only by a node without a position.
    if (where) {
        const bool is_pi = name == "pi" || name == "PI";
        // The getter's name selects the wording, so the strings passed by the getters must keep
        // matching. Asking pi for its getSInt reads "Identifier 'pi' has no integer value."
        const std::string kind = getter == "getBool" ? "truth" : "integer";
        report_error(is_pi ? "Identifier '" + name + "' has no " + kind + " value."
                           : "Unknown identifier '" + name + "': only pi has a value.",
                     where);
    }
    std::cout << "current identifier:" << name << "\n";
    std::cout << "Error: <Pos>:Statement >IdentifierExpression > " << getter << "\n";
    throw std::runtime_error("Error: <Pos>:IdentifierExpression " + getter);
}

// A list of names has no value in any form, so its four getters end here; the argument only names
// the getter in the message.
[[noreturn]] void list_has_no_value(const std::string& getter) {
    std::cout << "Error: <Pos>:Statement >IdentifierList > " << getter << "\n";
    throw std::runtime_error("Error: <Pos>:IdentifierList " + getter);
}

}  // namespace

IdentifierExpression::IdentifierExpression(std::string name, std::shared_ptr<DebugInfo> where)
    : m_name(std::move(name)), m_where(std::move(where)) {}

double IdentifierExpression::getFP() const {
    // Exactly these two spellings are known; "Pi" is an unknown identifier.
    if (m_name == "pi" || m_name == "PI") return 3.141592653589793;
    identifier_has_no_value(m_name, "getFP", m_where);
}

bool IdentifierExpression::getBool() const { identifier_has_no_value(m_name, "getBool", m_where); }
// Even pi is refused rather than truncated to 3, so an integer evaluation that reaches it fails,
// also inside a function's argument.
std::int64_t IdentifierExpression::getSInt() const { identifier_has_no_value(m_name, "getSInt", m_where); }
std::uint64_t IdentifierExpression::getUInt() const { identifier_has_no_value(m_name, "getUInt", m_where); }

IdentifierList::IdentifierList(std::vector<std::shared_ptr<IdentifierExpression>> identifiers)
    : m_identifiers(std::move(identifiers)) {}

double IdentifierList::getFP() const { list_has_no_value("getFP"); }
bool IdentifierList::getBool() const { list_has_no_value("getBool"); }
std::int64_t IdentifierList::getSInt() const { list_has_no_value("getSInt"); }
std::uint64_t IdentifierList::getUInt() const { list_has_no_value("getUInt"); }

// ---- Measurements and declarations ---------------------------------------

MeasureExpression::MeasureExpression(std::shared_ptr<GateOperand> operand)
    : Expression(operand && operand->index ? operand->index->height() + 1 : 1), m_operand(std::move(operand)) {}

// An absent operand gives an empty name instead of a failure, unlike the value getters below.
std::string MeasureExpression::getName() const { return m_operand ? m_operand->identifier : std::string(); }

// The constructor accepts a missing operand or index, so the refusal comes here, when a value is
// asked for. The reference points into the operand this node holds.
const Expression& MeasureExpression::index(const char* getter) const {
    if (!m_operand || !m_operand->index) {
        throw std::runtime_error(std::string("Statement | A measure expression without an index has no value (") +
                                 getter + ").");
    }
    return *m_operand->index;
}

// The value of a measurement node is that of its index expression: with index 3 it is 3.0 here and
// 3 in the integer getters.
double MeasureExpression::getFP() const { return index("getFP").getFP(); }
std::int64_t MeasureExpression::getSInt() const { return index("getSInt").getSInt(); }
std::uint64_t MeasureExpression::getUInt() const { return index("getUInt").getUInt(); }

// A declaration must have an expression: a null one throws std::invalid_argument during
// construction.
DeclarationExpression::DeclarationExpression(std::shared_ptr<Expression> expression)
    : m_expression(checked(std::move(expression))) {}

}  // namespace CompilerParser
