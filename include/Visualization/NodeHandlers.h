// Visitors over program operations: the abstract visitor, the one that hands
// each operation of a layer to the picture's placement operations, and one
// that collects the qubits operations use.
#pragma once

#include <cstddef>
#include <vector>

#include "Core/QuantumCircuit/QProgOperation.h"

namespace Kelvara3 {

class DrawPicture;

// Operation kinds numbered as the alternatives of QProgOperation.
enum class QProgNodeType : int {
    GATE_NODE = 0,
    CIRCUIT_NODE = 1,
    KARUS_NODE = 2,
    MEASURE_NODE = 3,
    PROG_NODE = 4,
};

template <class Node>
class AbstractHandleNodes {
public:
    virtual void handle_measure_node(Node node) = 0;
    virtual void handle_gate_node(Node node) = 0;
    virtual void handle_circuit_node(Node node) = 0;
    virtual void handle_prog_node(Node node) = 0;

    // Kraus operations and unknown kinds are passed over.
    virtual void handle_work(QProgNodeType type, Node node) {
        switch (type) {
            case QProgNodeType::GATE_NODE:
                handle_gate_node(node);
                break;
            case QProgNodeType::CIRCUIT_NODE:
                handle_circuit_node(node);
                break;
            case QProgNodeType::MEASURE_NODE:
                handle_measure_node(node);
                break;
            case QProgNodeType::PROG_NODE:
                handle_prog_node(node);
                break;
            default:
                break;
        }
    }

protected:
    // Visitors are never owned through this base.
    ~AbstractHandleNodes() = default;
};

// Each handler checks that the operation holds its kind and otherwise throws
// std::bad_variant_access ("Unexpected index") without drawing anything.
class DrawByLayer final : public AbstractHandleNodes<QProgOperation&> {
public:
    explicit DrawByLayer(DrawPicture* picture) : m_picture(picture) {}

    void handle_measure_node(QProgOperation& node) override;
    void handle_gate_node(QProgOperation& node) override;
    void handle_circuit_node(QProgOperation& node) override;
    void handle_prog_node(QProgOperation& node) override;

private:
    DrawPicture* m_picture;  // not owned
};

// Appends the qubits each handled operation uses to a list its holder owns.
class GetUsedQubits final : public AbstractHandleNodes<QProgOperation&> {
public:
    explicit GetUsedQubits(std::vector<std::size_t>& qubits) : m_qubits(qubits) {}

    void handle_measure_node(QProgOperation& node) override;
    void handle_gate_node(QProgOperation& node) override;
    void handle_circuit_node(QProgOperation& node) override;
    // Writes "handle_prog_node" and a line end to the standard output first.
    void handle_prog_node(QProgOperation& node) override;

private:
    std::vector<std::size_t>& m_qubits;
};

}  // namespace Kelvara3
