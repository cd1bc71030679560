// Statement nodes of the generic quantum-circuit grammar, gate modifiers,
// and the visitor over statements. Nodes are built by a dialect's parser
// with every field filled in, owned through shared pointers (accept needs
// one), and not changed afterwards.
#pragma once

#include "Compiler/CompilerError.h"
#include "Compiler/Expression.h"

#include <memory>
#include <string>
#include <vector>

namespace CompilerParser {

// Turns parsed statements into a tree of read-only nodes that later passes walk by double
// dispatch: a caller holding a Statement calls accept, which hands the concrete node to the
// matching visit method. Each concrete statement has its own enable_shared_from_this base, so
// accept can pass a pointer of the exact node type without a cast. Dispatch covers one node at a
// time, so a visitor that wants the statements inside a gate body or an if branch must loop over
// them and call accept on each. Expressions are stored unevaluated, and gate modifiers stand
// outside the visitor.
class InstVisitor;

class Statement {
public:
    // The position is stored as given, with no check for an empty pointer, so code that reports
    // through debugInfo() has to allow for one.
    explicit Statement(std::shared_ptr<DebugInfo> debug_info) : m_debug_info(std::move(debug_info)) {}
    virtual ~Statement() = default;

    // Calls the visitor's visit of this node's class with a shared pointer
    // to the node; throws std::bad_weak_ptr for a node that no shared
    // pointer owns.
    virtual void accept(InstVisitor* visitor) = 0;

    // The reference lives as long as the node; copy the shared pointer to keep the position
    // longer.
    const std::shared_ptr<DebugInfo>& debugInfo() const { return m_debug_info; }

private:
    std::shared_ptr<DebugInfo> m_debug_info;
};

// Adds no data; its purpose is the type. A gate body is a vector of this class, so calls, barriers
// and resets can stand in it, while an assignment, an if or another gate declaration is rejected
// at compile time.
class QuantumStatement : public Statement {
public:
    using Statement::Statement;
};

// ---- Gate modifiers ------------------------------------------------------

class GateModifier {
public:
    // Besides safe deletion through the base, the virtual destructor makes the class polymorphic.
    // There is no kind tag or accept here, so a reader of a modifier list tells the kinds apart
    // with dynamic_cast.
    virtual ~GateModifier() = default;
};

// Carries no value: being of this type is all the information there is.
class InvGateModifier : public GateModifier {};

class PowGateModifier : public GateModifier {
public:
    explicit PowGateModifier(std::shared_ptr<Expression> exponent) : m_exponent(std::move(exponent)) {}
    // Still an expression, so an exponent such as 1/0 can be stored without error and fails only
    // when a getter evaluates it.
    const std::shared_ptr<Expression>& exponent() const { return m_exponent; }

private:
    std::shared_ptr<Expression> m_exponent;
};

class CtrlGateModifier : public GateModifier {
public:
    // `positive` is false for a negative control; `count` is empty when no
    // count is given.
    CtrlGateModifier(bool positive, std::shared_ptr<Expression> count)
        : m_positive(positive), m_count(std::move(count)) {}
    bool positive() const { return m_positive; }
    // Test for an empty pointer before evaluating.
    const std::shared_ptr<Expression>& count() const { return m_count; }

private:
    bool m_positive;
    std::shared_ptr<Expression> m_count;
};

// ---- Statements ----------------------------------------------------------

class VersionDeclaration : public Statement, public std::enable_shared_from_this<VersionDeclaration> {
public:
    VersionDeclaration(std::shared_ptr<DebugInfo> debug_info, double version)
        : Statement(std::move(debug_info)), m_version(version) {}
    void accept(InstVisitor* visitor) override;
    double version() const { return m_version; }

private:
    double m_version;
};

class GateDeclaration : public Statement, public std::enable_shared_from_this<GateDeclaration> {
public:
    // Nothing is checked against anything else here: the lists may be empty pointers, and a body
    // passed together with opaque set to true is kept as it is.
    GateDeclaration(std::shared_ptr<DebugInfo> debug_info, std::string name,
                    std::shared_ptr<IdentifierList> parameters, std::shared_ptr<IdentifierList> qubits,
                    std::vector<std::shared_ptr<QuantumStatement>> body, bool opaque)
        : Statement(std::move(debug_info)),
          m_name(std::move(name)),
          m_parameters(std::move(parameters)),
          m_qubits(std::move(qubits)),
          m_body(std::move(body)),
          m_opaque(opaque) {}
    void accept(InstVisitor* visitor) override;

    const std::string& name() const { return m_name; }
    const std::shared_ptr<IdentifierList>& parameters() const { return m_parameters; }
    const std::shared_ptr<IdentifierList>& qubits() const { return m_qubits; }
    const std::vector<std::shared_ptr<QuantumStatement>>& body() const { return m_body; }
    // A stored flag, not derived from the body: a gate defined with an empty body has opaque()
    // false, and body().empty() alone cannot tell the two apart.
    bool opaque() const { return m_opaque; }

private:
    std::string m_name;
    std::shared_ptr<IdentifierList> m_parameters;
    std::shared_ptr<IdentifierList> m_qubits;
    std::vector<std::shared_ptr<QuantumStatement>> m_body;
    bool m_opaque;
};

class GateCallStatement : public QuantumStatement, public std::enable_shared_from_this<GateCallStatement> {
public:
    // The gate is held by name only, with no link to a GateDeclaration. Whether that gate exists,
    // and whether the argument and operand counts suit it, must be settled by whoever consumes the
    // node.
    GateCallStatement(std::shared_ptr<DebugInfo> debug_info, std::string name,
                      std::vector<std::shared_ptr<GateModifier>> modifiers,
                      std::vector<std::shared_ptr<Expression>> arguments,
                      std::vector<std::shared_ptr<GateOperand>> operands)
        : QuantumStatement(std::move(debug_info)),
          m_name(std::move(name)),
          m_modifiers(std::move(modifiers)),
          m_arguments(std::move(arguments)),
          m_operands(std::move(operands)) {}
    void accept(InstVisitor* visitor) override;

    const std::string& name() const { return m_name; }
    // Kept in the order the constructor received them.
    const std::vector<std::shared_ptr<GateModifier>>& modifiers() const { return m_modifiers; }
    const std::vector<std::shared_ptr<Expression>>& arguments() const { return m_arguments; }
    const std::vector<std::shared_ptr<GateOperand>>& operands() const { return m_operands; }

private:
    std::string m_name;
    std::vector<std::shared_ptr<GateModifier>> m_modifiers;
    std::vector<std::shared_ptr<Expression>> m_arguments;
    std::vector<std::shared_ptr<GateOperand>> m_operands;
};

class BarrierStatement : public QuantumStatement, public std::enable_shared_from_this<BarrierStatement> {
public:
    // An empty operand list is accepted and stored as such.
    BarrierStatement(std::shared_ptr<DebugInfo> debug_info, std::vector<std::shared_ptr<GateOperand>> operands)
        : QuantumStatement(std::move(debug_info)), m_operands(std::move(operands)) {}
    void accept(InstVisitor* visitor) override;
    const std::vector<std::shared_ptr<GateOperand>>& operands() const { return m_operands; }

private:
    std::vector<std::shared_ptr<GateOperand>> m_operands;
};

class ResetStatement : public QuantumStatement, public std::enable_shared_from_this<ResetStatement> {
public:
    ResetStatement(std::shared_ptr<DebugInfo> debug_info, std::shared_ptr<GateOperand> operand)
        : QuantumStatement(std::move(debug_info)), m_operand(std::move(operand)) {}
    void accept(InstVisitor* visitor) override;
    const std::shared_ptr<GateOperand>& operand() const { return m_operand; }

private:
    std::shared_ptr<GateOperand> m_operand;
};

// Measurements also arrive as this node, since parseMeasureStatement returns it; look for a
// MeasureExpression inside value() to recognise one.
class AssignmentStatement : public Statement, public std::enable_shared_from_this<AssignmentStatement> {
public:
    // Operators as numbered in assignments: "=" 0, "+=" 1, "-=" 2, "*=" 3,
    // "/=" 4, "&=" 5, "|=" 6, "~=" 7, "^=" 8, "<<=" 9, ">>=" 10, "%=" 11,
    // "**=" 12.
    AssignmentStatement(std::shared_ptr<DebugInfo> debug_info, int op,
                        std::shared_ptr<IdentifierExpression> target, std::shared_ptr<Expression> index,
                        std::shared_ptr<DeclarationExpression> value)
        : Statement(std::move(debug_info)),
          m_op(op),
          m_target(std::move(target)),
          m_index(std::move(index)),
          m_value(std::move(value)) {}
    void accept(InstVisitor* visitor) override;

    // Not a BinaryExpression::Op, although 1 to 4 happen to agree: "&=" is 5 here, but 5 there is
    // Remainder. For the compound operators the number is the token kind minus 83, so PlusEquals
    // 84 gives 1 and DoubleAsteriskEquals 95 gives 12; plain "=" (kind 65) is the exception with
    // 0.
    int op() const { return m_op; }
    const std::shared_ptr<IdentifierExpression>& target() const { return m_target; }
    const std::shared_ptr<Expression>& index() const { return m_index; }  // may be empty
    const std::shared_ptr<DeclarationExpression>& value() const { return m_value; }

private:
    int m_op;
    std::shared_ptr<IdentifierExpression> m_target;
    std::shared_ptr<Expression> m_index;
    std::shared_ptr<DeclarationExpression> m_value;
};

class IfStatement : public Statement, public std::enable_shared_from_this<IfStatement> {
public:
    IfStatement(std::shared_ptr<DebugInfo> debug_info, std::shared_ptr<Expression> condition,
                std::vector<std::shared_ptr<Statement>> then_statements,
                std::vector<std::shared_ptr<Statement>> else_statements)
        : Statement(std::move(debug_info)),
          m_condition(std::move(condition)),
          m_then(std::move(then_statements)),
          m_else(std::move(else_statements)) {}
    void accept(InstVisitor* visitor) override;

    const std::shared_ptr<Expression>& condition() const { return m_condition; }
    const std::vector<std::shared_ptr<Statement>>& thenStatements() const { return m_then; }
    // Empty both for a missing else and for an else without statements; the node does not record
    // which it was.
    const std::vector<std::shared_ptr<Statement>>& elseStatements() const { return m_else; }

private:
    std::shared_ptr<Expression> m_condition;
    // Branches can hold further if statements, so walking or freeing them recurses once per nested
    // level.
    std::vector<std::shared_ptr<Statement>> m_then;
    std::vector<std::shared_ptr<Statement>> m_else;
};

// ---- Visitor -------------------------------------------------------------

class InstVisitor {
public:
    virtual ~InstVisitor() = default;
    // Receives gate definitions, despite the general name; uses of a gate go to
    // visitGateCallStatement.
    virtual void visitGateStatement(std::shared_ptr<GateDeclaration> node) = 0;
    virtual void visitVersionDeclaration(std::shared_ptr<VersionDeclaration> node) = 0;
    virtual void visitGateCallStatement(std::shared_ptr<GateCallStatement> node) = 0;
    virtual void visitAssignmentStatement(std::shared_ptr<AssignmentStatement> node) = 0;
    virtual void visitBarrierStatement(std::shared_ptr<BarrierStatement> node) = 0;
    virtual void visitResetStatement(std::shared_ptr<ResetStatement> node) = 0;
    // A new statement class needs its own pure visit here and an empty override in
    // DefaultInstVisitor, or every visitor derived from that one becomes abstract.
    virtual void visitIfStatement(std::shared_ptr<IfStatement> node) = 0;
};

// Visits nothing; derive from it to handle only some statements.
class DefaultInstVisitor : public InstVisitor {
public:
    void visitGateStatement(std::shared_ptr<GateDeclaration>) override {}
    void visitVersionDeclaration(std::shared_ptr<VersionDeclaration>) override {}
    void visitGateCallStatement(std::shared_ptr<GateCallStatement>) override {}
    void visitAssignmentStatement(std::shared_ptr<AssignmentStatement>) override {}
    void visitBarrierStatement(std::shared_ptr<BarrierStatement>) override {}
    void visitResetStatement(std::shared_ptr<ResetStatement>) override {}
    // Doing nothing here also skips both branches: a visitor that overrides only
    // visitGateCallStatement misses calls inside an if unless it overrides this too and walks
    // them.
    void visitIfStatement(std::shared_ptr<IfStatement>) override {}
};

}  // namespace CompilerParser
