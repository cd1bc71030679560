// Noise model registration and lookup: registrations only add, lookups
// return every matching registration in order, failures change nothing.
#include "Core/Noise/NoiseModel.h"

#include <gtest/gtest.h>

#include "support/ExpectError.h"

#include <stdexcept>
#include <string>
#include <vector>

#include "Core/Noise/NoiseChannels.h"

namespace {

using Kelvara3::GateType;
using Kelvara3::NoiseModel;
using Kelvara3::QuantumError;

// Errors told apart by their flip weight.
QuantumError tagged(double p) { return Kelvara3::pauli_x_error(p); }
// The two-qubit counterpart of tagged. The weights p and 1 - p sum to 1, and the two-letter keys
// make the error two qubits wide, as two-qubit gate kinds require.
QuantumError tagged_pair(double p) {
    return QuantumError(Kelvara3::NoiseUtils::PauliMap{{"XX", p}, {"II", 1 - p}});
}

// Reads each weight back under a key of one X per qubit, "X" for tagged and "XX" for tagged_pair.
// An error built otherwise makes at() throw std::out_of_range.
std::vector<double> tags(const std::vector<QuantumError>& errors) {
    std::vector<double> out;
    for (const auto& e : errors) {
        out.push_back(e.pauli_ops().at(std::string(e.qubit_num(), 'X')));
    }
    return out;
}

// Asks check and get_quantum_error about the same qubits, so the two must agree. The expectation
// does not stop the function, so a missing registration is reported here and then
// get_quantum_error throws.
std::vector<double> lookup(const NoiseModel& m, GateType type, std::vector<std::size_t> qubits) {
    EXPECT_TRUE(m.check(type, qubits));
    return tags(m.get_quantum_error(type, qubits));
}

using Tags = std::vector<double>;

TEST(NoiseModel, EnabledOnlyByErrorsOrReadOut) {
    NoiseModel m;
    EXPECT_FALSE(m.is_enabled());
    m.add_read_out_error({{0.9, 0.1}, {0.2, 0.8}}, 0);
    EXPECT_TRUE(m.is_enabled());
    // A fresh model is used because the first is already enabled by its read-out matrix and could
    // not show what a gate error does.
    NoiseModel g;
    g.add_all_qubit_quantum_error(tagged_pair(0.1), GateType::CNOT);
    EXPECT_TRUE(g.is_enabled());
}

TEST(NoiseModel, OneQubitRegistrationsStayOnTheirQubits) {
    NoiseModel m;
    // Qubit 2 is listed twice but must get the error once; otherwise the lookup below would return
    // {0.1, 0.1}.
    m.add_quantum_error(tagged(0.1), GateType::X, {2, 0, 2});
    EXPECT_TRUE(m.check(GateType::X, {0}));
    EXPECT_FALSE(m.check(GateType::X, {1}));
    EXPECT_EQ(lookup(m, GateType::X, {2}), Tags{0.1});
    // A later registration for qubit 1 does not reach qubits 0 and 2.
    m.add_quantum_error(tagged(0.2), GateType::X, {1});
    EXPECT_EQ(lookup(m, GateType::X, {0}), Tags{0.1});
    EXPECT_EQ(lookup(m, GateType::X, {1}), Tags{0.2});
    EXPECT_FALSE(m.check(GateType::Y, {0}));
    // An empty qubit list matches nothing in a lookup, whereas in a registration it stands for all
    // qubits.
    EXPECT_FALSE(m.check(GateType::X, {}));
}

TEST(NoiseModel, EveryQubitRegistrationPersistsAndKeepsOrder) {
    NoiseModel m;
    m.add_quantum_error(tagged(0.1), GateType::H, {3});
    m.add_all_qubit_quantum_error(tagged(0.2), GateType::H);
    m.add_quantum_error(tagged(0.3), GateType::H, {3});
    m.add_quantum_error(tagged(0.4), GateType::H, {5});
    m.add_all_qubit_quantum_error(tagged(0.5), GateType::H);
    // Qubit 3 collects its own 0.1 and 0.3 and the two general ones, 0.2 and 0.5, in order of
    // registration; 0.4 belongs to qubit 5 and is left out.
    EXPECT_EQ(lookup(m, GateType::H, {3}), (Tags{0.1, 0.2, 0.3, 0.5}));
    EXPECT_EQ(lookup(m, GateType::H, {5}), (Tags{0.2, 0.4, 0.5}));
    EXPECT_EQ(lookup(m, GateType::H, {0}), (Tags{0.2, 0.5}));
    // A general registration has no upper qubit bound: index 1000 was never mentioned and still
    // gets both errors.
    EXPECT_EQ(lookup(m, GateType::H, {1000}), (Tags{0.2, 0.5}));
}

TEST(NoiseModel, PairsAreOrderedAndEveryPairPersists) {
    NoiseModel m;
    m.add_quantum_error(tagged_pair(0.1), GateType::CNOT, {1, 0});
    // A pair is matched in the given order, so noise on control 1 and target 0 says nothing about
    // the reverse gate.
    EXPECT_FALSE(m.check(GateType::CNOT, {0, 1}));
    EXPECT_EQ(lookup(m, GateType::CNOT, {1, 0}), Tags{0.1});
    // The empty list registers the error for every pair. It is added behind the 0.1 already held
    // by {1, 0} and does not replace it.
    m.add_quantum_error(tagged_pair(0.2), GateType::CNOT, {});
    EXPECT_EQ(lookup(m, GateType::CNOT, {1, 0}), (Tags{0.1, 0.2}));
    EXPECT_EQ(lookup(m, GateType::CNOT, {0, 1}), Tags{0.2});
    // A pair registered after every pair: every other pair keeps its noise.
    m.add_quantum_error(tagged_pair(0.3), GateType::CNOT, {2, 3});
    EXPECT_EQ(lookup(m, GateType::CNOT, {2, 3}), (Tags{0.2, 0.3}));
    EXPECT_EQ(lookup(m, GateType::CNOT, {4, 5}), Tags{0.2});
    m.add_all_qubit_quantum_error(tagged_pair(0.4), GateType::CNOT);
    EXPECT_EQ(lookup(m, GateType::CNOT, {1, 0}), (Tags{0.1, 0.2, 0.4}));
    EXPECT_EQ(lookup(m, GateType::CNOT, {2, 3}), (Tags{0.2, 0.3, 0.4}));
    EXPECT_EQ(lookup(m, GateType::CNOT, {4, 5}), (Tags{0.2, 0.4}));
    // Even with registrations for every pair, a single qubit does not match a two-qubit kind.
    EXPECT_FALSE(m.check(GateType::CNOT, {4}));
    EXPECT_FALSE(m.check(GateType::CZ, {1, 0}));
}

TEST(NoiseModel, FailingRegistrationsChangeNothing) {
    NoiseModel m;
    const auto one = tagged(0.1);
    const auto two = tagged_pair(0.1);
    // Three qubits and one qubit are both refused, because the list for a two-qubit kind must name
    // exactly one pair or be empty.
    expect_runtime_error([&] { m.add_quantum_error(two, GateType::CNOT, {1, 2, 3}); },
                         "qubits size error : at least 2 qubits.");
    expect_runtime_error([&] { m.add_quantum_error(two, GateType::CNOT, {1}); },
                         "qubits size error : at least 2 qubits.");
    EXPECT_FALSE(m.check(GateType::CNOT, {1, 2}));  // no every-pair entry left behind
    // The expected report includes the file name and the number 52, so a change to that prefix
    // breaks this check even if the error itself stays the same.
    expect_reported([&] { m.add_quantum_error(two, GateType::TOFFOLI, {0, 1}); },
                    "NoiseModel.cpp 52 add_quantum_error add_quantum_error gate type error.",
                    "add_quantum_error gate type error.");
    // The list form registers all kinds or none.
    testing::internal::CaptureStderr();
    // H is acceptable by itself and comes before the kind that fails, so registering one by one
    // would leave H behind, which the check below would find.
    EXPECT_THROW(m.add_all_qubit_quantum_error(one, {GateType::H, GateType::P0}), std::runtime_error);
    testing::internal::GetCapturedStderr();
    EXPECT_FALSE(m.check(GateType::H, {0}));
    // An error must fit the gate kind's width.
    expect_runtime_error([&] { m.add_quantum_error(two, GateType::H, {0}); },
                         "quantum error qubit num does not match the gate type.");
    expect_runtime_error([&] { m.add_all_qubit_quantum_error(one, GateType::CZ); },
                         "quantum error qubit num does not match the gate type.");
    // Indices must fit the signed 32-bit entries (-1 means every qubit).
    expect_runtime_error([&] { m.add_quantum_error(one, GateType::X, {std::size_t{1} << 32}); },
                         "noise model qubit index out of range.");
    // One check at the end covers all the failures above, since they share one model: a trace left
    // by any of them would enable it.
    EXPECT_FALSE(m.is_enabled());
    expect_runtime_error([&] { m.get_quantum_error(GateType::X, {0}); }, "get_quantum_error");
}

TEST(NoiseModel, LowLevelStepsCheckTheKindClass) {
    NoiseModel m;
    const auto one = tagged(0.1);
    // The overload with one index is for one-qubit kinds and the one with two indices for
    // two-qubit kinds, so each is tried here with a kind of the other class.
    expect_runtime_error([&] { m.update_error_tuple(GateType::CNOT, 0, one); },
                         "update quantum error tuple error");
    expect_runtime_error([&] { m.update_error_tuple(GateType::H, 0, 1, one); },
                         "update quantum error tuple error");
    expect_runtime_error([&] { m.set_single_gate_error(GateType::CNOT, one, {0}); }, "set qubits error");
    expect_runtime_error([&] { m.set_double_gate_error(GateType::H, one, {0, 1}); }, "set qubits error");
    m.set_single_gate_error(GateType::S, one, {4});
    // The steps record errors only; the kind's qubits are not registered.
    EXPECT_FALSE(m.check(GateType::S, {4}));
    // The lookup finds the error although check denies it, because check depends on the
    // registration that these steps leave out.
    EXPECT_EQ(tags(m.get_quantum_error(GateType::S, {4})), Tags{0.1});
}

TEST(NoiseModel, ReadOutMatrices) {
    NoiseModel m;
    const NoiseModel::ReadOutMatrix every{{0.95, 0.05}, {0.1, 0.9}};
    const NoiseModel::ReadOutMatrix two{{0.9, 0.1}, {0.2, 0.8}};
    // A null pointer means that no matrix applies, so callers must test the result before they
    // dereference it.
    EXPECT_EQ(m.find_read_out_error(2), nullptr);
    m.add_all_qubit_read_out_error(every);
    ASSERT_NE(m.find_read_out_error(2), nullptr);
    EXPECT_EQ(*m.find_read_out_error(2), every);
    m.add_read_out_error(two, 2);
    // The qubit's own matrix wins and the general one stays in place for the others, as qubit 3
    // shows next.
    EXPECT_EQ(*m.find_read_out_error(2), two);
    EXPECT_EQ(*m.find_read_out_error(3), every);

    // The refused matrices go to a model of their own, because the one above is already enabled
    // and could not show that they left nothing behind.
    NoiseModel bad;
    const std::string row_line =
        "NoiseModel.cpp 129 add_read_out_error single qubit read out arg error.";
    expect_reported([&] { bad.add_read_out_error({{0.9, 0.2}, {0.2, 0.8}}, 0); }, row_line,
                    "single qubit read out arg error.");
    expect_reported([&] { bad.add_read_out_error({{1.2, -0.2}, {0.2, 0.8}}, 0); }, row_line,
                    "single qubit read out arg error.");
    expect_reported([&] { bad.add_read_out_error({{1.0}, {0.2, 0.8}}, 0); }, row_line,
                    "single qubit read out arg error.");
    // Each row is valid here, so only the number of rows is wrong; that is reported with a
    // different message than a bad row.
    expect_reported([&] { bad.add_read_out_error({{1, 0}, {0, 1}, {1, 0}}, 0); },
                    "NoiseModel.cpp 122 add_read_out_error add_read_out_error arg error.",
                    "add_read_out_error arg error.");
    // The matrix is a valid one, so the qubit index -2 is the only reason for the refusal.
    expect_runtime_error([&] { bad.add_read_out_error(two, -2); }, "add_read_out_error qubit error.");
    EXPECT_FALSE(bad.is_enabled());
}

}  // namespace
