// Measurements, registers and the register-naming counter.
#include "Core/QuantumCircuit/QMeasure.h"
#include "Core/QuantumCircuit/QuantumRegister.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace {

using Kelvara3::QuantumRegister;
using Qs = std::vector<std::size_t>;
using Rows = std::vector<std::vector<double>>;

TEST(QMeasure, HoldsQubitBitAndIdentityReadOut) {
    const Kelvara3::QMeasure m(Kelvara3::Qubit(3), Kelvara3::CBit(7, 5));
    EXPECT_EQ(m.name(), "unknown");
    EXPECT_EQ(m.operation_type(), 1);
    EXPECT_EQ(m.qubits(), Qs{3});
    EXPECT_EQ(m.get_qubit(), 3u);
    // The index is the second constructor argument, 5, not the 7 before it.
    EXPECT_EQ(m.get_cbit().index(), 5u);
    // The identity matrix stands for an exact read-out: each state is reported as itself with
    // probability 1.
    EXPECT_EQ(m.get_read_out_probs(), (Rows{{1.0, 0.0}, {0.0, 1.0}}));
}

TEST(QMeasure, ReadOutErrorIsReplacedAndCopied) {
    Kelvara3::QMeasure m(0, 0);
    const Rows probs{{0.9, 0.1}, {0.2, 0.8}};
    m.set_read_out_error(probs);
    // Copied after the error was set, so the copy must carry the new matrix and not the identity
    // default.
    const Kelvara3::QMeasure copy = m;
    EXPECT_EQ(m.get_read_out_probs(), probs);
    EXPECT_EQ(copy.get_read_out_probs(), probs);
}

TEST(QuantumRegister, QubitsFromSizeOrGivenList) {
    EXPECT_EQ(QuantumRegister(3, "r", {}).qubits, (Qs{0, 1, 2}));
    // A given list is used as it stands when its length equals the size; an empty list means
    // counting from 0.
    EXPECT_EQ(QuantumRegister(3, "r", {4, 7, 9}).qubits, (Qs{4, 7, 9}));
    EXPECT_TRUE(QuantumRegister(0, "r", {}).qubits.empty());
    const QuantumRegister r(2, "r", {});
    EXPECT_EQ(r.size, 2);
    EXPECT_FALSE(r.up_to_date);
}

TEST(QuantumRegister, WrongListLengthIsReportedWithoutTakingANumber) {
    const auto before = QuantumRegister::next_instances_counter();
    testing::internal::CaptureStderr();
    try {
        // The name is left empty on purpose, because only unnamed registers take a number.
        QuantumRegister(2, "", {4, 7, 9});
        FAIL() << "no exception";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "error number of qubits provided.");
    }
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "QuantumRegister.h 106 QuantumRegister error number of qubits provided.\n");
    // Reading the counter advances it by one. A refused register that had taken a number would
    // make this before + 2.
    EXPECT_EQ(QuantumRegister::next_instances_counter(), before + 1);
    EXPECT_THROW(QuantumRegister(-1, "r", {}), std::runtime_error);
}

TEST(QuantumRegister, UnnamedRegistersTakeConsecutiveNumbers) {
    const QuantumRegister a;
    const QuantumRegister named(1, "mine", {});
    const QuantumRegister b(1, "", {});
    EXPECT_EQ(named.name, "mine");
    ASSERT_EQ(a.name.rfind("QuantumRegister", 0), 0u);
    // The prefix "QuantumRegister" is 15 characters long, so the digits start at that offset.
    const auto n = std::stoull(a.name.substr(15));
    // The named register created between a and b takes no number, so b directly follows a.
    EXPECT_EQ(b.name, "QuantumRegister" + std::to_string(n + 1));
}

}  // namespace
