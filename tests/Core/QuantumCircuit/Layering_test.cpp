// Layering, depth and counts: hand-checked small circuits, expansion by
// configuration, and on random circuits every layer against an independent
// as-soon-as-possible schedule.
#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Core/Noise/Karus.h"
#include "Core/QuantumCircuit/Layering.h"
#include "Core/QuantumCircuit/QCircuit.h"
#include "Core/QuantumCircuit/QMeasure.h"
#include "Core/QuantumCircuit/QProg.h"
#include "Core/QuantumCircuit/QProgOperation.h"
#include "support/VimraIRCircuits.h"

namespace {

using Kelvara3::CBit;
using Kelvara3::GateType;
using Kelvara3::LayerConfig;
using Kelvara3::QCircuit;
using Kelvara3::QGate;
using Kelvara3::QMeasure;
using Kelvara3::QProg;
using Kelvara3::QProgOperation;
using Kelvara3::Qubit;
using Positions = std::vector<std::vector<std::size_t>>;

std::string join(const std::vector<std::size_t>& qs) {
    std::string s;
    // The separator goes in front of each number but the first, so {0, 1} gives "0,1" and an empty
    // list gives an empty string.
    for (std::size_t q : qs) s += (s.empty() ? "" : ",") + std::to_string(q);
    return s;
}

// "H(0)", "CNOT(0,1)", "X(1|c0,2)+" (controls after '|', '+' daggered),
// "M(0>0)", or a circuit's or program's name.
std::string describe(const QProgOperation& op) {
    // Gate parameters are left out of the text, so two rotations that differ just in their angle
    // look equal to the tests that compare these strings.
    if (const auto* g = std::get_if<QGate>(&op)) {
        std::string s = g->name() + "(" + join(g->target_qubits());
        if (!g->control_qubits().empty()) s += "|c" + join(g->control_qubits());
        return s + ")" + (g->is_dagger() ? "+" : "");
    }
    if (const auto* m = std::get_if<QMeasure>(&op))
        return "M(" + std::to_string(m->get_qubit()) + ">" + std::to_string(m->get_cbit().index()) + ")";
    // A nested circuit is shown by its name alone. Its contents are compared only after a
    // configuration has expanded it.
    if (const auto* c = std::get_if<QCircuit>(&op)) return c->name();
    if (const auto* p = std::get_if<QProg>(&op)) return p->name();
    return "Kraus";
}

std::vector<std::string> describe(const std::vector<QProgOperation>& ops) {
    std::vector<std::string> out;
    for (const auto& op : ops) out.push_back(describe(op));
    return out;
}

// The order inside a layer is kept, so comparing the result also checks the order of the
// operations in each layer.
std::vector<std::vector<std::string>> describe(const std::vector<std::vector<QProgOperation>>& layers) {
    std::vector<std::vector<std::string>> out;
    for (const auto& layer : layers) out.push_back(describe(layer));
    return out;
}

// The positions 0 to 4 are H, CNOT, X, CZ and Y. CNOT waits for H on qubit 0, CZ waits for CNOT on
// qubit 1 and for X on qubit 2, and Y waits for CNOT on qubit 0, which gives three layers.
QCircuit five_gate_circuit() {
    QCircuit c;
    c << QGate(GateType::H, {0}, {}) << QGate(GateType::CNOT, {0, 1}, {}) << QGate(GateType::X, {2}, {})
      << QGate(GateType::CZ, {1, 2}, {}) << QGate(GateType::Y, {0}, {});
    return c;
}

TEST(Layering, SmallCircuitInLayersDepthAndWidthSplit) {
    const QCircuit c = five_gate_circuit();
    using Layers = std::vector<std::vector<std::string>>;
    EXPECT_EQ(describe(c.layers_of_operation({})), (Layers{{"H(0)", "X(2)"}, {"CNOT(0,1)"}, {"CZ(1,2)", "Y(0)"}}));
    EXPECT_EQ(c.depth(false), 3u);
    // Counting just the two-qubit gates leaves CNOT and CZ, which share qubit 1 and so need two
    // layers.
    EXPECT_EQ(c.depth(true), 2u);
    EXPECT_EQ(c.layers_of_gate(), (Positions{{0, 2}, {1}, {3, 4}}));

    const auto split = c.layer_of_gate_with_single_double_gates_seperated();
    // An assertion that stops the test, since the loop below indexes three entries.
    ASSERT_EQ(split.size(), 3u);
    // Both lists exist for each layer, and one may be empty: layer 1 has no single-qubit gate and
    // layer 0 no two-qubit gate.
    const Positions singles = {{0, 2}, {}, {4}}, doubles = {{}, {1}, {3}};
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(split[i].single_qubit_gates, singles[i]) << i;
        EXPECT_EQ(split[i].double_qubit_gates, doubles[i]) << i;
    }
}

TEST(Layering, EmptyCircuitsTakeNoLayer) {
    const QCircuit empty;
    EXPECT_EQ(empty.depth(false), 0u);
    EXPECT_TRUE(empty.layers_of_operation({}).empty());
    EXPECT_TRUE(empty.layers_of_gate().empty());
    EXPECT_TRUE(QProg().layers_of_operation({}).empty());
    EXPECT_EQ(QProg().depth(false), 0u);

    QCircuit c;
    // The empty circuit in the middle neither adds a layer nor appears in one. H and X still take
    // two layers because they share qubit 0.
    c << QGate(GateType::H, {0}, {}) << QCircuit() << QGate(GateType::X, {0}, {});
    EXPECT_EQ(describe(c.layers_of_operation({})), (std::vector<std::vector<std::string>>{{"H(0)"}, {"X(0)"}}));
}

// Gates on three or more qubits keep their place, so positions index the
// flattened gate list and no gate is lost from the layers.
TEST(Layering, WideGatesKeepTheirPositions) {
    QCircuit c;
    c << QGate(GateType::H, {0}, {}) << QGate(GateType::TOFFOLI, {0, 1, 2}, {}) << QGate(GateType::X, {3}, {})
      << QGate(GateType::H, {1}, {}) << QGate(GateType::Z, {2}, {4, 3}, {});
    // Targets come first and then the controls in their given order, so Z on 2 with controls 4 and
    // 3 gives {2, 4, 3}.
    EXPECT_EQ(c.get_qubits_of_gates(), (Positions{{0}, {0, 1, 2}, {3}, {1}, {2, 4, 3}}));
    EXPECT_EQ(c.layers_of_gate(), (Positions{{0, 2}, {1}, {3, 4}}));
    const auto split = c.layer_of_gate_with_single_double_gates_seperated();
    ASSERT_EQ(split.size(), 3u);
    EXPECT_EQ(split[0].single_qubit_gates, (std::vector<std::size_t>{0, 2}));
    // Gates on three qubits are filed under the double-qubit list: the TOFFOLI at position 1 here
    // and the controlled Z at position 4 below.
    EXPECT_EQ(split[1].double_qubit_gates, (std::vector<std::size_t>{1}));
    EXPECT_EQ(split[2].single_qubit_gates, (std::vector<std::size_t>{3}));
    EXPECT_EQ(split[2].double_qubit_gates, (std::vector<std::size_t>{4}));
}

// A waiting operation keeps its qubits for the rest of the sweep, so nothing
// overtakes an earlier operation that shares a qubit with it.
TEST(Layering, SweepNeverOvertakes) {
    // In the first sweep {0,1} is placed, and {1} and {1,2} wait. The waiting {1,2} holds qubit 2,
    // so {2} waits too although nothing placed uses it. {7} is free and joins the first layer. The
    // empty set at position 4 appears in no layer.
    EXPECT_EQ(Kelvara3::Utils::seperate_into_different_layers<std::size_t>({{0, 1}, {1}, {1, 2}, {2}, {}, {7}}),
              (Positions{{0, 5}, {1}, {2}, {3}}));
    EXPECT_TRUE(Kelvara3::Utils::seperate_into_different_layers<std::size_t>({{}, {}}).empty());
    // Large qubit numbers cost nothing.
    EXPECT_EQ(Kelvara3::Utils::seperate_into_different_layers<std::size_t>({{std::size_t(1) << 60}, {5}}),
              (Positions{{0, 1}}));
}

TEST(Layering, CountsByNameWithOneCPerControl) {
    QCircuit c;
    c << QGate(GateType::H, {0}, {}) << QGate(GateType::X, {1}, {0, 2}, {}) << QGate(GateType::H, {3}, {})
      << QGate(GateType::CNOT, {0, 1}, {4}, {}) << QGate(GateType::X, {1}, {0}, {});
    // The prefix is added to the gate's own name, so a CNOT with one control is counted as CCNOT
    // and kept apart from CCX, although both act on three qubits.
    const std::unordered_map<std::string, int> all = {{"H", 2}, {"CCX", 1}, {"CCNOT", 1}, {"CX", 1}};
    EXPECT_EQ(c.count_ops(false), all);
    // Of the five gates just the X with one control acts on exactly two qubits; H has one, and CCX
    // and CCNOT have three.
    EXPECT_EQ(c.count_ops(true), (std::unordered_map<std::string, int>{{"CX", 1}}));

    QProg p;
    p << c << QMeasure(Qubit(0), CBit(0));
    // The measurement adds no entry, and the gates inside the nested circuit are counted as
    // before.
    EXPECT_EQ(p.count_ops(false), all);
}

TEST(Layering, TwoQubitCountsBeforeAndAfterMarks) {
    QCircuit inner;
    inner << QGate(GateType::CNOT, {1, 2}, {});
    QCircuit c;
    c << QGate(GateType::H, {0}, {}) << inner;
    // The mark is set on the outer circuit after the gates went in, so it changes what the gates
    // act on without changing the stored ones.
    c.control_in_place({3});
    // Stored gates: one two-qubit gate; after the control: H is two-qubit,
    // the CNOT three-qubit.
    EXPECT_EQ(c.num_2q_gate(), 1);
    const auto two = c.gate_operations(true);
    ASSERT_EQ(two.size(), 1u);
    EXPECT_EQ(two[0].name(), "H");
    EXPECT_EQ(c.depth(true), 1u);
    // H on qubit 0 and the CNOT on 1 and 2 would fit in one layer, but the added control 3 is
    // common to both and puts them one after the other.
    EXPECT_EQ(c.depth(false), 2u);
}

TEST(Layering, ExpansionFollowsTheConfiguration) {
    QCircuit c2;
    c2 << QGate(GateType::Y, {2}, {});
    QCircuit c1;
    c1 << QGate(GateType::X, {1}, {}) << c2;
    QCircuit outer;
    outer << QGate(GateType::H, {0}, {}) << c1;

    using Names = std::vector<std::string>;
    // The expected lists below show what the numbers do: 0 keeps a circuit closed, 1 opens it down
    // to its gates, and 2 opens it by one level and leaves its inner circuits closed unless they
    // have an entry of their own.
    auto expand = [&](LayerConfig config) {
        return describe(Kelvara3::OperationHandler::expand_circuit(outer.stored_operations(), config));
    };
    EXPECT_EQ(expand({}), (Names{"H(0)", c1.name()}));
    EXPECT_EQ(expand({{"all", 0}}), (Names{"H(0)", c1.name()}));
    EXPECT_EQ(expand({{"all", 1}}), (Names{"H(0)", "X(1)", "Y(2)"}));
    EXPECT_EQ(expand({{c1.name(), 1}}), (Names{"H(0)", "X(1)", "Y(2)"}));
    EXPECT_EQ(expand({{c1.name(), 2}}), (Names{"H(0)", "X(1)", c2.name()}));
    EXPECT_EQ(expand({{c1.name(), 2}, {c2.name(), 1}}), (Names{"H(0)", "X(1)", "Y(2)"}));
    // An entry for c2 alone has no effect, because c1 stays closed and c2 is never reached.
    EXPECT_EQ(expand({{c2.name(), 1}}), (Names{"H(0)", c1.name()}));

    // One level down a circuit keeps what its marks do to its operations.
    QCircuit marked = c1;
    marked.control_in_place({5});
    marked.dagger_in_place();
    LayerConfig one_level = {{marked.name(), 2}};
    const auto ops = Kelvara3::OperationHandler::expand_circuit(std::vector<Kelvara3::QCircuitNode>{marked}, one_level);
    ASSERT_EQ(ops.size(), 2u);
    // The dagger reverses the order, so the inner circuit now comes before the X that was stored
    // ahead of it. The type is asserted first because std::get throws on another alternative.
    ASSERT_TRUE(std::holds_alternative<QCircuit>(ops[0]));
    const auto inner_gates = std::get<QCircuit>(ops[0]).gate_operations(false);
    ASSERT_EQ(inner_gates.size(), 1u);
    // The inner circuit has taken over both marks: its Y gets control 5 and the dagger, just like
    // the X next to it.
    EXPECT_EQ(describe(QProgOperation(inner_gates[0])), "Y(2|c5)+");
    EXPECT_EQ(describe(ops[1]), "X(1|c5)+");
}

TEST(Layering, ProgramsLayTheirOwnOperations) {
    QProg inner;
    inner << QGate(GateType::X, {1}, {}) << QMeasure(Qubit(1), CBit(1));
    QProg p;
    p << QGate(GateType::H, {0}, {}) << Kelvara3::Karus({0}, {{1.0, 0.0, 0.0, 1.0}})
      << QMeasure(Qubit(0), CBit(0)) << inner << QGate(GateType::X, {0}, {});
    using Layers = std::vector<std::vector<std::string>>;
    // The Kraus operation on qubit 0 appears in no layer, and M(0>0) directly follows H(0). The
    // nested program counts as one operation on qubit 1 and shares the first layer.
    EXPECT_EQ(describe(p.layers_of_operation({})), (Layers{{"H(0)", inner.name()}, {"M(0>0)"}, {"X(0)"}}));
    // Expanded, the nested program keeps its measurement.
    EXPECT_EQ(describe(p.layers_of_operation({{"all", 1}})),
              (Layers{{"H(0)", "X(1)"}, {"M(0>0)", "M(1>1)"}, {"X(0)"}}));
    // There are three layers but the depth is 2, because measurements aren't counted: qubit 0
    // carries H and X, and qubit 1 just one X.
    EXPECT_EQ(p.depth(false), 2u);
}

// As-soon-as-possible level of every gate: one more than the deepest earlier
// gate it shares a qubit with. Quadratic and obviously right.
std::vector<std::size_t> asap_levels(const std::vector<std::vector<std::size_t>>& qubit_sets) {
    std::vector<std::size_t> level(qubit_sets.size(), 0);
    // Gates are visited in program order, so level[j] is final for each earlier j. For {0}, {0,1},
    // {1} the levels are 1, 2 and 3. Levels start at 1, and 0 stands for "no earlier gate shares a
    // qubit".
    for (std::size_t i = 0; i < qubit_sets.size(); ++i) {
        std::size_t deepest = 0;
        for (std::size_t j = 0; j < i; ++j) {
            const auto& a = qubit_sets[i];
            const auto& b = qubit_sets[j];
            const bool share = std::any_of(a.begin(), a.end(), [&](std::size_t q) {
                return std::find(b.begin(), b.end(), q) != b.end();
            });
            if (share) deepest = std::max(deepest, level[j]);
        }
        level[i] = deepest + 1;
    }
    return level;
}

std::vector<std::vector<std::size_t>> qubit_sets(const std::vector<QGate>& gates) {
    std::vector<std::vector<std::size_t>> sets;
    for (const auto& g : gates) sets.push_back(g.qubits());
    return sets;
}

TEST(Layering, RandomCircuitsFollowTheAsapSchedule) {
    vimrair_ref::RandomPrograms gen(3, 5);
    for (int trial = 0; trial < 200; ++trial) {
        const QCircuit c = gen.circuit(3);
        const auto gates = c.gate_operations(false);
        const auto level = asap_levels(qubit_sets(gates));
        // max_element returns the end iterator for an empty range, which must not be dereferenced,
        // so a circuit without gates is handled apart.
        const std::size_t depth = gates.empty() ? 0 : *std::max_element(level.begin(), level.end());
        EXPECT_EQ(c.depth(false), depth);

        // Every gate exactly once, in the layer of its level, positions ascending.
        const auto layers = c.layers_of_gate();
        // This has to stop the trial on a mismatch, because a later loop indexes layers up to
        // depth.
        ASSERT_EQ(layers.size(), depth);
        std::size_t placed = 0;
        for (std::size_t l = 0; l < layers.size(); ++l) {
            EXPECT_TRUE(std::is_sorted(layers[l].begin(), layers[l].end()));
            // Layers count from 0 and levels from 1, hence l + 1. A gate listed in two different
            // layers would fail in at least one of them, and at() throws for a position past the
            // gate list.
            for (std::size_t i : layers[l]) EXPECT_EQ(level.at(i), l + 1) << "gate " << i;
            placed += layers[l].size();
        }
        // The level check looks just at gates that were placed; the total reveals gates that were
        // left out.
        EXPECT_EQ(placed, gates.size());

        // Expanded into gates, the operation layers hold the same gates.
        const auto op_layers = c.layers_of_operation({{"all", 1}});
        ASSERT_EQ(op_layers.size(), depth);
        for (std::size_t l = 0; l < depth; ++l) {
            std::vector<std::string> want;
            // The expected text follows the positions in layers[l], so both layerings must agree
            // on the order inside a layer as well as on its members.
            for (std::size_t i : layers[l]) want.push_back(describe(QProgOperation(gates[i])));
            EXPECT_EQ(describe(op_layers[l]), want) << "layer " << l;
        }

        // Kept as blocks: every layer's operations are on disjoint qubits.
        for (const auto& layer : c.layers_of_operation({})) {
            // The set starts empty for each layer, since a qubit may be used again in the next
            // one.
            std::set<std::size_t> seen;
            for (const auto& op : layer) {
                std::vector<std::size_t> qs;
                if (const auto* g = std::get_if<QGate>(&op))
                    qs = g->qubits();
                else
                    qs = std::get<QCircuit>(op).qubits();
                // Duplicates within one operation are removed first, so a failed insert below
                // means that an earlier operation of the same layer uses the qubit.
                std::set<std::size_t> mine(qs.begin(), qs.end());
                for (std::size_t q : mine) EXPECT_TRUE(seen.insert(q).second) << "qubit " << q << " twice in a layer";
            }
        }

        const auto two = c.gate_operations(true);
        // The schedule is computed from the two-qubit gates alone, so gates on one qubit or on
        // three or more neither count nor hold back the others.
        const auto two_level = asap_levels(qubit_sets(two));
        EXPECT_EQ(c.depth(true), two.empty() ? 0 : *std::max_element(two_level.begin(), two_level.end()));
    }
}

}  // namespace
