// Gate records and parameter ids of a variational template, the refusal of
// pairs that cannot make a gate, and the printed ansatz.
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "Core/QuantumCircuit/QCircuit.h"
#include "Core/QuantumCircuit/QuantumGate/CreateGate.h"
#include "Core/QuantumCircuit/QuantumGate/QGate.h"
#include "VariationalCircuit/VariationalQuantumCircuit.h"
#include "VarionSupport.h"

namespace {

using namespace varion_test;
using Kelvara3::QCircuit;
using Kelvara3::QGate;
using Kelvara3::VariationalQuantumCircuit;
using Kelvara3::VarionTemplate;

// Streams gates, whole circuits and pairs from pair() into a VariationalQuantumCircuit and reads
// the result back through ansatz(): ids, qubit lists, fixed and mutable parameters, oracle
// matrices and the printed form. Each test builds its own circuits, so the tests share nothing but
// this constant. Refused input must raise an error and leave the template as it was before. The
// constant is the start of the message for a refused pair; the text after it depends on what did
// not fit.
const std::string kRegisterGateHead =
    "\nError: \t<Code Pos> : VariationalQuantumCircuit VarionTemplate::register_gate\n";

// Parameters are numbered in the order they are added, in one sequence for fixed and mutable ones:
// the RX value 0.5 is parameter 0 and the RY position {0} is parameter 1. Asking for the fixed
// value of a mutable parameter returns false instead of throwing.
TEST(VarionTemplate, RecordsFromGatesAndPairs) {
    VariationalQuantumCircuit vqc;
    vqc << QGate(GateType::RX, {2}, {0.5});
    vqc << pair(GateType::RY, {1}, {Index{0}});
    const VarionTemplate& t = vqc.ansatz();
    ASSERT_EQ(t.size(), 2U);

    const auto rx = t.at(0);
    EXPECT_EQ(rx.id, 0U);
    EXPECT_EQ(rx.qubits, Index{2});
    EXPECT_EQ(rx.gate_type, GateType::RX);
    EXPECT_EQ(rx.param_num, 1);
    std::vector<double> values(1);
    EXPECT_TRUE(t.try_get_fixed_param_val(0, 0, values));
    EXPECT_EQ(values[0], 0.5);

    EXPECT_EQ(t.at(1).id, 1U);
    EXPECT_FALSE(t.try_get_fixed_param_val(1, 0, values));
    // Two parameters exist, but only the one of RY is mutable, so the count is 1.
    EXPECT_EQ(t.mutable_param_num(), 1U);
    EXPECT_THROW(t.at(2), std::out_of_range);
}

// Both records come in with id 7; the template replaces it with the gate's position, 0 and then 1.
TEST(VarionTemplate, PairIdsAreRenumberedAndEmptyListsTakeNoIds) {
    VariationalQuantumCircuit vqc;
    auto first = pair(GateType::H, {0}, {});
    first.first.id = 7;
    auto second = pair(GateType::RZ, {0}, {Index{0}});
    second.first.id = 7;
    vqc << first << second;
    EXPECT_EQ(vqc.ansatz().at(0).id, 0U);
    EXPECT_EQ(vqc.ansatz().at(1).id, 1U);
    // The RZ parameter is parameter 0: the H record consumed no id.
    std::vector<double> values(1);
    EXPECT_FALSE(vqc.ansatz().try_get_fixed_param_val(0, 0, values));
    EXPECT_EQ(vqc.ansatz().mutable_param_num(), 1U);
}

// The controls keep the order they were given in, {1, 0}, and are not sorted; the target 3 follows
// them.
TEST(VarionTemplate, GateRecordsListControlsFirstAndKeepTheDaggerFlag) {
    VariationalQuantumCircuit vqc;
    vqc << QGate(GateType::RX, {3}, {1, 0}, {0.25}).dagger();
    const auto record = vqc.ansatz().at(0);
    EXPECT_EQ(record.qubits, (Index{1, 0, 3}));
    EXPECT_TRUE(record.dagger);
}

// Comparing addresses proves that the operand itself comes back and not a copy, which chained <<
// needs to keep filling the same object.
TEST(VarionTemplate, LeftOperandIsReturned) {
    VariationalQuantumCircuit vqc;
    QCircuit circuit;
    circuit << QGate(GateType::H, {0}, {});
    EXPECT_EQ(&(vqc << QGate(GateType::X, {0}, {})), &vqc);
    EXPECT_EQ(&(vqc << circuit), &vqc);
    EXPECT_EQ(&(vqc << pair(GateType::RY, {0}, {0.1})), &vqc);
    EXPECT_EQ(vqc.ansatz().size(), 3U);
}

TEST(VarionTemplate, RefusesPairsThatCannotMakeTheirGate) {
    struct Case {
        const char* name;
        VarionGatePair bad;
    };
    // pair() sets a count that matches its list, so a mismatch has to be written into the record
    // afterwards.
    auto count_mismatch = pair(GateType::RY, {0}, {Index{0}});
    count_mismatch.first.param_num = 2;
    auto negative_count = pair(GateType::H, {0}, {});
    negative_count.first.param_num = -1;
    auto no_kind = [](int value) { return pair(static_cast<GateType>(value), {0}, {}); };
    const Case cases[] = {
        {"count above the list", count_mismatch},
        {"negative count", negative_count},
        {"one-qubit kind on two qubits", pair(GateType::RY, {0, 1}, {0.1})},
        {"one-qubit kind on none", pair(GateType::H, {}, {})},
        {"two-qubit kind on one qubit", pair(GateType::CNOT, {1}, {})},
        {"two-qubit kind on a repeated qubit", pair(GateType::CZ, {1, 1}, {})},
        {"Toffoli on two qubits", pair(GateType::TOFFOLI, {0, 1}, {})},
        {"barrier on a repeated qubit", pair(GateType::BARRIER, {0, 0}, {})},
        {"kind short of parameters", pair(GateType::U3, {0}, {0.1, 0.2})},
        {"kind without parameters given one", pair(GateType::H, {0}, {0.1})},
        {"oracle without its matrix", pair(GateType::ORACLE, {0}, {})},
        {"measurement", pair(GateType::MEASURE, {0}, {})},
        {"no-operation", pair(GateType::GATE_NOP, {0}, {})},
        {"undefined", pair(GateType::GATE_UNDEFINED, {0}, {})},
        {"the unused value 12", no_kind(12)},
        {"a value past the kinds", no_kind(99)},
    };
    for (const Case& c : cases) {
        VariationalQuantumCircuit vqc;
        // A good RX goes in first and takes gate id 0 and one mutable parameter, so anything left
        // behind by the refused pair would raise these counts above 1.
        vqc << pair(GateType::RX, {0}, {Index{0}});
        try {
            vqc << c.bad;
            ADD_FAILURE() << c.name << ": accepted";
        } catch (const std::runtime_error& e) {
            // With a start position of 0, rfind can match only at the beginning, so this is a
            // prefix test.
            EXPECT_EQ(std::string(e.what()).rfind(kRegisterGateHead, 0), 0U) << c.name << ": " << e.what();
        }
        // Nothing of the refused pair remains.
        EXPECT_EQ(vqc.ansatz().size(), 1U) << c.name;
        EXPECT_EQ(vqc.ansatz().mutable_param_num(), 1U) << c.name;
        // A gate added after the refusal must get id 1, which shows that the refused pair used up
        // no gate id.
        vqc << pair(GateType::RZ, {0}, {Index{0}});
        EXPECT_EQ(vqc.ansatz().at(1).id, 1U) << c.name;
    }
}

TEST(VarionTemplate, RefusalTextNamesWhatDoesNotFit) {
    VariationalQuantumCircuit vqc;
    auto bad = pair(GateType::RY, {0}, {Index{0}});
    bad.first.param_num = 3;
    try {
        vqc << bad;
        ADD_FAILURE() << "accepted";
    } catch (const std::runtime_error& e) {
        EXPECT_EQ(std::string(e.what()),
                  kRegisterGateHead +
                      "\t<Requirement>: The param num of a variational gate should equal the length of its param "
                      "list.\n\t<Problem>:Here, the param num is 3 and the list holds 1.\n");
    }
}

// 128 is one more than a signed 8-bit count can hold, the type pair() casts the count to. Inside a
// circuit the refusal covers the circuit as a whole: the H in front of the wide gate is not kept
// either, so the size stays 0.
TEST(VarionTemplate, GatesWithTooManyParametersAreRefusedWithTheirCircuit) {
    const QGate wide(GateType::U4, {0}, std::vector<double>(128, 0.0));
    VariationalQuantumCircuit vqc;
    EXPECT_THROW(vqc << wide, std::runtime_error);
    QCircuit circuit;
    circuit << QGate(GateType::H, {0}, {}) << wide;
    EXPECT_THROW(vqc << circuit, std::runtime_error);
    EXPECT_EQ(vqc.ansatz().size(), 0U);
}

TEST(VarionTemplate, OracleMatricesAreKeptByGateId) {
    Eigen::MatrixXcd m(2, 2);
    m << 0, 1, 1, 0;
    VariationalQuantumCircuit vqc;
    // H is gate 0 and the oracle is gate 1. Asking for the matrix of a gate that has none fails in
    // the same way as an id past the end.
    vqc << QGate(GateType::H, {0}, {}) << QGate(m, {1});
    EXPECT_EQ(vqc.ansatz().get_oracle_matrix(1), m);
    EXPECT_THROW(vqc.ansatz().get_oracle_matrix(0), std::out_of_range);
    EXPECT_THROW(vqc.ansatz().get_oracle_matrix(2), std::out_of_range);
}

TEST(VarionTemplate, DisplaysItsRecords) {
    VariationalQuantumCircuit empty;
    testing::internal::CaptureStdout();
    empty.display_ansatz();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "---gates of a layer circuit:\n---\n");

    VariationalQuantumCircuit vqc;
    vqc.set_Param({2, 3});
    // The label belongs to the position in the parameter array. The U2 pair below names only {1,
    // 2}, yet its printed record shows alpha, while the unlabelled position {1} of RY prints an
    // empty label.
    vqc.Param({1, 2}, "alpha");
    vqc << QGate(GateType::RX, {0}, {0.5}) << pair(GateType::RY, {1}, {Index{1}})
        << pair(GateType::CNOT, {0, 1}, {}) << pair(GateType::U2, {2}, {Index{1, 2}, 0.25});
    testing::internal::CaptureStdout();
    vqc.display_ansatz();
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "---gates of a layer circuit:\n"
              "___\ngate id:0\ngate type:RX\nqbits:0,\ngate's params' total:1\ngate's params:\n"
              " 1th param is fixed. It's val is 0.5\n"
              "___\ngate id:1\ngate type:RY\nqbits:1,\ngate's params' total:1\ngate's params:\n"
              " 1th param is mutable. \n   It's pos in parameters is:1\n   It's label is:\n"
              "___\ngate id:2\ngate type:CNOT\nqbits:0,1,\ngate's params' total:0\ngate's params:\n"
              "___\ngate id:3\ngate type:U2\nqbits:2,\ngate's params' total:2\ngate's params:\n"
              " 1th param is mutable. \n   It's pos in parameters is:1,2\n   It's label is:alpha\n"
              " 2th param is fixed. It's val is 0.25\n"
              "---\n");
}

TEST(VarionTemplate, CopiesReadTheirOwnParameter) {
    // The original lives on the heap so that it can be destroyed before the copies are used.
    // Reshaping it first to {5} would also show up in a copy that still shared its parameter.
    auto original = std::make_unique<VariationalQuantumCircuit>();
    original->set_Param({2});
    *original << pair(GateType::RY, {0}, {Index{1}});
    VariationalQuantumCircuit copy(*original);
    VariationalQuantumCircuit assigned;
    assigned = *original;
    original->set_Param({5});
    original.reset();

    const std::vector<double> values = {0.25, 0.75};
    for (VariationalQuantumCircuit* v : {&copy, &assigned}) {
        // The RY reads position {1} of an array of shape {2}, so both copies must give 0.75.
        const auto result = v->apply_params(values.data(), {2});
        EXPECT_EQ(result.circuits().at(0).gate_operations().at(0).parameters(), std::vector<double>{0.75});
    }
}

}  // namespace
