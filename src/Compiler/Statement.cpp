// Dispatch of statements to the visitor of their class.
#include "Compiler/Statement.h"

#include <stdexcept>

namespace CompilerParser {

namespace {

// Each statement class names the visitor method that handles it, so a caller holding only a base
// pointer reaches the right one through accept. A null visitor ends in std::invalid_argument
// before any visit starts.
InstVisitor& checked(InstVisitor* visitor) {
    if (visitor == nullptr) throw std::invalid_argument("Statement | accept needs a visitor.");
    return *visitor;
}

}  // namespace

// Visitors receive a shared pointer and may keep the node. The statement must therefore already be
// owned by a shared_ptr when accept is called.
void VersionDeclaration::accept(InstVisitor* v) { checked(v).visitVersionDeclaration(shared_from_this()); }
void GateDeclaration::accept(InstVisitor* v) { checked(v).visitGateStatement(shared_from_this()); }
void GateCallStatement::accept(InstVisitor* v) { checked(v).visitGateCallStatement(shared_from_this()); }
void BarrierStatement::accept(InstVisitor* v) { checked(v).visitBarrierStatement(shared_from_this()); }
void ResetStatement::accept(InstVisitor* v) { checked(v).visitResetStatement(shared_from_this()); }
void AssignmentStatement::accept(InstVisitor* v) { checked(v).visitAssignmentStatement(shared_from_this()); }
void IfStatement::accept(InstVisitor* v) { checked(v).visitIfStatement(shared_from_this()); }

}  // namespace CompilerParser
