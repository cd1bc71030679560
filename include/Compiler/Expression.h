// Expression nodes of the text front end's syntax tree. Every node evaluates
// to four kinds of value: floating (getFP), truth (getBool), signed and
// unsigned 64-bit integer (getSInt, getUInt). Failures never end the process:
// an unsupported operator or a division by zero writes its "Statement | ..."
// line on the error stream and throws std::runtime_error with that text,
// unless the node carries the position it was read at (then it is a
// positioned CompilerError).
#pragma once

#include "Compiler/CompilerError.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <variant>
#include <vector>

namespace CompilerParser {

class Expression {
public:
    virtual ~Expression() = default;

    virtual std::string getName() const = 0;
    virtual double getFP() const = 0;
    virtual bool getBool() const = 0;
    virtual std::int64_t getSInt() const = 0;
    virtual std::uint64_t getUInt() const = 0;

    // Levels of nodes from this one down to the deepest leaf. Evaluation and
    // destruction recurse this deep, so the parser bounds it.
    std::size_t height() const { return m_height; }

protected:
    explicit Expression(std::size_t height = 1) : m_height(height) {}

private:
    std::size_t m_height;
};

// A literal. The flags say which alternative of the value the getters
// expect; asking a value its alternative does not hold throws
// std::bad_variant_access.
class Constant : public Expression {
public:
    using Value = std::variant<std::int64_t, double, bool>;

    Constant(Value value, bool is_signed, bool is_floating, bool is_boolean);

    // The three shapes the parser makes: an integer literal (signed exactly
    // when it carries a minus sign), a float literal, a boolean literal.
    static std::shared_ptr<Constant> integer(std::int64_t value, bool is_signed);
    static std::shared_ptr<Constant> floating(double value);
    static std::shared_ptr<Constant> boolean(bool value);

    std::string getName() const override { return "Constant"; }
    double getFP() const override;
    bool getBool() const override;
    std::int64_t getSInt() const override;
    std::uint64_t getUInt() const override;
    // The value as a double, through the signed or the unsigned integer
    // unless the literal is floating.
    virtual double asFP() const;

    const Value& value() const { return m_value; }
    bool isSigned() const { return m_signed; }
    bool isFloating() const { return m_floating; }
    bool isBoolean() const { return m_boolean; }

private:
    Value m_value;
    bool m_signed;
    bool m_floating;
    bool m_boolean;
};

class UnaryExpression : public Expression {
public:
    enum Op : int {
        BitwiseNot = 0,
        LogicalNot = 1,
        Negate = 2,
        NoOp = 3,  // rejected by every getter
        Sin = 4,
        Cos = 5,
        Tan = 6,
        Exp = 7,
        Ln = 8,
        Sqrt = 9,
    };

    // Throws std::invalid_argument for an empty operand.
    UnaryExpression(std::shared_ptr<Expression> operand, int op);

    std::string getName() const override { return "UnaryExpr"; }
    double getFP() const override;
    bool getBool() const override;
    std::int64_t getSInt() const override;
    std::uint64_t getUInt() const override;

    const std::shared_ptr<Expression>& operand() const { return m_operand; }
    int op() const { return m_op; }

private:
    std::shared_ptr<Expression> m_operand;
    int m_op;
};

class BinaryExpression : public Expression {
public:
    enum Op : int {
        Power = 0,
        Add = 1,
        Subtract = 2,
        Multiply = 3,
        Divide = 4,
        Remainder = 5,
        ShiftLeft = 6,
        ShiftRight = 7,
        Less = 8,
        LessEqual = 9,
        Greater = 10,
        GreaterEqual = 11,
        Equal = 12,
        NotEqual = 13,
        BitwiseAnd = 14,
        BitwiseXor = 15,
        BitwiseOr = 16,
        LogicalAnd = 17,
        LogicalOr = 18,
    };

    // Throws std::invalid_argument for an empty operand. A quotient or power
    // the reader parsed carries the position of its operator (`where`): a
    // zero divisor is then a positioned CompilerError there, written on the
    // error stream only as its "Error at line" report. Without a position the
    // node fails with the "Statement | ..." division text.
    BinaryExpression(int op, std::shared_ptr<Expression> lhs, std::shared_ptr<Expression> rhs,
                     std::shared_ptr<DebugInfo> where = nullptr);

    std::string getName() const override { return "BinaryExpr"; }
    double getFP() const override;
    bool getBool() const override;
    std::int64_t getSInt() const override;
    std::uint64_t getUInt() const override;

    int op() const { return m_op; }
    const std::shared_ptr<Expression>& lhs() const { return m_lhs; }
    const std::shared_ptr<Expression>& rhs() const { return m_rhs; }
    const std::shared_ptr<DebugInfo>& where() const { return m_where; }

private:
    int m_op;
    std::shared_ptr<Expression> m_lhs;
    std::shared_ptr<Expression> m_rhs;
    std::shared_ptr<DebugInfo> m_where;
};

// A name. Only "pi" and "PI" have a value, and only as a double. Every other
// read of a name given a position (`where`, as the parser gives it) is a
// positioned CompilerError naming it; without one it writes the two "<Pos>"
// lines on standard output and throws std::runtime_error.
class IdentifierExpression : public Expression {
public:
    explicit IdentifierExpression(std::string name, std::shared_ptr<DebugInfo> where = nullptr);

    std::string getName() const override { return "IdentifierExpr (" + m_name + ")"; }
    double getFP() const override;
    bool getBool() const override;
    std::int64_t getSInt() const override;
    std::uint64_t getUInt() const override;

    const std::string& name() const { return m_name; }

private:
    std::string m_name;
    std::shared_ptr<DebugInfo> m_where;
};

// Parameter and qubit lists of gate definitions; they have no value.
class IdentifierList : public Expression {
public:
    explicit IdentifierList(std::vector<std::shared_ptr<IdentifierExpression>> identifiers);

    std::string getName() const override { return "IdentifierList"; }
    double getFP() const override;
    bool getBool() const override;
    std::int64_t getSInt() const override;
    std::uint64_t getUInt() const override;

    const std::vector<std::shared_ptr<IdentifierExpression>>& identifiers() const { return m_identifiers; }

private:
    std::vector<std::shared_ptr<IdentifierExpression>> m_identifiers;
};

// A qubit or register named in a statement, with its index when one is given.
struct GateOperand {
    std::string identifier;
    std::shared_ptr<Expression> index;  // empty when the operand has no index
};

// The value of a measurement read as an expression: the operand's index.
// Without an operand index the numeric getters throw.
class MeasureExpression : public Expression {
public:
    explicit MeasureExpression(std::shared_ptr<GateOperand> operand);

    std::string getName() const override;
    double getFP() const override;
    bool getBool() const override { return false; }
    std::int64_t getSInt() const override;
    std::uint64_t getUInt() const override;

    const std::shared_ptr<GateOperand>& operand() const { return m_operand; }

private:
    const Expression& index(const char* getter) const;

    std::shared_ptr<GateOperand> m_operand;
};

// The right-hand side of an assignment: forwards every getter.
class DeclarationExpression {
public:
    // Throws std::invalid_argument for an empty expression.
    explicit DeclarationExpression(std::shared_ptr<Expression> expression);
    virtual ~DeclarationExpression() = default;

    virtual double getFP() const { return m_expression->getFP(); }
    virtual bool getBool() const { return m_expression->getBool(); }
    virtual std::int64_t getSInt() const { return m_expression->getSInt(); }
    virtual std::uint64_t getUInt() const { return m_expression->getUInt(); }

    const std::shared_ptr<Expression>& expression() const { return m_expression; }

private:
    std::shared_ptr<Expression> m_expression;
};

}  // namespace CompilerParser
