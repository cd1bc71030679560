// The program builder's own behaviour: totals and index checks, measurements,
// barriers, RESET, the unsupported-name report, DAGGER and CONTROL blocks
// (checked as whole-register unitaries against matrices built here), and that
// no sequence of calls ends the process or leaves a block half-changed.
#include "Compiler/BuildQProg.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "Core/QuantumCircuit/QProg.h"
#include "NodeMatrices.h"
#include "support/ExpectError.h"
#include "support/GateReference.h"

namespace {

using Eigen::MatrixXcd;
using gate_reference::kPi;
using gate_reference::pauli;
using gate_reference::rotation;
using Kelvara3::GateType;
using Kelvara3::QCircuit;
using Kelvara3::QGate;
using Kelvara3::QMeasure;
using KelvaraCompiler::BuildQProgError;
using KelvaraCompiler::QProgNodeCollector;
using node_matrices::place;
using Qs = std::vector<std::size_t>;

// Absorbs rounding in the trigonometric factors and matrix products. Every matrices_near call in
// this file is given it.
constexpr double kTol = 1e-10;
const MatrixXcd H = (pauli('X') + pauli('Z')) / std::sqrt(2.0);

// Both lookups are checked: at() throws on a bad index and std::get throws std::bad_variant_access
// when the node is of another kind, so a wrong node fails the test instead of being misread. The
// result refers into the block, so take it afresh after calls that add nodes.
const QGate& gate_at(const QProgNodeCollector::Block& block, std::size_t i) { return std::get<QGate>(block.at(i)); }
const QCircuit& circuit_at(const QProgNodeCollector::Block& block, std::size_t i) {
    return std::get<QCircuit>(block.at(i));
}

TEST(ProgramBuilder, NewBuilderIsEmptyAndRefusesQubitsUntilTheTotalIsSet) {
    QProgNodeCollector builder;
    EXPECT_TRUE(builder.get_nodes().empty());
    EXPECT_EQ(builder.get_qubits_size(), 0u);
    EXPECT_EQ(builder.get_cbits_size(), 0u);
    // With a total of 0, even qubit 0 is not below the total, so a gate cannot be added before
    // set_qbit_total.
    expect_runtime_error([&] { builder.add_qgate("H", {0}, {}); }, "too little qubits is allocated");
    builder.set_qbit_total(3);
    builder.set_cbit_total(2);
    EXPECT_EQ(builder.get_qubits_size(), 3u);
    EXPECT_EQ(builder.get_cbits_size(), 2u);
    // Setting the totals only moves the limits and appends no node.
    EXPECT_TRUE(builder.get_nodes().empty());
}

TEST(ProgramBuilder, QubitsMustBeBelowTheTotal) {
    QProgNodeCollector builder;
    builder.set_qbit_total(3);
    // Qubit 2 is the highest index a total of 3 allows. Both spellings, H and h, must yield the
    // same gate kind.
    builder.add_qgate("H", {2}, {});
    builder.add_qgate("h", {2}, {});
    ASSERT_EQ(builder.get_nodes().size(), 2u);
    for (std::size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(gate_at(builder.get_nodes(), i).gate_type(), GateType::H);
        EXPECT_EQ(gate_at(builder.get_nodes(), i).target_qubits(), Qs{2});
    }
    // Lowering the total applies to later calls only: the two gates already stored on qubit 2
    // stay, while a new gate on 2 is refused because 2 is not below 2.
    builder.set_qbit_total(2);
    EXPECT_THROW(builder.add_qgate("H", {2}, {}), BuildQProgError);
    // The check runs over the whole list before any entry: nothing appended.
    expect_runtime_error([&] { builder.add_qgate("CNOT", {0, 5}, {}); }, "too little qubits is allocated");
    EXPECT_EQ(builder.get_nodes().size(), 2u);
}

TEST(ProgramBuilder, AllQubitsMarkerIsLeftOutOfTheList) {
    QProgNodeCollector builder;
    builder.set_qbit_total(2);
    // SIZE_MAX is far above the total of 2, so the range check has to pass over it instead of
    // refusing the call. The marker is dropped, not expanded to all qubits: {SIZE_MAX, 1} leaves
    // {1}.
    builder.add_qgate("H", {SIZE_MAX, 1}, {});
    builder.add_qgate("CNOT", {0, SIZE_MAX, 1}, {});
    ASSERT_EQ(builder.get_nodes().size(), 2u);
    EXPECT_EQ(gate_at(builder.get_nodes(), 0).target_qubits(), Qs{1});
    // The remaining qubits keep their order, and target_qubits holds both operands of the CNOT,
    // its controlling qubit included.
    EXPECT_EQ(gate_at(builder.get_nodes(), 1).target_qubits(), (Qs{0, 1}));
}

TEST(ProgramBuilder, UnsupportedNameIsReportedAndThrownNotExited) {
    for (const char* name : {"ECHO", "SQISWAP", "ISWAPTHETA", "Barrier", "NOT_A_GATE", ""}) {
        // A new builder for each name keeps the expected count at two, the X before the refusal
        // and the Y after it.
        QProgNodeCollector builder;
        builder.set_qbit_total(2);
        builder.add_qgate("X", {0}, {});
        const std::string text =
            std::string("BuildQProg | QProgNodeCollector | add_qgate |") + name + " is not supported by QGate. exit.\n";
        // Capture begins just before the refused call and is ended in the same pass, since gtest
        // allows only one stderr capture at a time.
        testing::internal::CaptureStderr();
        try {
            builder.add_qgate(name, {0}, {});
            ADD_FAILURE() << "no exception for " << name;
        } catch (const BuildQProgError& e) {
            // The exception and stderr must carry the same text, including the final newline, so a
            // change to the wording has to reach both.
            EXPECT_EQ(e.what(), text);
        }
        EXPECT_EQ(testing::internal::GetCapturedStderr(), text);
        // The builder goes on as before.
        builder.add_qgate("Y", {1}, {});
        ASSERT_EQ(builder.get_nodes().size(), 2u) << name;
        EXPECT_EQ(gate_at(builder.get_nodes(), 1).gate_type(), GateType::Y);
    }
}

TEST(ProgramBuilder, MeasurementsCheckTheClassicalBitOnly) {
    QProgNodeCollector builder;
    builder.set_qbit_total(2);
    builder.set_cbit_total(1);
    // Qubit 7 is accepted although the qubit total is 2. Only the classical bit is compared with
    // its total, here 0 against 1.
    builder.add_measure_literal(7, 0);
    ASSERT_EQ(builder.get_nodes().size(), 1u);
    const QMeasure& m = std::get<QMeasure>(builder.get_nodes()[0]);
    EXPECT_EQ(m.get_qubit(), 7u);
    EXPECT_EQ(m.get_cbit().index(), 0u);
    EXPECT_EQ(m.get_cbit().reserved(), 0u);
    // The first value equals the total and so tests the boundary. SIZE_MAX has no special meaning
    // here, unlike in a gate's qubit list, and is refused like any other index that is too large.
    for (std::size_t cbit : {std::size_t{1}, std::size_t{2}, SIZE_MAX}) {
        expect_runtime_error([&] { builder.add_measure_literal(0, cbit); },
                             "add_measure_literal too little cbits is allocated");
    }
    EXPECT_EQ(builder.get_nodes().size(), 1u);
}

TEST(ProgramBuilder, BarriersCoverTheirQubits) {
    // Checks what every barrier shares and returns its qubits by value. It uses EXPECT because
    // gtest's ASSERT macros return from the function without a value, which does not compile in a
    // lambda that returns one.
    auto barrier = [](const QProgNodeCollector::Block& block, std::size_t i) {
        const QGate& g = gate_at(block, i);
        EXPECT_EQ(g.gate_type(), GateType::BARRIER);
        EXPECT_TRUE(g.control_qubits().empty());
        EXPECT_TRUE(g.parameters().empty());
        return g.target_qubits();
    };
    QProgNodeCollector builder;
    // With no total set there are no qubits to cover, yet a barrier node with an empty list is
    // still appended. After the total becomes 4, the same call covers 0 to 3.
    builder.add_barrier_all_qbit();
    builder.set_qbit_total(4);
    builder.add_barrier_all_qbit();
    // The list is stored as given: neither sorted nor stripped of the repeated 2.
    builder.add_barrier_literal({2, 0, 2});
    // An empty list stays empty and does not turn into a barrier over all qubits.
    builder.add_barrier_literal({});
    // Through add_qgate the marker is dropped, leaving {1, 3}, and the 0.5 is discarded, since the
    // helper above expects a barrier to have no parameters.
    builder.add_qgate("BARRIER", {1, SIZE_MAX, 3}, {0.5});
    builder.add_qgate("barrier", {}, {});
    const auto& nodes = builder.get_nodes();
    ASSERT_EQ(nodes.size(), 6u);
    EXPECT_EQ(barrier(nodes, 0), Qs{});
    EXPECT_EQ(barrier(nodes, 1), (Qs{0, 1, 2, 3}));
    EXPECT_EQ(barrier(nodes, 2), (Qs{2, 0, 2}));
    EXPECT_EQ(barrier(nodes, 3), Qs{});
    EXPECT_EQ(barrier(nodes, 4), (Qs{1, 3}));
    EXPECT_EQ(barrier(nodes, 5), Qs{});
    expect_runtime_error([&] { builder.add_barrier_literal({0, 4}); }, "too little qubits is allocated");
    expect_runtime_error([&] { builder.add_qgate("BARRIER", {0, 4}, {}); }, "too little qubits is allocated");
    EXPECT_EQ(builder.get_nodes().size(), 6u);
}

TEST(ProgramBuilder, ResetIsReportedAndThrown) {
    QProgNodeCollector builder;
    builder.set_qbit_total(1);
    // Compared character for character with both the exception and stderr, so spelling and spacing
    // here must match the builder's exactly.
    const std::string text =
        "Compiler | BuildQProg | QProgNodeCollector | add_reset_literal | Warrnig: The Reset operation will be ok "
        "in future.Now, it doesn't work.Exit.\n";
    testing::internal::CaptureStderr();
    // The inner try checks the message and rethrows the same exception, so one call proves both
    // text and type. Without the rethrow EXPECT_THROW would see nothing thrown.
    EXPECT_THROW(
        {
            try {
                builder.add_reset_literal(0);
            } catch (const BuildQProgError& e) {
                EXPECT_EQ(e.what(), text);
                throw;
            }
        },
        BuildQProgError);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), text);
    EXPECT_TRUE(builder.get_nodes().empty());
}

TEST(ProgramBuilder, SupportedNamesAreExactAndCaseSensitive) {
    // The lookup works on a const builder with no totals set, so it depends on the name alone.
    const QProgNodeCollector builder;
    EXPECT_TRUE(builder.is_supported("BARRIER"));
    EXPECT_TRUE(builder.is_supported("barrier"));
    // Upper and lower case are two separate accepted spellings, and a mixture of them matches
    // neither.
    EXPECT_FALSE(builder.is_supported("Barrier"));
    EXPECT_TRUE(builder.is_supported("RPhi"));
    EXPECT_FALSE(builder.is_supported("rphi"));
}

TEST(ProgramBuilder, GateKindsByName) {
    QProgNodeCollector builder;
    // Every kind by its own name, except the two the builder does not know.
    for (const auto& [kind, name] : Kelvara3::gate_type_name_map()) {
        // MS and MEASURE do have entries in the name map, but the builder answers GATE_NOP for
        // them, its result for a name it does not recognise.
        const GateType expected = (kind == GateType::MS || kind == GateType::MEASURE) ? GateType::GATE_NOP : kind;
        EXPECT_EQ(builder.get_gate_type_by_name(name), expected) << name;
    }
    EXPECT_EQ(builder.get_gate_type_by_name("RPhi"), GateType::RPHI);
    // This lookup takes the lower-case form that is_supported refuses, so the two must not be used
    // in place of each other.
    EXPECT_EQ(builder.get_gate_type_by_name("rphi"), GateType::RPHI);
    // These pin the numeric values of the enum: inserting or reordering kinds ahead of them breaks
    // the test even if every name still resolves.
    EXPECT_EQ(static_cast<int>(builder.get_gate_type_by_name("RPhi")), 17);
    EXPECT_EQ(static_cast<int>(builder.get_gate_type_by_name("RXX")), 30);
    EXPECT_EQ(static_cast<int>(builder.get_gate_type_by_name("RYY")), 29);
    // The h here gives GATE_NOP although add_qgate accepts it as an H gate, so a GATE_NOP answer
    // does not mean that add_qgate would refuse the name.
    for (const char* other : {"MS", "Measure", "CR", "h", "cnot", ""}) {
        EXPECT_EQ(builder.get_gate_type_by_name(other), GateType::GATE_NOP) << other;
    }
}

// The unitary of the gates a circuit node stands for, marks applied.
MatrixXcd circuit_matrix(const QCircuit& circuit, std::size_t n) {
    return node_matrices::product(circuit.gate_operations(false), n);
}

TEST(ProgramBuilder, DaggerBlockReversesAndDaggersItsBody) {
    QProgNodeCollector builder;
    builder.set_qbit_total(2);
    builder.start_add_block_qprog_nodes();
    // H and X are their own inverses and act on different qubits, so the matrix could not reveal
    // their order. This block is therefore checked through its stored list and marks.
    builder.add_qgate("H", {0}, {});
    builder.add_qgate("X", {1}, {});
    builder.end_add_block_qprog_nodes({}, true);
    ASSERT_EQ(builder.get_nodes().size(), 1u);
    const QCircuit& c = circuit_at(builder.get_nodes(), 0);
    const auto& stored = c.stored_operations();
    ASSERT_EQ(stored.size(), 2u);
    // The stored list is already reversed, X before H, and the dagger mark is set as well. Code
    // that expands the circuit must not reverse the list again.
    EXPECT_EQ(std::get<QGate>(stored[0]).gate_type(), GateType::X);
    EXPECT_EQ(std::get<QGate>(stored[1]).gate_type(), GateType::H);
    ASSERT_FALSE(c.dagger_marks().empty());
    EXPECT_TRUE(c.dagger_marks().front().second);
    EXPECT_TRUE(c.control_qubits().empty());

    // A body that is not its own inverse: the block runs as its inverse.
    const double a = 0.7, b = -1.3;
    // The next body needs qubit 2, so the total grows. The first circuit remains node 0 and the
    // new one becomes node 1.
    builder.set_qbit_total(3);
    builder.start_add_block_qprog_nodes();
    builder.add_qgate("RX", {1}, {a});
    builder.add_qgate("CNOT", {1, 2}, {});
    builder.add_qgate("U3", {0}, {a, b, 0.4});
    builder.end_add_block_qprog_nodes({}, true);
    // Matrix products act from right to left, so RX, added first, stands last. The embedded X is a
    // CNOT with bit 0 as control and bit 1 as target, and placing it on {1, 2} makes qubit 1 the
    // control.
    const MatrixXcd body = place(gate_reference::u3(a, b, 0.4), {0}, 3) *
                           place(gate_reference::embed(pauli('X'), {1}, {0}), {1, 2}, 3) *
                           place(rotation(pauli('X'), a), {1}, 3);
    EXPECT_TRUE(gate_reference::matrices_near(circuit_matrix(circuit_at(builder.get_nodes(), 1), 3), body.adjoint(),
                                              kTol));
}

TEST(ProgramBuilder, ControlBlockMarksItsControls) {
    QProgNodeCollector builder;
    builder.set_qbit_total(3);
    builder.start_add_block_qprog_nodes();
    builder.add_qgate("X", {1}, {});
    builder.add_qgate("RY", {2}, {0.9});
    builder.end_add_block_qprog_nodes({0}, false);
    ASSERT_EQ(builder.get_nodes().size(), 1u);
    const QCircuit& c = circuit_at(builder.get_nodes(), 0);
    EXPECT_EQ(c.control_qubits(), Qs{0});
    // Either an empty mark list or a leading false mark counts as not daggered, so the test does
    // not fix which form the builder picks.
    EXPECT_TRUE(c.dagger_marks().empty() || !c.dagger_marks().front().second);
    // The body over qubits 1 and 2 (bits 0 and 1), acting where qubit 0 is 1.
    const MatrixXcd body = place(rotation(pauli('Y'), 0.9), {1}, 2) * place(pauli('X'), {0}, 2);
    const MatrixXcd expected = gate_reference::embed(body, {1, 2}, {0});
    EXPECT_TRUE(gate_reference::matrices_near(circuit_matrix(c, 3), expected, kTol));
}

TEST(ProgramBuilder, RefusedControlLeavesTheBlockOpenAndIntact) {
    QProgNodeCollector builder;
    builder.set_qbit_total(2);
    builder.add_qgate("Z", {0}, {});
    builder.start_add_block_qprog_nodes();
    builder.add_qgate("X", {1}, {});
    // Qubit 1 is already the target of the X in the body, and a block cannot be controlled by a
    // qubit it acts on.
    expect_runtime_error([&] { builder.end_add_block_qprog_nodes({1}, false); },
                         "You have set an illegal control qubit 1.");
    // While a block is open, get_nodes shows that block and not its parent. Finding the X at index
    // 0 instead of the Z proves that the refused close left it open.
    ASSERT_EQ(builder.get_nodes().size(), 1u);
    EXPECT_EQ(gate_at(builder.get_nodes(), 0).gate_type(), GateType::X);
    EXPECT_EQ(gate_at(builder.get_nodes(), 0).target_qubits(), Qs{1});
    // The same block closes once the control is valid. The Z on qubit 0 lies outside the body, so
    // it does not rule out 0 as a control.
    builder.end_add_block_qprog_nodes({0}, false);
    ASSERT_EQ(builder.get_nodes().size(), 2u);
    EXPECT_EQ(gate_at(builder.get_nodes(), 0).gate_type(), GateType::Z);
    EXPECT_EQ(circuit_at(builder.get_nodes(), 1).control_qubits(), Qs{0});
}

TEST(ProgramBuilder, NestedBlocksNestCircuits) {
    QProgNodeCollector builder;
    builder.set_qbit_total(1);
    builder.start_add_block_qprog_nodes();
    builder.start_add_block_qprog_nodes();
    builder.add_qgate("H", {0}, {});
    builder.end_add_block_qprog_nodes({}, false);
    builder.end_add_block_qprog_nodes({}, false);
    ASSERT_EQ(builder.get_nodes().size(), 1u);
    // Closing the inner block appends its circuit to the outer block as one node. It is not
    // flattened, even with no controls and no dagger.
    const auto& outer = circuit_at(builder.get_nodes(), 0).stored_operations();
    ASSERT_EQ(outer.size(), 1u);
    const auto& inner = std::get<QCircuit>(outer[0]).stored_operations();
    ASSERT_EQ(inner.size(), 1u);
    EXPECT_EQ(std::get<QGate>(inner[0]).gate_type(), GateType::H);
}

// CONTROL 0 { DAGGER { RX(a) 1; CNOT 1,2; RY(b) 2 }; CRZ(b) 1,2 }, handed to a
// program: controlled(CRZ * (RY CNOT RX)^dagger) with qubit 0 as control.
TEST(ProgramBuilder, ControlAroundDaggerMatchesTheTextbookProduct) {
    const double a = 1.1, b = -0.4;
    QProgNodeCollector builder;
    builder.set_qbit_total(3);
    builder.start_add_block_qprog_nodes();
    builder.start_add_block_qprog_nodes();
    builder.add_qgate("RX", {1}, {a});
    builder.add_qgate("CNOT", {1, 2}, {});
    builder.add_qgate("RY", {2}, {b});
    // A close applies to the most recently opened block, so the dagger covers RX, CNOT and RY but
    // not the CRZ added next.
    builder.end_add_block_qprog_nodes({}, true);
    builder.add_qgate("CRZ", {1, 2}, {b});
    builder.end_add_block_qprog_nodes({0}, false);

    Kelvara3::QProg prog;
    // Both blocks are closed by now, so get_nodes gives the top-level list. Called earlier, it
    // would hand over only the contents of the open block.
    prog.from_qprog_nodes(builder.get_nodes());
    const std::vector<QGate> gates = prog.gate_operations();
    // Three gates for the daggered body and four for the CRZ, which is not kept as a single gate.
    // The count therefore exceeds the four add_qgate calls.
    ASSERT_EQ(gates.size(), 3u + 4u);

    // Over qubits 1 and 2 as bits 0 and 1.
    const MatrixXcd inner = place(rotation(pauli('Y'), b), {1}, 2) * gate_reference::embed(pauli('X'), {1}, {0}) *
                            place(rotation(pauli('X'), a), {0}, 2);
    const MatrixXcd crz = gate_reference::embed(rotation(pauli('Z'), b), {1}, {0});
    // CRZ stands on the left because it runs after the daggered block, and the control on qubit 0
    // encloses both factors.
    const MatrixXcd expected = gate_reference::embed(crz * inner.adjoint(), {1, 2}, {0});
    EXPECT_TRUE(gate_reference::matrices_near(node_matrices::product(gates, 3), expected, kTol));
}

TEST(ProgramBuilder, MeasurementInsideABlockIsRefusedAndTheBlockStaysIntact) {
    QProgNodeCollector builder;
    builder.set_qbit_total(2);
    builder.set_cbit_total(1);
    builder.add_measure_literal(1, 0);  // at the top level a measurement is fine
    builder.start_add_block_qprog_nodes();
    builder.add_qgate("RX", {0}, {0.5});
    // Adding the measurement succeeds. It is refused only when the block is closed as a circuit.
    builder.add_measure_literal(0, 0);
    builder.add_qgate("X", {1}, {});
    const std::string text = "Error: \n\t<Code Pos> QProgNodeCollector\n\t<Note>Now shouldn't add QMeasure to QCircuit.\n";
    // The second pass closes the same block, still open after the first refusal. Starting with the
    // dagger shows that the body is not left reversed when the close fails.
    for (bool dagger : {true, false}) {
        testing::internal::CaptureStderr();
        try {
            builder.end_add_block_qprog_nodes({}, dagger);
            ADD_FAILURE() << "no exception";
        } catch (const BuildQProgError& e) {
            EXPECT_EQ(e.what(), text);
        }
        EXPECT_EQ(testing::internal::GetCapturedStderr(), text);
        const auto& block = builder.get_nodes();
        // The three nodes are RX, the measurement and X. The earlier top-level measurement belongs
        // to the parent and is not counted. Index 1 is not read through gate_at, which would throw
        // on a measurement.
        ASSERT_EQ(block.size(), 3u);
        EXPECT_EQ(gate_at(block, 0).gate_type(), GateType::RX);
        EXPECT_EQ(gate_at(block, 0).target_qubits(), Qs{0});
        EXPECT_EQ(gate_at(block, 0).parameters(), std::vector<double>{0.5});
        EXPECT_EQ(gate_at(block, 2).target_qubits(), Qs{1});
    }
}

TEST(ProgramBuilder, ClosingTheTopLevelBlockThrows) {
    QProgNodeCollector builder;
    builder.set_qbit_total(1);
    builder.add_qgate("H", {0}, {});
    for (bool dagger : {true, false}) {
        expect_runtime_error([&] { builder.end_add_block_qprog_nodes({}, dagger); },
                             "end_add_block_qprog_nodes: no open block to close.");
    }
    ASSERT_EQ(builder.get_nodes().size(), 1u);
    EXPECT_EQ(gate_at(builder.get_nodes(), 0).gate_type(), GateType::H);
    // An empty block may be closed and still adds a node, so the total becomes two. The close
    // after it finds only the top level and throws.
    builder.start_add_block_qprog_nodes();
    builder.end_add_block_qprog_nodes({}, false);
    EXPECT_THROW(builder.end_add_block_qprog_nodes({}, false), BuildQProgError);
    EXPECT_EQ(builder.get_nodes().size(), 2u);
}

// Random calls with random and hostile arguments: each one either succeeds
// or throws a standard exception; none ends the process, and the block
// depth follows exactly the opens and the successful closes.
TEST(ProgramBuilder, NoSequenceOfCallsEndsTheProcess) {
    const std::vector<std::string> names = {"H",   "CNOT", "CU",    "RPhi",      "C4X", "XXPlusYY", "R",
                                            "CSWAP", "rc3x", "BARRIER", "barrier", "ECHO", "Barrier", "u4",
                                            "",    "CR",   "SDG",   "toffoli",   "CU3", "SX",      "ecr"};
    // The fixed seed lets the same build repeat the same calls. Adding or moving a draw shifts all
    // later ones, which can also change the counts checked at the end.
    std::mt19937_64 rng(2024);
    auto pick = [&](std::size_t n) { return static_cast<std::size_t>(rng() % n); };
    // One draw in ten gives the marker, the others 0 to 6. The total stays between 4 and 6, so 6
    // is out of range at every step.
    auto qubit = [&]() -> std::size_t { return pick(10) == 0 ? SIZE_MAX : pick(7); };

    QProgNodeCollector builder;
    builder.set_qbit_total(5);
    builder.set_cbit_total(2);
    // Counts the top level as 1, so depth minus one blocks are open.
    std::size_t depth = 1;
    std::size_t thrown = 0;
    std::size_t succeeded = 0;
    testing::internal::CaptureStderr();
    testing::internal::CaptureStdout();
    for (int step = 0; step < 4000; ++step) {
        try {
            // Three of the nine values add a gate, one opens a block and two, 7 and 8, close one.
            // Closes outnumber opens, so closing with nothing open comes up often.
            switch (pick(9)) {
                case 0:
                case 1:
                case 2: {
                    Qs qs(pick(6));
                    for (auto& q : qs) q = qubit();
                    // Zero to four copies of one angle, drawn apart from the name and the qubits,
                    // so wrong numbers of operands and parameters are common.
                    std::vector<double> ps(pick(5), 0.3 * static_cast<double>(pick(20)));
                    builder.add_qgate(names[pick(names.size())], qs, ps);
                    break;
                }
                case 3: builder.add_measure_literal(qubit(), pick(4)); break;
                case 4: builder.add_barrier_literal({qubit(), qubit()}); break;
                case 5:
                    // When the reset throws, the new total below is not set in that step.
                    if (pick(20) == 0) builder.add_reset_literal(qubit());
                    builder.set_qbit_total(4 + pick(3));
                    break;
                case 6:
                    builder.start_add_block_qprog_nodes();
                    // The count changes only after the call has returned, here and at the close,
                    // so a refused close leaves both the block and the count as they were.
                    ++depth;
                    break;
                default: {
                    Qs controls(pick(3));
                    for (auto& q : controls) q = pick(6);
                    builder.end_add_block_qprog_nodes(controls, pick(2) == 0);
                    --depth;
                }
            }
            ++succeeded;
        } catch (const std::exception&) {
            ++thrown;
        } catch (...) {
            ADD_FAILURE() << "a non-standard exception at step " << step;
        }
    }
    // Captures end before the checks below because gtest prints its failures to stdout, where they
    // would otherwise be swallowed.
    testing::internal::GetCapturedStdout();
    testing::internal::GetCapturedStderr();
    // Both bounds guard against a run that proves little, such as one in which nearly every call
    // is refused.
    EXPECT_GT(thrown, 500u);
    EXPECT_GT(succeeded, 500u);
    // Every block still open closes (or refuses) exactly once more.
    std::size_t closed = 0;
    // A depth of 4 means three closes. The first block holding a measurement cannot be closed, and
    // its parents cannot be reached while it is open, so the loop stops there.
    for (std::size_t d = depth; d > 1; --d) {
        try {
            builder.end_add_block_qprog_nodes({}, false);
            ++closed;
        } catch (const BuildQProgError&) {
            break;  // a measurement inside: the block stays open
        }
    }
    // True only if every block was closed. Then the builder is back at the top level, where one
    // more close must throw.
    if (closed + 1 == depth) {
        EXPECT_THROW(builder.end_add_block_qprog_nodes({}, false), BuildQProgError);
    }
}

}  // namespace
