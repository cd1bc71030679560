// One program operation as the passes return it: a tagged union of the five
// kinds in program order. std::get, std::holds_alternative, index() and
// std::visit work on it as on the plain variant.
#pragma once

#include <utility>
#include <variant>

#include "Core/QuantumCircuit/QProg.h"

namespace Kelvara3 {

class QProgOperation : public QProgNode {
public:
    using QProgNode::QProgNode;
    QProgOperation(const QProgNode& node) : QProgNode(node) {}
    QProgOperation(QProgNode&& node) : QProgNode(std::move(node)) {}

    const QProgNode& node() const { return *this; }
    QProgNode& node() { return *this; }
};

}  // namespace Kelvara3
