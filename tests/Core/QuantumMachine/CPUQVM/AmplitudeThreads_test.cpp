// Gate loops of a large state run on the OpenMP team; every amplitude is
// written by one thread with the same arithmetic, so the state must come out
// bit for bit the same on one thread and on any team size, odd ones (uneven
// slices) included. Checked for every kernel family, with controls, dagger,
// targets inside and outside one vector, fused gate blocks, and for the
// measurement collapse.
#include <gtest/gtest.h>

#include <omp.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "Core/QuantumMachine/CPUQVM/QStateCPU.h"
#include "support/DenseSimulator.h"

namespace {

using Kelvara3::GateType;
using Kelvara3::QStateCPU;
using dense::cvec;
using dense::qlist;

constexpr std::size_t kQubits = 14;  // the smallest state the team takes

template <class T>
using Step = std::function<void(QStateCPU<T>&)>;

// The named kernels, the generic ones and the multi-target path, each with
// and without controls, on low, middle and high qubits.
template <class T>
std::vector<std::pair<std::string, Step<T>>> steps(std::mt19937_64& rng) {
    std::vector<std::pair<std::string, Step<T>>> out;
    const cvec u2 = dense::random_unitary(2, rng), u4 = dense::random_unitary(4, rng);
    const cvec u8 = dense::random_unitary(8, rng), u32 = dense::random_unitary(32, rng);
    const cvec u64 = dense::random_unitary(64, rng);
    const GateType one[] = {GateType::X, GateType::Y, GateType::Z, GateType::H, GateType::S,
                            GateType::T, GateType::RZ, GateType::P, GateType::U3};
    const GateType two[] = {GateType::CNOT, GateType::CZ, GateType::SWAP, GateType::CP,
                            GateType::ISWAP, GateType::SQISWAP, GateType::CU, GateType::RXX};
    const qlist controls[] = {{}, {7}, {1, 12}};
    for (const qlist& c : controls) {
        for (const std::size_t t : {std::size_t{0}, kQubits - 1}) {
            if (c.size() > 0 && (t == c[0] || (c.size() > 1 && t == c[1]))) continue;
            for (const GateType g : one) {
                out.emplace_back("one " + std::to_string(static_cast<int>(g)), [=](QStateCPU<T>& s) {
                    cvec m = u2;
                    if (c.empty()) s.apply_single_gate(t, m, true, g);
                    else s.apply_single_gate_with_control(t, c, m, true, g);
                });
            }
        }
        for (const auto& pair : {qlist{0, 1}, qlist{9, 2}, qlist{kQubits - 1, 3}}) {
            // A control on a target is refused.
            if (std::find_first_of(pair.begin(), pair.end(), c.begin(), c.end()) != pair.end()) continue;
            for (const GateType g : two) {
                out.emplace_back("two " + std::to_string(static_cast<int>(g)), [=](QStateCPU<T>& s) {
                    cvec m = u4;
                    if (c.empty()) s.apply_double_gate(pair[0], pair[1], m, true, g);
                    else s.apply_double_gate_with_control(pair[0], pair[1], c, m, true, g);
                });
            }
        }
        for (const auto& targets : {qlist{0, 3, 8}, qlist{2, 4, 5, 6, 13}, qlist{0, 2, 3, 4, 5, 6}}) {
            const cvec& u = targets.size() == 3 ? u8 : targets.size() == 5 ? u32 : u64;
            out.emplace_back("multi " + std::to_string(targets.size()), [=](QStateCPU<T>& s) {
                qlist t = targets;
                cvec m = u;
                if (c.empty()) s.apply_gate(t, m, false);
                else s.apply_control_gate(t, c, m, true);
            });
        }
    }
    // Fused blocks (no controls), inside and across vectors.
    for (const auto& qubits : {qlist{0, 1}, qlist{0, 3, 8}, qlist{1, 2, 9, 13}, qlist{3, 5, 7, 9, 11}}) {
        const cvec u = dense::random_unitary(std::size_t{1} << qubits.size(), rng);
        out.emplace_back("fused " + std::to_string(qubits.size()),
                         [=](QStateCPU<T>& s) { s.apply_fused_block(qubits, u); });
    }
    // Fused blocks selecting on another qubit, inside and outside a vector.
    for (const auto& [qubits, select] : {std::pair<qlist, std::size_t>{{0, 1}, 5}, {{3, 5}, 1}, {{1, 2, 9}, 13}}) {
        cvec u = dense::random_unitary(std::size_t{1} << qubits.size(), rng);
        const cvec second = dense::random_unitary(std::size_t{1} << qubits.size(), rng);
        u.insert(u.end(), second.begin(), second.end());
        out.emplace_back("selected " + std::to_string(qubits.size()),
                         [=](QStateCPU<T>& s) { s.apply_fused_block(qubits, u, select); });
    }
    return out;
}

template <class T>
std::vector<unsigned char> bytes_of(const QStateCPU<T>& s) {
    const cvec v = s.get_state_vector();
    std::vector<unsigned char> out(v.size() * sizeof(v[0]));
    std::memcpy(out.data(), v.data(), out.size());
    return out;
}

template <class T>
class AmplitudeThreads : public ::testing::Test {
protected:
    void SetUp() override { m_saved = omp_get_max_threads(); }
    void TearDown() override { omp_set_num_threads(m_saved); }
    int m_saved = 1;
};

using Precisions = ::testing::Types<float, double>;
TYPED_TEST_SUITE(AmplitudeThreads, Precisions);

TYPED_TEST(AmplitudeThreads, EveryKernelGivesTheSameBitsOnAnyTeam) {
    std::mt19937_64 rng(15);
    const cvec start = dense::random_state(kQubits, rng);
    const auto all = steps<TypeParam>(rng);

    // The count is the state's own limit too: a count equal to the CPUs the
    // process may use is the default team's, which a busy machine shrinks.
    const auto run = [&](int threads) {
        omp_set_num_threads(threads);
        QStateCPU<TypeParam> s;
        s.set_max_threads(static_cast<std::size_t>(threads));
        s.init_state(kQubits, start);
        s.init_state();
        EXPECT_EQ(s._omp_thread_num(kQubits), static_cast<std::size_t>(threads));
        std::vector<std::vector<unsigned char>> after;
        for (const auto& step : all) {
            step.second(s);
            after.push_back(bytes_of(s));
        }
        return after;
    };
    const auto reference = run(1);
    for (const int threads : {2, 3}) {
        const auto got = run(threads);
        ASSERT_EQ(got.size(), reference.size());
        for (std::size_t i = 0; i < got.size(); ++i) {
            ASSERT_TRUE(got[i] == reference[i]) << all[i].first << " differs on " << threads << " threads";
        }
    }
}

TYPED_TEST(AmplitudeThreads, MeasurementSumsAndCollapsesTheSameOnAnyTeam) {
    // Qubit 9 is |0> in every amplitude, so the outcome is 0 and the collapse
    // rescales every amplitude by 1/sqrt(P0): the state's bits show whether
    // P0 was summed to the same bits (it is, in fixed slices) on every team.
    constexpr std::size_t kQubit = 9;
    std::mt19937_64 rng(16);
    cvec start = dense::random_state(kQubits, rng);
    for (std::size_t i = 0; i < start.size(); ++i) {
        if ((i >> kQubit) & 1U) start[i] = 0.0;
    }
    const double norm = std::sqrt(dense::norm_squared(start));
    for (auto& a : start) a /= norm;
    const auto collapse = [&](int threads) {
        omp_set_num_threads(threads);
        QStateCPU<TypeParam> s;
        s.init_state(kQubits, start);
        s.init_state();
        EXPECT_FALSE(s.apply_measure(kQubit));
        return bytes_of(s);
    };
    const auto reference = collapse(1);
    for (const int threads : {2, 3, 5}) EXPECT_TRUE(collapse(threads) == reference) << threads;
}

TYPED_TEST(AmplitudeThreads, OneThreadScopeAndLimitKeepLoopsOnTheCallingThread) {
    omp_set_num_threads(4);
    QStateCPU<TypeParam> s;
    s.set_max_threads(4);  // as above: not the default team on a 4-CPU machine
    s.init_state(kQubits, {});
    EXPECT_EQ(s._omp_thread_num(kQubits), 4u);
    {
        Kelvara3::OneThreadScope scope;
        Kelvara3::OneThreadScope nested;
        EXPECT_EQ(s._omp_thread_num(kQubits), 1u);
    }
    EXPECT_EQ(s._omp_thread_num(kQubits), 4u);
    s.set_max_threads(2);
    EXPECT_EQ(s._omp_thread_num(kQubits), 2u);
#pragma omp parallel num_threads(2)
    {
        // Inside a parallel region a state keeps to its thread.
        if (s._omp_thread_num(kQubits) != 1u) ADD_FAILURE() << "team inside a parallel region";
    }
}

}  // namespace
