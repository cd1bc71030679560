// Circuits: names, qubit cache, dagger and control marks, gate lists.
#include "Core/QuantumCircuit/QCircuit.h"
#include "Core/QuantumCircuit/QProg.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using Kelvara3::GateType;
using Kelvara3::QCircuit;
using Kelvara3::QGate;
using Qs = std::vector<std::size_t>;

// The angle doubles as an identity tag: a gate built with id 2 can still be recognised after
// flattening, because flat_of reads the id back from the first parameter.
QGate rz(std::size_t q, double id) { return QGate(GateType::RZ, {q}, {id}); }

// Searching with rfind from position 0 matches the prefix at the very start of the name and
// nowhere else. The digits after the underscore are then parsed, so "QCircuit_12" gives 12. A
// wrong prefix is recorded as a failure but does not stop the parsing, and stoi throws when no
// digits follow.
int number_of(const std::string& name, const std::string& prefix) {
    EXPECT_EQ(name.rfind(prefix + "_", 0), 0u) << name;
    return std::stoi(name.substr(prefix.size() + 1));
}

// Compact view of a flattened gate: (id, dagger, sorted controls).
struct Flat {
    // Compared with plain ==, which is exact here because ids are small whole numbers that pass
    // through the gates unchanged.
    double id;
    bool dagger;
    Qs controls;
    bool operator==(const Flat& o) const { return id == o.id && dagger == o.dagger && controls == o.controls; }
};

std::ostream& operator<<(std::ostream& os, const Flat& f) {
    os << f.id << (f.dagger ? "+" : "") << "[";
    for (auto q : f.controls) os << q << " ";
    return os << "]";
}

// Turns gates into values that can be compared. Controls are sorted because these tests care which
// qubits control a gate, not the order in which the marks were applied. Each gate must carry a
// parameter, since at(0) throws on an empty list.
std::vector<Flat> flat_of(const std::vector<QGate>& gates) {
    std::vector<Flat> out;
    for (const auto& g : gates) {
        Qs c = g.control_qubits();
        std::sort(c.begin(), c.end());
        // Equal neighbours reveal every duplicate only because the list has just been sorted.
        EXPECT_TRUE(std::adjacent_find(c.begin(), c.end()) == c.end()) << "repeated control";
        out.push_back({g.parameters().at(0), g.is_dagger(), c});
    }
    return out;
}

// The inverse of A then B is B inverse followed by A inverse, so the order is reversed and each
// flag flipped, while controls stay as they are. With ids 1, 2 the result is 2+, 1+. The argument
// is a copy, so the caller's sequence survives.
std::vector<Flat> inverse(std::vector<Flat> seq) {
    std::reverse(seq.begin(), seq.end());
    for (auto& f : seq) f.dagger = !f.dagger;
    return seq;
}

TEST(QCircuit, NamesCountUpAndCopiesKeepThem) {
    const QCircuit a, b, c;
    // Numbers are checked relative to this one, because other tests in the same process also
    // create circuits and move the counter. No circuit may be created between a, b and c.
    const int n = number_of(a.name(), "QCircuit");
    EXPECT_EQ(number_of(b.name(), "QCircuit"), n + 1);
    EXPECT_EQ(number_of(c.name(), "QCircuit"), n + 2);
    const QCircuit copy = b;
    EXPECT_EQ(copy.name(), b.name());
    number_of(Kelvara3::QProg().name(), "QProg");
}

TEST(QCircuit, QubitCacheInFirstUseOrder) {
    QCircuit c;
    c << QGate(GateType::H, {3}, {}) << QGate(GateType::CNOT, {1, 3}, {});
    // The H on 3 enters qubit 3 first; the CNOT on {1, 3} then adds only 1, since 3 is already
    // present.
    EXPECT_EQ(c.qubits(), (Qs{3, 1}));
    EXPECT_EQ(c.target_qubits(), (Qs{3, 1}));
    EXPECT_TRUE(c.control_qubits().empty());
    EXPECT_EQ(c.qubit_register().size, 4);

    QCircuit wide(4);
    wide << QGate(GateType::X, {6}, {});
    // A circuit built with a size starts with qubits 0 to 3 in its cache, and the gate on 6 adds
    // just that one. The register size follows the highest index, 6 + 1 = 7, and not the five
    // qubits listed.
    EXPECT_EQ(wide.qubits(), (Qs{0, 1, 2, 3, 6}));
    EXPECT_EQ(wide.qubit_register().size, 7);

    // Nested circuits contribute their own controls and gate controls too.
    QCircuit inner;
    inner << QGate(GateType::X, {2}, {4}, {});
    inner.control_in_place({9});
    QCircuit outer;
    outer << inner;
    // Controls set on the nested circuit come first (9), then the gate's own control (4), then its
    // target (2).
    EXPECT_EQ(outer.qubits(), (Qs{9, 4, 2}));
}

TEST(QCircuit, ControlMarksRecordPositionAndQubits) {
    QCircuit c;
    c << QGate(GateType::H, {3}, {}) << QGate(GateType::CNOT, {1, 3}, {});
    QCircuit one = c;
    one.control_in_place({5});
    ASSERT_EQ(one.control_marks().size(), 1u);
    // A mark pairs the number of operations it covers, counted from the front, with its control
    // qubits. Two operations were stored when 5 was added, hence {2, {5}}.
    EXPECT_EQ(one.control_marks()[0], (QCircuit::ControlMark{2, {5}}));
    EXPECT_EQ(one.control_qubits(), Qs{5});
    EXPECT_EQ(one.qubits(), (Qs{5, 3, 1}));

    QCircuit two = c.control({5, 6});
    EXPECT_TRUE(c.control_marks().empty());
    // Each qubit of the call gets its own mark, holding the list from that qubit onwards: {5, 6}
    // for the first and {6} for the second. The front mark therefore carries the complete list.
    EXPECT_EQ(two.control_marks(), (std::vector<QCircuit::ControlMark>{{2, {5, 6}}, {2, {6}}}));
    two.add_control_in_place({8});  // still covering everything: marks extend
    EXPECT_EQ(two.control_marks().front(), (QCircuit::ControlMark{2, {5, 6, 8}}));
}

TEST(QCircuit, PrefixMarksArePushedBeforeANewMark) {
    QCircuit c;
    c << rz(0, 1) << rz(1, 2);
    // At this point the marks cover both stored operations. The append that follows makes them
    // cover only a prefix, which is what forces the next control call to push 5 and 6 down into
    // the first two gates.
    c.control_in_place({5, 6});
    c << rz(2, 3);
    c.control_in_place({7});
    // The older marks went into the two gates they covered; only the new one remains.
    EXPECT_EQ(c.control_marks(), (std::vector<QCircuit::ControlMark>{{3, {7}}}));
    const auto flat = flat_of(c.gate_operations());
    const std::vector<Flat> expected{{1, false, {5, 6, 7}}, {2, false, {5, 6, 7}}, {3, false, {7}}};
    EXPECT_EQ(flat, expected);
    EXPECT_EQ(c.control_qubits(), Qs{7});
    EXPECT_EQ(c.qubits().size(), 6u);  // 7 as circuit control; 0, 1, 2, 5, 6 from gates
}

TEST(QCircuit, IllegalControlChangesNothing) {
    QCircuit c;
    c << QGate(GateType::H, {3}, {});
    // In the second list the legal qubit 8 comes before the illegal 3, so the comparison of marks
    // below would notice if 8 had been kept before the throw.
    for (const Qs& qs : {Qs{3}, Qs{8, 3}}) {
        const auto marks = c.control_marks();
        try {
            c.control_in_place(qs);
            FAIL() << "no exception";
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), "You have set an illegal control qubit 3.");
        }
        EXPECT_EQ(c.control_marks(), marks);
    }
    c.control_in_place({5});
    // A qubit that already controls the circuit is refused as well, and the earlier mark stays the
    // only one.
    EXPECT_THROW(c.control_in_place({5}), std::runtime_error);
    EXPECT_EQ(c.control_marks().size(), 1u);
}

TEST(QCircuit, DaggerReversesAndTogglesTheMark) {
    QCircuit c;
    c << rz(0, 1) << rz(0, 2) << rz(0, 3);
    c.dagger_in_place();
    EXPECT_EQ(c.dagger_marks(), (std::vector<QCircuit::DaggerMark>{{3, true}}));
    EXPECT_EQ(flat_of(c.gate_operations()), (std::vector<Flat>{{3, true, {}}, {2, true, {}}, {1, true, {}}}));
    EXPECT_TRUE(c.is_dagger(0));
    c.dagger_in_place();
    // The second dagger covers the same three operations, so it toggles the existing mark to false
    // and adds no further one.
    EXPECT_EQ(c.dagger_marks(), (std::vector<QCircuit::DaggerMark>{{3, false}}));
    EXPECT_EQ(flat_of(c.gate_operations()), (std::vector<Flat>{{1, false, {}}, {2, false, {}}, {3, false, {}}}));

    QCircuit empty;
    EXPECT_FALSE(empty.is_dagger(0));
    empty.dagger_in_place();
    EXPECT_FALSE(empty.is_dagger(0));  // the mark covers nothing
    // The dagger was applied while nothing was stored, so this later gate lies outside it and
    // comes out plain.
    empty << rz(0, 1);
    EXPECT_EQ(flat_of(empty.gate_operations()), (std::vector<Flat>{{1, false, {}}}));
}

TEST(QCircuit, DaggerThenControlGivesReversedControlledGates) {
    QCircuit c;
    c << rz(0, 1) << rz(1, 2);
    c.dagger_in_place();
    c.control_in_place({5});
    EXPECT_EQ(flat_of(c.gate_operations()), (std::vector<Flat>{{2, true, {5}}, {1, true, {5}}}));
}

TEST(QCircuit, SetDaggerReversesOnlyOnAChange) {
    QCircuit c;
    c << rz(0, 1) << rz(1, 2);
    const std::vector<Flat> plain{{1, false, {}}, {2, false, {}}};
    const std::vector<Flat> inv{{2, true, {}}, {1, true, {}}};
    EXPECT_EQ(flat_of(c.set_dagger(false).gate_operations()), plain);
    EXPECT_EQ(flat_of(c.set_dagger(true).gate_operations()), inv);
    // Asking for true twice gives the inverse both times, where two toggles would have restored
    // the plain order.
    EXPECT_EQ(flat_of(c.set_dagger(true).gate_operations()), inv);
    EXPECT_EQ(flat_of(c.set_dagger(false).gate_operations()), plain);
}

TEST(QCircuit, ClearDropsOperationsAndMarksButKeepsTheCache) {
    QCircuit c;
    c << rz(2, 1) << rz(0, 2);
    c.control_in_place({5});
    c.dagger_in_place();
    const Qs before = c.target_qubits();
    c.clear();
    EXPECT_TRUE(c.stored_operations().empty());
    EXPECT_TRUE(c.dagger_marks().empty());
    EXPECT_TRUE(c.control_marks().empty());
    EXPECT_EQ(c.target_qubits(), before);
    // A leftover mark would show here as a dagger or as control 5 on the new gate.
    c << rz(1, 3);
    EXPECT_EQ(flat_of(c.gate_operations()), (std::vector<Flat>{{3, false, {}}}));
    EXPECT_TRUE(QCircuit().gate_operations().empty());
}

TEST(QCircuit, NestedCircuitUnderSeveralMarksFlattens) {
    QCircuit inner;
    inner << rz(0, 1) << rz(1, 2);
    QCircuit outer;
    outer << inner;
    outer.control_in_place({5});
    outer.control_in_place({6, 7});
    // Both outer marks cover the single nested operation, so each inner gate collects all three
    // controls. The dagger afterwards has to reverse the inner gates too, not just the one outer
    // entry.
    const std::vector<Flat> expected{{1, false, {5, 6, 7}}, {2, false, {5, 6, 7}}};
    EXPECT_EQ(flat_of(outer.gate_operations()), expected);
    outer.dagger_in_place();
    EXPECT_EQ(flat_of(outer.gate_operations()), inverse(expected));
}

TEST(QCircuit, OnlyDoubleKeepsGatesOnExactlyTwoQubits) {
    QCircuit inner;
    inner << QGate(GateType::X, {1}, {});
    inner.control_in_place({4});
    QCircuit c;
    // Controls count towards the two qubits, including those from an enclosing circuit. The plain
    // CNOT has two and stays; H has one and the controlled CNOT three, so both drop out. The
    // nested X on 1 reaches two through circuit control 4, and the RZ through its own control 2.
    c << QGate(GateType::CNOT, {0, 1}, {}) << QGate(GateType::H, {0}, {}) << QGate(GateType::CNOT, {0, 1}, {2}, {})
      << inner << QGate(GateType::RZ, {3}, {2}, {0.5});
    std::vector<GateType> kinds;
    for (const auto& g : c.gate_operations(true)) kinds.push_back(g.gate_type());
    EXPECT_EQ(kinds, (std::vector<GateType>{GateType::CNOT, GateType::X, GateType::RZ}));
}

// Reference: the gate sequence a circuit stands for, built directly from the
// edits (append, nested circuit, control, dagger) without any marks.
struct Model {
    // Every edit of this circuit must be mirrored in seq, or the final comparison loses its
    // meaning.
    QCircuit circuit;
    std::vector<Flat> seq;
};

// Makes random edits to a circuit and its reference side by side. The id and control counters
// belong to the generator, so they keep rising through nested builds and later rounds and their
// numbers do not repeat.
class RandomCircuits {
public:
    explicit RandomCircuits(unsigned seed) : rng_(seed) {}

    // The depth argument bounds the nesting. Of 100 equally likely draws, 40 append a gate, 15
    // nest a circuit, 20 add controls, 17 apply a dagger and 8 try an illegal control. At depth 0
    // the 15 nesting draws fall through to the control branch, making it 35.
    Model build(int depth) {
        Model m;
        const int steps = pick(2, 10);
        for (int s = 0; s < steps; ++s) {
            const int op = pick(0, 99);
            if (op < 40) {
                const std::size_t q = static_cast<std::size_t>(pick(0, 3));
                const double id = next_id_++;
                QGate g = rz(q, id);
                Qs own;
                if (pick(0, 3) == 0) {
                    // The modulus keeps the control inside 0 to 3 and different from the target: q
                    // = 3 gives 0.
                    own = {(q + 1) % 4};
                    g.control_in_place(own);
                }
                m.circuit << g;
                m.seq.push_back({id, false, own});
            } else if (op < 55 && depth > 0) {
                Model inner = build(depth - 1);
                m.circuit << inner.circuit;
                m.seq.insert(m.seq.end(), inner.seq.begin(), inner.seq.end());
            } else if (op < 75) {
                // Fresh numbers from 100 upwards cannot meet a target or an earlier control, so
                // this call is legal every time.
                Qs qs{next_control_++};
                if (pick(0, 2) == 0) qs.push_back(next_control_++);
                m.circuit.control_in_place(qs);
                // Only gates already present get the controls. On an empty sequence the loop does
                // nothing, matching a mark that covers zero operations.
                for (auto& f : m.seq) {
                    f.controls.insert(f.controls.end(), qs.begin(), qs.end());
                    std::sort(f.controls.begin(), f.controls.end());
                }
            } else if (op < 92) {
                m.circuit.dagger_in_place();
                m.seq = inverse(m.seq);
            } else {
                const Qs used = m.circuit.qubits();
                // Without a used qubit there is nothing illegal to choose, and pick(0, -1) would
                // break the distribution's rule that the lower bound must not exceed the upper.
                if (used.empty()) continue;
                const auto before = flat_of(m.circuit.gate_operations());
                const std::size_t bad = used[static_cast<std::size_t>(pick(0, static_cast<int>(used.size()) - 1))];
                // The legal new control comes first, so a partly applied call would show up in the
                // comparison below. Its number is used up although the call throws, which merely
                // leaves a gap.
                EXPECT_THROW(m.circuit.control_in_place({next_control_++, bad}), std::runtime_error);
                EXPECT_EQ(flat_of(m.circuit.gate_operations()), before);
            }
        }
        return m;
    }

private:
    int pick(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng_); }
    std::mt19937 rng_;
    double next_id_ = 1;
    std::size_t next_control_ = 100;
};

TEST(QCircuitProperty, FlatteningMatchesReferenceAndDaggerInverts) {
    RandomCircuits gen(20240611);
    for (int round = 0; round < 400; ++round) {
        Model m = gen.build(2);
        const auto flat = flat_of(m.circuit.gate_operations());
        ASSERT_EQ(flat, m.seq) << "round " << round;
        ASSERT_EQ(flat_of(m.circuit.dagger().gate_operations()), inverse(flat)) << "round " << round;
        // Appending after a dagger must not bring the new gate under the mark.
        QCircuit d = m.circuit.dagger();
        // Generated ids start at 1 and rise, so -1 cannot be confused with a gate from the model.
        d << rz(0, -1);
        auto expected = inverse(flat);
        expected.push_back({-1, false, {}});
        ASSERT_EQ(flat_of(d.gate_operations()), expected) << "round " << round;
        ASSERT_EQ(flat_of(Kelvara3::QProg(m.circuit).gate_operations()), flat);
    }
}

}  // namespace
