// Programs: construction, qubit cache, flattening and measurement lists.
#include "Core/QuantumCircuit/QProg.h"
#include "Core/QuantumCircuit/QProgOperation.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Kelvara3::GateType;
using Kelvara3::Karus;
using Kelvara3::QCircuit;
using Kelvara3::QGate;
using Kelvara3::QMeasure;
using Kelvara3::QProg;
using Qs = std::vector<std::size_t>;

QGate gate(GateType t, Qs targets) { return QGate(t, std::move(targets), {}); }

// Alternative index and a short label of every operation.
std::vector<std::string> labels(const std::vector<Kelvara3::QProgNode>& ops) {
    std::vector<std::string> out;
    for (const auto& op : ops) {
        // The cases depend on the order of alternatives in QProgNode: 0 is a gate, 2 a Kraus
        // operation and 3 a measurement. Anything else is labelled as nested, so a container left
        // behind by flattening shows up in the comparison. Reordering the variant requires
        // changing these numbers.
        switch (op.index()) {
            case 0: {
                const auto& g = std::get<QGate>(op);
                std::string s = g.name();
                for (auto q : g.qubits()) s += " " + std::to_string(q);
                if (g.is_dagger()) s += "+";
                out.push_back(s);
                break;
            }
            case 2: out.push_back("K " + std::to_string(std::get<Karus>(op).qubits().at(0))); break;
            case 3: out.push_back("M " + std::to_string(std::get<QMeasure>(op).get_qubit())); break;
            default: out.push_back("nested " + std::to_string(op.index())); break;
        }
    }
    return out;
}

// The first matrix is a scaled identity and the second a scaled exchange of the two basis states.
// Only the qubit is examined in these tests.
Karus bit_flip(std::size_t q) {
    using M = Karus::Matrix;
    return Karus({q}, {M{{0.9, 0}, {0, 0}, {0, 0}, {0.9, 0}}, M{{0, 0}, {0.43, 0}, {0.43, 0}, {0, 0}}});
}

TEST(QProg, EmptyProgramReservesAndCountsNames) {
    const QProg p;
    // Compared with >= because reserve may allocate more than requested. A program built from a
    // qubit count reserves nothing, as the last check shows.
    EXPECT_GE(p.stored_operations().capacity(), 200000u);
    EXPECT_TRUE(p.operations().empty());
    EXPECT_EQ(p.name().rfind("QProg_", 0), 0u);
    EXPECT_EQ(QProg(3).stored_operations().capacity(), 0u);
}

TEST(QProg, QubitCacheAndCounts) {
    QProg wide(3);
    wide << gate(GateType::H, {5});
    EXPECT_EQ(wide.qubits(), (Qs{0, 1, 2, 5}));
    // The count reaches up to the highest index, 5 + 1 = 6, although only four qubits are listed.
    // In the same way, a lone measurement of qubit 4 gives 5.
    EXPECT_EQ(wide.qubits_num(), 6u);

    QProg m;
    m << QMeasure(4, 0);
    EXPECT_EQ(m.qubits(), Qs{4});
    EXPECT_EQ(m.qubits_num(), 5u);
    EXPECT_TRUE(m.cbits().empty());
    EXPECT_EQ(m.cbits_num(), 0u);
}

TEST(QProg, MeasureNodesAndCircuitView) {
    QProg p;
    p << gate(GateType::H, {0}) << QMeasure(0, 0) << gate(GateType::CNOT, {0, 1}) << QMeasure(1, 1);
    EXPECT_EQ(labels(p.get_measure_nodes()), (std::vector<std::string>{"M 0", "M 1"}));
    const QCircuit c = p.to_circuit();
    // The conversion creates a new circuit with a name of its own; measurements are dropped and
    // the gates keep their order.
    EXPECT_NE(c.name(), p.name());
    std::vector<std::string> names;
    for (const auto& g : c.gate_operations()) names.push_back(g.name());
    EXPECT_EQ(names, (std::vector<std::string>{"H", "CNOT"}));
}

TEST(QProg, WrapsACircuitAndCopiesWhole) {
    QCircuit c;
    c << gate(GateType::X, {1});
    const QProg p(c);
    // Stops the test here on a wrong size, since the next line indexes the first element. The
    // circuit is stored as one nested operation, not unpacked into gates.
    ASSERT_EQ(p.stored_operations().size(), 1u);
    EXPECT_EQ(std::get<QCircuit>(p.stored_operations()[0]).name(), c.name());
    const QProg copy = p;
    EXPECT_EQ(copy.name(), p.name());
    EXPECT_EQ(copy.qubits(), p.qubits());
    EXPECT_EQ(copy.stored_operations().size(), 1u);
}

TEST(QProg, FromNodesMapsAlternativesAndRefreshesCache) {
    QProg p;
    p << gate(GateType::H, {0});
    // Reading the qubits now fills the cache before the nodes arrive, so the check at the end
    // proves that it is refreshed afterwards.
    EXPECT_EQ(p.qubits(), Qs{0});
    QCircuit c;
    c << gate(GateType::X, {3});
    // This variant orders its types differently from the program's own: a measurement is 1 here
    // but 3 when stored, and a circuit is 2 here but 1 there. The index therefore cannot be
    // carried over directly.
    std::vector<std::variant<QGate, QMeasure, QCircuit>> nodes{gate(GateType::Y, {1}), QMeasure(2, 0), c};
    p.from_qprog_nodes(nodes);
    std::vector<std::size_t> kinds;
    for (const auto& op : p.stored_operations()) kinds.push_back(op.index());
    // The leading 0 is the H from before; the new nodes are appended after it and replace nothing.
    EXPECT_EQ(kinds, (Qs{0, 0, 3, 1}));
    EXPECT_EQ(p.qubits(), (Qs{0, 1, 2, 3}));
}

TEST(QProg, FlattenKeepsEveryOperationInOrder) {
    QCircuit c;
    c << gate(GateType::X, {1}) << gate(GateType::Z, {2});
    // Reverses the pair, which is why Z on 2 precedes X on 1 in the expected list.
    c.dagger_in_place();
    QProg inner;
    inner << gate(GateType::X, {1}) << QMeasure(1, 1) << bit_flip(3);
    QProg p;
    p << gate(GateType::H, {0}) << c << bit_flip(0) << QMeasure(0, 0) << inner;
    const std::vector<std::string> expected{"H 0", "Z 2+", "X 1+", "K 0", "M 0", "X 1", "M 1", "K 3"};
    EXPECT_EQ(labels(p.operations()), expected);
    EXPECT_EQ(labels(p.flatten().stored_operations()), expected);
    // The order follows the flattened sequence: 0 from H, then 2 and 1 from the inverted circuit,
    // then 3 from the Kraus operation in the nested program.
    EXPECT_EQ(p.qubits(), (Qs{0, 2, 1, 3}));  // Kraus qubits of nested programs count too
    std::vector<std::string> names;
    for (const auto& g : p.gate_operations()) names.push_back(g.name());
    EXPECT_EQ(names, (std::vector<std::string>{"H", "Z", "X", "X"}));
    // All gates here act on a single qubit, so the two-qubit filter leaves nothing.
    EXPECT_TRUE(p.gate_operations(true).empty());
}

TEST(QProgOperation, BehavesAsTheVariant) {
    const Kelvara3::QProgOperation op(gate(GateType::H, {2}));
    EXPECT_EQ(op.index(), 0u);
    EXPECT_EQ(std::get<QGate>(op).name(), "H");
    // Wraps a ready-made variant, whereas the first object is built straight from a gate; both
    // must expose the same alternatives.
    const Kelvara3::QProgOperation m(Kelvara3::QProgNode(QMeasure(1, 0)));
    EXPECT_TRUE(std::holds_alternative<QMeasure>(m));
    // The visitor is given node(), the underlying variant, while std::get and
    // std::holds_alternative accept the wrapper itself.
    EXPECT_EQ(std::visit([](const auto& o) { return o.qubits(); }, m.node()), Qs{1});
}

}  // namespace
