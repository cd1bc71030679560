// The noisy rewrite of programs: operations emitted in order, errors placed
// after their gate on its targets, barriers dropped, read-out matrices set.
#include "Core/Noise/NoiseCircuit.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "Core/Noise/NoiseChannels.h"

namespace {

using Kelvara3::CBit;
using Kelvara3::GateType;
using Kelvara3::Karus;
using Kelvara3::NoiseCircuit;
using Kelvara3::NoiseModel;
using Kelvara3::QCircuit;
using Kelvara3::QGate;
using Kelvara3::QMeasure;
using Kelvara3::QProg;
using Kelvara3::Qubit;
using Qubits = std::vector<std::size_t>;

// Variant alternatives of a program operation.
constexpr std::size_t kGate = 0;
// These numbers follow the order of the alternatives in the operation variant and must change with
// it.
constexpr std::size_t kCircuit = 1;
constexpr std::size_t kKarus = 2;
constexpr std::size_t kMeasure = 3;

// Reduces a program to its sequence of variant indices, so one comparison checks the count, order
// and kind of all operations. The tests assert it before they reach into single operations.
std::vector<std::size_t> kinds(const QProg& p) {
    std::vector<std::size_t> out;
    for (const auto& op : p.stored_operations()) {
        out.push_back(op.index());
    }
    return out;
}

// The index is not bounds-checked, and std::get throws std::bad_variant_access if the operation is
// not a gate. Callers therefore assert the kinds first.
const QGate& gate_at(const QProg& p, std::size_t i) { return std::get<QGate>(p.stored_operations()[i]); }

// Pauli noise arrives as a circuit nested in the program; this unpacks the gates of the one at
// position i, which must hold a QCircuit.
std::vector<QGate> circuit_gates(const QProg& p, std::size_t i) {
    return std::get<QCircuit>(p.stored_operations()[i]).gate_operations();
}

// Without noise this program has the kinds gate, gate, measure, the base against which the added
// operations are counted.
QProg bell_program() {
    QProg prog;
    prog << QGate(GateType::H, {0}, {}) << QGate(GateType::CNOT, {0, 1}, {})
         << QMeasure(Qubit(1), CBit(1));
    return prog;
}

TEST(NoiseCircuit, PauliErrorFollowsItsGate) {
    NoiseModel model;
    // Weight 1.0 makes the random draw certain, so the test can name the exact gate that was
    // inserted.
    model.add_all_qubit_quantum_error(Kelvara3::pauli_x_error(1.0), GateType::H);
    // The source program is a temporary that ends with this statement, so the result has to hold
    // operations of its own.
    const QProg& noisy = NoiseCircuit::get_instance().generate(bell_program(), model);
    ASSERT_EQ(kinds(noisy), (std::vector<std::size_t>{kGate, kCircuit, kGate, kMeasure}));
    EXPECT_EQ(gate_at(noisy, 0).gate_type(), GateType::H);
    const auto flips = circuit_gates(noisy, 1);
    ASSERT_EQ(flips.size(), 1u);
    EXPECT_EQ(flips[0].gate_type(), GateType::X);
    EXPECT_EQ(flips[0].target_qubits(), Qubits{0});
    // CNOT has no registered error, so it follows the noise of H directly and nothing stands
    // between it and the measurement.
    EXPECT_EQ(gate_at(noisy, 2).gate_type(), GateType::CNOT);
    EXPECT_EQ(gate_at(noisy, 2).target_qubits(), (Qubits{0, 1}));
    EXPECT_EQ(std::get<QMeasure>(noisy.stored_operations()[3]).get_qubit(), 1u);

    // An error that never fires still leaves its (empty) circuit in place.
    NoiseModel silent;
    silent.add_all_qubit_quantum_error(Kelvara3::pauli_x_error(0.0), GateType::H);
    const QProg& quiet = NoiseCircuit::get_instance().generate(bell_program(), silent);
    ASSERT_EQ(kinds(quiet), (std::vector<std::size_t>{kGate, kCircuit, kGate, kMeasure}));
    EXPECT_TRUE(circuit_gates(quiet, 1).empty());
}

TEST(NoiseCircuit, KrausErrorOnlyOnRegisteredQubitsAndInOrder) {
    NoiseModel model;
    const auto damping = Kelvara3::amplitude_damping_error(0.1);
    model.add_quantum_error(damping, GateType::X, {0});
    // A second error on the same gate and qubit adds to the first. Their order of registration
    // decides the order in the program: the damping first, then the Z flip.
    model.add_quantum_error(Kelvara3::pauli_z_error(1.0), GateType::X, {0});
    QProg prog;
    prog << QGate(GateType::X, {0}, {}) << QGate(GateType::X, {1}, {});
    const QProg& noisy = NoiseCircuit::get_instance().generate(prog, model);
    ASSERT_EQ(kinds(noisy), (std::vector<std::size_t>{kGate, kKarus, kCircuit, kGate}));
    const auto& karus = std::get<Karus>(noisy.stored_operations()[1]);
    EXPECT_EQ(karus.qubits(), Qubits{0});
    // The Kraus list is handed on whole, with no operator picked at this stage, unlike a Pauli
    // error, which is already drawn and turned into gates.
    EXPECT_EQ(karus.karus_matrices(), damping.karus_matrices());
    EXPECT_EQ(circuit_gates(noisy, 2).at(0).gate_type(), GateType::Z);
    EXPECT_EQ(gate_at(noisy, 3).target_qubits(), Qubits{1});
}

TEST(NoiseCircuit, TwoQubitKrausKeepsTheGateQubitOrder) {
    // Kronecker products of one-qubit dampings: a genuine two-qubit channel.
    const auto d = Kelvara3::amplitude_damping_error(0.2);
    // Two lists of two 2x2 operators give 2 * 2 = 4 products of 16 entries each, which makes this
    // a two-qubit error.
    const Kelvara3::QuantumError pair(
        Kelvara3::NoiseUtils::get_tensor_matrices(d.karus_matrices(), d.karus_matrices()));
    NoiseModel model;
    model.add_quantum_error(pair, GateType::CNOT, {2, 0});
    QProg prog;
    // The second gate acts on the same two qubits in reverse order. It must stay without noise,
    // since the registration for {2, 0} does not cover {0, 2}.
    prog << QGate(GateType::CNOT, {2, 0}, {}) << QGate(GateType::CNOT, {0, 2}, {});
    const QProg& noisy = NoiseCircuit::get_instance().generate(prog, model);
    ASSERT_EQ(kinds(noisy), (std::vector<std::size_t>{kGate, kKarus, kGate}));
    // The qubits keep the gate's order and are not sorted; sorting them to {0, 2} would swap the
    // tensor factors of the operators.
    EXPECT_EQ(std::get<Karus>(noisy.stored_operations()[1]).qubits(), (Qubits{2, 0}));
}

TEST(NoiseCircuit, ControlledGateGetsSortedControlsAndNoiseOnItsTarget) {
    NoiseModel model;
    // Y on the target and Z on a control tell the two registrations apart, so the gate found in
    // the noise circuit shows which qubit was looked up.
    model.add_quantum_error(Kelvara3::pauli_y_error(1.0), GateType::X, {0});
    model.add_quantum_error(Kelvara3::pauli_z_error(1.0), GateType::X, {3});
    QProg prog;
    // The controls are given as {3, 1} and must come out ascending, as {1, 3}.
    prog << QGate(GateType::X, {0}, {3, 1}, {}) << QGate(GateType::BARRIER, {0, 1, 3}, {});
    const QProg& noisy = NoiseCircuit::get_instance().generate(prog, model);
    // The barrier is gone; the error registered for control qubit 3 is not applied.
    ASSERT_EQ(kinds(noisy), (std::vector<std::size_t>{kGate, kCircuit}));
    EXPECT_EQ(gate_at(noisy, 0).control_qubits(), (Qubits{1, 3}));
    EXPECT_EQ(gate_at(noisy, 0).target_qubits(), Qubits{0});
    const auto noise = circuit_gates(noisy, 1);
    ASSERT_EQ(noise.size(), 1u);
    EXPECT_EQ(noise[0].gate_type(), GateType::Y);
    EXPECT_EQ(noise[0].target_qubits(), Qubits{0});
    // The noise is not conditional on the controls: the inserted Y carries none of the gate's
    // control qubits.
    EXPECT_TRUE(noise[0].control_qubits().empty());
}

// The order of precedence is the model's matrix for the qubit, then its matrix for every qubit,
// then the one already set on the measurement, and last the identity.
TEST(NoiseCircuit, MeasurementsTakeTheMostSpecificReadOut) {
    const NoiseModel::ReadOutMatrix every{{0.95, 0.05}, {0.1, 0.9}};
    const NoiseModel::ReadOutMatrix two{{0.9, 0.1}, {0.2, 0.8}};
    const NoiseModel::ReadOutMatrix own{{0.5, 0.5}, {0.5, 0.5}};
    QProg prog;
    QMeasure m2(Qubit(2), CBit(0));
    m2.set_read_out_error(own);
    prog << m2 << QMeasure(Qubit(1), CBit(1));

    auto read_out = [](const QProg& p, std::size_t i) {
        return std::get<QMeasure>(p.stored_operations()[i]).get_read_out_probs();
    };
    NoiseModel both;
    both.add_all_qubit_read_out_error(every);
    both.add_read_out_error(two, 2);
    const QProg& a = NoiseCircuit::get_instance().generate(prog, both);
    EXPECT_EQ(read_out(a, 0), two);
    EXPECT_EQ(read_out(a, 1), every);

    NoiseModel only_every;
    only_every.add_all_qubit_read_out_error(every);
    const QProg& b = NoiseCircuit::get_instance().generate(prog, only_every);
    // The model's matrix for every qubit replaces even the matrix set on the measurement itself.
    EXPECT_EQ(read_out(b, 0), every);

    // An empty model leaves read-out as the program had it. The model is a temporary here, so the
    // matrices read below cannot depend on it.
    const QProg& c = NoiseCircuit::get_instance().generate(prog, NoiseModel());
    EXPECT_EQ(read_out(c, 0), own);
    EXPECT_EQ(read_out(c, 1), (NoiseModel::ReadOutMatrix{{1, 0}, {0, 1}}));
}

TEST(NoiseCircuit, MeasurementRefusesMalformedReadOut) {
    QMeasure m(Qubit(0), CBit(0));
    const NoiseModel::ReadOutMatrix identity{{1, 0}, {0, 1}};
    // In order: a row that sums to 1.1, a row that sums to 1 with entries outside [0, 1], a single
    // row, a row of three entries, and no rows at all.
    const NoiseModel::ReadOutMatrix bad[] = {
        {{0.9, 0.2}, {0.2, 0.8}}, {{1.5, -0.5}, {0, 1}}, {{1, 0}}, {{1, 0, 0}, {0, 1}}, {}};
    for (const auto& rows : bad) {
        try {
            m.set_read_out_error(rows);
            ADD_FAILURE() << "accepted " << rows.size() << " rows";
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), "single qubit read out arg error.");
        }
        // A refused matrix must leave the previous one in place, here the identity a measurement
        // starts with.
        EXPECT_EQ(m.get_read_out_probs(), identity);
    }
}

TEST(NoiseCircuit, EachGenerationIsANewProgram) {
    NoiseModel model;
    model.add_all_qubit_quantum_error(Kelvara3::depolarizing_error(0.5), GateType::H);
    auto& generator = NoiseCircuit::get_instance();
    // The name and the kinds are copied out before the next call, so the comparisons below do not
    // depend on what that call does to the program returned here.
    const std::string first_name = generator.generate(bell_program(), model).name();
    const auto first_kinds = kinds(generator.generate(bell_program(), model));
    const QProg& second = generator.generate(bell_program(), model);
    EXPECT_NE(second.name(), first_name);
    // Weight 0.5 makes the drawn gate random, but the kinds still agree, because a draw of the
    // identity leaves an empty circuit and not a gap. The drawn gates themselves are not compared.
    EXPECT_EQ(kinds(second), first_kinds);
    EXPECT_EQ(second.stored_operations().size(), 4u);
    // Rewritten programs are sized by their content, not a user-program reserve.
    EXPECT_LT(second.stored_operations().capacity(), 1000u);
}

TEST(NoiseCircuit, FailuresPassThroughAndTheNextCallStartsAfresh) {
    QProg with_karus;
    with_karus << QGate(GateType::H, {0}, {})
               << Kelvara3::amplitude_damping_error(0.1).error_karus({0});
    // gtest allows one stderr capture at a time, so the GetCapturedStderr call below is needed to
    // end this one as well as to read the text.
    testing::internal::CaptureStderr();
    EXPECT_THROW(NoiseCircuit::get_instance().generate(with_karus, NoiseModel()), std::runtime_error);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("26 process_karus must be implemented"),
              std::string::npos);
    // The failed program had an H ahead of the Kraus operation. Exactly three operations here show
    // that nothing from that attempt is carried over.
    const QProg& clean = NoiseCircuit::get_instance().generate(bell_program(), NoiseModel());
    EXPECT_EQ(kinds(clean), (std::vector<std::size_t>{kGate, kGate, kMeasure}));
}

}  // namespace
