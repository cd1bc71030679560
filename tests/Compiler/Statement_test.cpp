// Statements dispatch to the visitor of their class, with a shared pointer
// to themselves; a node that no shared pointer owns refuses.
#include "Compiler/Statement.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using namespace CompilerParser;

// Records which visit ran and which node it was given.
struct Recorder : InstVisitor {
    // Entry n of visits and entry n of nodes belong to the same call, because note fills both; the
    // tests read the two lists by one index.
    std::vector<std::string> visits;
    // These pointers serve only to compare addresses. They own nothing, so a caller that wants to
    // look through them must keep the nodes alive itself.
    std::vector<const Statement*> nodes;
    // Takes the base class pointer, so nodes of seven different classes land in one list and can
    // be compared with the pointers the test started from.
    void note(const char* what, const Statement* node) {
        visits.push_back(what);
        nodes.push_back(node);
    }
    void visitGateStatement(std::shared_ptr<GateDeclaration> n) override { note("gate", n.get()); }
    void visitVersionDeclaration(std::shared_ptr<VersionDeclaration> n) override { note("version", n.get()); }
    void visitGateCallStatement(std::shared_ptr<GateCallStatement> n) override { note("call", n.get()); }
    void visitAssignmentStatement(std::shared_ptr<AssignmentStatement> n) override { note("assign", n.get()); }
    void visitBarrierStatement(std::shared_ptr<BarrierStatement> n) override { note("barrier", n.get()); }
    void visitResetStatement(std::shared_ptr<ResetStatement> n) override { note("reset", n.get()); }
    void visitIfStatement(std::shared_ptr<IfStatement> n) override { note("if", n.get()); }
};

std::shared_ptr<DebugInfo> at(std::uint64_t line, std::uint64_t column) { return input_position(line, column); }

std::shared_ptr<GateOperand> operand(const std::string& name, std::int64_t index) {
    return std::make_shared<GateOperand>(GateOperand{name, Constant::integer(index, false)});
}

TEST(Statements, AcceptCallsTheVisitOfTheirClass) {
    // Named because it plays two parts: body of the gate and a statement of its own. The expected
    // visits hold a single "call", so accepting the gate must not visit its body.
    auto call = std::make_shared<GateCallStatement>(
        at(1, 1), "rx", std::vector<std::shared_ptr<GateModifier>>{std::make_shared<InvGateModifier>()},
        std::vector<std::shared_ptr<Expression>>{Constant::floating(0.5)},
        std::vector<std::shared_ptr<GateOperand>>{operand("q", 0)});
    // The order counts: the expected labels below follow it, and the checks on statements[3] rely
    // on the assignment being fourth.
    const std::vector<std::shared_ptr<Statement>> statements = {
        std::make_shared<GateDeclaration>(at(1, 1), "g", nullptr, nullptr,
                                          std::vector<std::shared_ptr<QuantumStatement>>{call}, false),
        std::make_shared<VersionDeclaration>(at(1, 1), 3.0),
        call,
        std::make_shared<AssignmentStatement>(
            at(2, 1), 0, std::make_shared<IdentifierExpression>("c"), Constant::integer(0, false),
            std::make_shared<DeclarationExpression>(std::make_shared<MeasureExpression>(operand("q", 1)))),
        std::make_shared<BarrierStatement>(at(3, 1), std::vector<std::shared_ptr<GateOperand>>{operand("q", 0)}),
        std::make_shared<ResetStatement>(at(4, 1), operand("q", 2)),
        std::make_shared<IfStatement>(at(5, 1), Constant::boolean(true), std::vector<std::shared_ptr<Statement>>{},
                                      std::vector<std::shared_ptr<Statement>>{}),
    };
    Recorder r;
    for (const auto& s : statements) s->accept(&r);
    EXPECT_EQ(r.visits, (std::vector<std::string>{"gate", "version", "call", "assign", "barrier", "reset", "if"}));
    for (std::size_t n = 0; n < statements.size(); ++n) EXPECT_EQ(r.nodes[n], statements[n].get()) << n;
    // Nodes keep what they were built with.
    EXPECT_EQ(call->name(), "rx");
    EXPECT_EQ(call->arguments()[0]->getFP(), 0.5);
    EXPECT_EQ(call->operands()[0]->identifier, "q");
    EXPECT_EQ(statements[3]->debugInfo()->line, 2u);
    // The value is read through two wrappers, declaration expression and measure expression, down
    // to the operand q[1], so the 1 is that operand's index. The static cast holds only because
    // entry 3 was built as an AssignmentStatement.
    EXPECT_EQ(std::static_pointer_cast<AssignmentStatement>(statements[3])->value()->getUInt(), 1u);
}

TEST(Statements, DefaultVisitorDoesNothingAndANullVisitorIsRefused) {
    auto reset = std::make_shared<ResetStatement>(at(1, 1), operand("q", 0));
    DefaultInstVisitor nothing;
    EXPECT_NO_THROW(reset->accept(&nothing));
    EXPECT_THROW(reset->accept(nullptr), std::invalid_argument);
}

TEST(Statements, NodeWithoutSharedOwnerRefusesToBeVisited) {
    // A stack object has no control block from which a shared pointer to it could be made, so
    // accept ends in std::bad_weak_ptr.
    BarrierStatement loose(at(1, 1), {});
    Recorder r;
    EXPECT_THROW(loose.accept(&r), std::bad_weak_ptr);
    // The failure comes before dispatch, so the visitor is not entered at all.
    EXPECT_TRUE(r.visits.empty());
}

TEST(Statements, ModifiersKeepTheirFields) {
    // The count is optional: a null one is kept as null and tests false, while the counted
    // modifier below gives its 2 back.
    const CtrlGateModifier negative(false, nullptr);
    EXPECT_FALSE(negative.positive());
    EXPECT_FALSE(negative.count());
    const CtrlGateModifier counted(true, Constant::integer(2, false));
    EXPECT_EQ(counted.count()->getSInt(), 2);
    const PowGateModifier pow(Constant::floating(0.5));
    EXPECT_EQ(pow.exponent()->getFP(), 0.5);
}

}  // namespace
