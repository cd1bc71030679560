// Run results: count keys, probability views from counts and from amplitudes,
// and the digit-string helpers.
#include "Core/QuantumMachine/QResult.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <stdexcept>
#include <string>

namespace {

using Kelvara3::QResult;
using Amps = std::vector<std::complex<double>>;

// Expects the error report line on stderr and the message in the exception.
template <class F>
void expect_report(F&& f, const std::string& line, const std::string& message) {
    testing::internal::CaptureStderr();
    try {
        f();
        // GoogleTest keeps one stderr capture at a time, so it is closed here before the failure
        // is recorded; left open, it would abort the next CaptureStderr.
        testing::internal::GetCapturedStderr();
        ADD_FAILURE() << "no exception";
    } catch (const std::runtime_error& e) {
        EXPECT_EQ(e.what(), message);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), line);
    }
}

// store_measure_result turns the bits held at that moment into a key and counts one shot. The
// first shot has bit 0 = 1 and bit 1 = 0, which gives "01", bit 1 on the left.
TEST(QResultCounts, KeysPutHighestClassicalBitFirst) {
    QResult r;
    r.set_cbit(0, true);
    r.set_cbit(1, false);
    r.store_measure_result();
    r.set_cbit(0, false);
    r.set_cbit(1, true);
    r.store_measure_result();
    EXPECT_EQ(r.shots(), 2u);
    EXPECT_EQ(r.counts().at("01"), 1u);
    EXPECT_EQ(r.counts().at("10"), 1u);

    QResult gap;  // bit 1 absent from the map: only bits 2 and 0 take part
    gap.set_cbit(0, true);
    gap.set_cbit(2, false);
    EXPECT_EQ(gap.cbits_key(), "01");
    EXPECT_EQ(QResult().cbits_key(), "");
}

// 750 of 1000 shots under "01" give 0.75 at index 1, the key read as a binary number. The qubit
// arguments change nothing once there are counts. The list fills keys that did not occur with 0,
// while the dictionary holds just the counted ones.
TEST(QResultCounts, ProbabilitiesComeFromCountsWhateverQubits) {
    QResult r;
    r.add_shots("01", 750);
    r.add_shots("10", 250);
    const std::vector<double> expected{0.0, 0.75, 0.25, 0.0};
    EXPECT_EQ(r.get_prob_list({}), expected);
    EXPECT_EQ(r.get_prob_list({7, 3}), expected);
    const std::map<std::string, double> dict{{"01", 0.75}, {"10", 0.25}};
    EXPECT_EQ(r.get_prob_dict({5}), dict);
}

// A key of no digits has one possible value, so the list has 2^0 = 1 entry.
TEST(QResultCounts, EmptyKeyGivesCertainEmptyOutcome) {
    QResult r;
    r.add_shots("", 10);
    EXPECT_EQ(r.get_prob_list({}), std::vector<double>{1.0});
    EXPECT_EQ(r.get_prob_dict({}), (std::map<std::string, double>{{"", 1.0}}));
}

// The list has an entry for each possible key, so 31 digits would need 2^31 doubles, or 16 GiB.
TEST(QResultCounts, KeysBeyondThirtyBitsAreRefused) {
    QResult wide;
    wide.add_shots(std::string(31, '0'), 1);
    EXPECT_THROW(wide.get_prob_list({}), std::runtime_error);
}

// No shots are stored, so the views come from the squared amplitudes. For qubit 1 alone, index 0
// adds 0.5 to outcome 0 and index 3 adds 0.5 to outcome 1.
TEST(QResultAmplitudes, BellStateMarginals) {
    QResult r;
    r.begin_run(2);
    const double h = 1.0 / std::sqrt(2.0);
    r.set_final_state({h, 0.0, 0.0, h});
    const auto near = [](const std::vector<double>& got, const std::vector<double>& want) {
        // ASSERT_EQ leaves just the lambda, which keeps the loop from reading past the end of a
        // short list.
        ASSERT_EQ(got.size(), want.size());
        for (std::size_t i = 0; i < want.size(); ++i) EXPECT_NEAR(got[i], want[i], 1e-15) << i;
    };
    near(r.get_prob_list({}), {0.5, 0, 0, 0.5});
    near(r.get_prob_list({1}), {0.5, 0.5});
    near(r.get_prob_list({1, 0}), {0.5, 0, 0, 0.5});
    const auto dict = r.get_prob_dict({});
    // Unlike the view from counts, this one also lists outcomes of probability zero.
    ASSERT_EQ(dict.size(), 4u);
    EXPECT_NEAR(dict.at("00"), 0.5, 1e-15);
    EXPECT_EQ(dict.at("01"), 0.0);
    EXPECT_EQ(dict.at("10"), 0.0);
    EXPECT_NEAR(dict.at("11"), 0.5, 1e-15);
}

// Index 1 means qubit 0 = 1 and qubit 1 = 0. Listed as {1, 0}, qubit 0 moves to the second bit, so
// the outcome is 0 + 1 * 2 = 2; listed as {0, 1} it stays 1.
TEST(QResultAmplitudes, FirstListedQubitIsLowestBit) {
    QResult r;
    r.begin_run(2);
    r.set_final_state({0.0, 1.0, 0.0, 0.0});  // qubit 0 = 1
    EXPECT_EQ(r.get_prob_list({1, 0}), (std::vector<double>{0, 0, 1, 0}));
    EXPECT_EQ(r.get_prob_list({0, 1}), (std::vector<double>{0, 1, 0, 0}));
    EXPECT_EQ(r.get_prob_dict({0}), (std::map<std::string, double>{{"0", 0.0}, {"1", 1.0}}));
    // A qubit listed twice gives two equal bits.
    EXPECT_EQ(r.get_prob_list({0, 0}), (std::vector<double>{0, 0, 0, 1}));
}

// Marginals of |psi|^2 on random 4-qubit states against a direct sum over
// basis states, for ascending, descending and mixed qubit lists.
TEST(QResultAmplitudes, MarginalsMatchDirectSums) {
    std::mt19937_64 rng(7);
    std::normal_distribution<double> g;
    const std::vector<std::vector<std::size_t>> lists{{0, 1, 2, 3}, {3, 1}, {2, 0, 3}, {1}, {0, 2}};
    for (int trial = 0; trial < 5; ++trial) {
        Amps psi(16);
        double norm = 0;
        for (auto& a : psi) {
            a = {g(rng), g(rng)};
            norm += std::norm(a);
        }
        for (auto& a : psi) a /= std::sqrt(norm);
        QResult r;
        r.begin_run(4);
        r.set_final_state(psi);
        for (const auto& qs : lists) {
            std::vector<double> want(std::size_t{1} << qs.size(), 0.0);
            for (std::size_t i = 0; i < 16; ++i) {
                std::size_t x = 0;
                // Bit j of the outcome is the bit of the j-th listed qubit: for the list {3, 1},
                // basis state 8 adds to outcome 1 and basis state 2 to outcome 2.
                for (std::size_t j = 0; j < qs.size(); ++j) x += ((i >> qs[j]) & 1u) << j;
                want[x] += std::norm(psi[i]);
            }
            const auto list = r.get_prob_list(qs);
            const auto dict = r.get_prob_dict(qs);
            ASSERT_EQ(list.size(), want.size());
            ASSERT_EQ(dict.size(), want.size());
            for (std::size_t x = 0; x < want.size(); ++x) {
                EXPECT_NEAR(list[x], want[x], 1e-14);
                EXPECT_NEAR(dict.at(Utils::convert_uinteger_to_binary(x, qs.size())), want[x], 1e-14);
            }
        }
    }
}

// begin_run(1) makes qubit 0 the only run qubit, and it is 0 in the state of index 2, hence "0"
// with certainty. The list without qubits ignores the run qubits and covers all four basis states.
TEST(QResultAmplitudes, DictWithoutQubitsUsesTheRunQubits) {
    QResult r;
    r.begin_run(1);  // a one-qubit program run on a held two-qubit state
    r.set_final_state({0.0, 0.0, 1.0, 0.0});
    EXPECT_EQ(r.get_prob_dict({}), (std::map<std::string, double>{{"0", 1.0}, {"1", 0.0}}));
    EXPECT_EQ(r.get_prob_list({}), (std::vector<double>{0, 0, 1, 0}));
}

// A two-qubit state has qubits 0 and 1. One qubit out of range spoils the whole list, even next to
// a good one as in {0, 2}.
TEST(QResultAmplitudes, QubitBeyondStateIsReported) {
    QResult r;
    r.begin_run(2);
    r.set_final_state({1.0, 0.0, 0.0, 0.0});
    expect_report([&] { r.get_prob_list({2}); }, "QResult 88 get_prob_list qubits_list arg error.\n",
                  "qubits_list arg error.");
    expect_report([&] { r.get_prob_dict({0, 2}); }, "QResult 20 get_prob_dict qubits_list arg error.\n",
                  "qubits_list arg error.");
}

// With neither counts nor amplitudes the dictionary is empty, but the list throws.
// std::length_error is a logic_error, so the two list cases cannot be met by one exception type.
TEST(QResultAmplitudes, NothingToReadBeforeAnyRun) {
    QResult r;
    EXPECT_TRUE(r.get_prob_dict({}).empty());
    EXPECT_TRUE(r.get_prob_dict({3}).empty());
    EXPECT_THROW(r.get_prob_list({}), std::length_error);
    testing::internal::CaptureStderr();
    EXPECT_THROW(r.get_prob_list({0}), std::runtime_error);
    testing::internal::GetCapturedStderr();
}

// The kept state has two amplitudes although the new run has three qubits: begin_run does not
// resize it.
TEST(QResultRun, BeginRunKeepsFinalStateOnly) {
    QResult r;
    r.set_final_state({0.0, 1.0});
    r.set_cbit(3, true);
    r.add_shots("1", 4);
    r.begin_run(3);
    EXPECT_EQ(r.shots(), 0u);
    EXPECT_EQ(r.qubits(), (std::vector<std::size_t>{0, 1, 2}));
    EXPECT_TRUE(r.cbit_values().empty());
    EXPECT_TRUE(r.counts().empty());
    EXPECT_EQ(r.final_state().size(), 2u);
}

// The helpers differ at the edges: zero is "" from number_to_base_string but "0" from
// convert_int_to_str, and a bad base gives a text from the first but an exception from the second.
// The binary form has a fixed width: 5 is 101, padded to "0101" for four digits and cut to its low
// digits "01" for two.
TEST(DigitStrings, Conversions) {
    EXPECT_EQ(Utils::number_to_base_string(255, 16), "FF");
    EXPECT_EQ(Utils::number_to_base_string(35, 36), "Z");
    EXPECT_EQ(Utils::number_to_base_string(36, 36), "10");
    EXPECT_EQ(Utils::number_to_base_string(0, 10), "");
    EXPECT_EQ(Utils::number_to_base_string(5, 1), "Invalid base");
    EXPECT_EQ(Utils::number_to_base_string(5, 37), "Invalid base");
    EXPECT_EQ(Utils::convert_uinteger_to_binary(5, 4), "0101");
    EXPECT_EQ(Utils::convert_uinteger_to_binary(5, 2), "01");
    EXPECT_EQ(Utils::convert_uinteger_to_binary(7, 0), "");
    EXPECT_EQ(Utils::convert_int_to_str(10, 2), "1010");
    EXPECT_EQ(Utils::convert_int_to_str(0, 8), "0");
    EXPECT_EQ(Utils::convert_int_to_str(64, 8), "100");
    try {
        Utils::convert_int_to_str(9, 11);
        ADD_FAILURE() << "no exception";
    } catch (const std::invalid_argument& e) {
        EXPECT_STREQ(e.what(), "Utils::convert_int_to_str base must be between 2 and 10.");
    }
}

}  // namespace
