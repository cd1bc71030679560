// Collapsing measurement, reset, outcome probabilities and Kraus-operator
// probabilities of the CPU backend.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <random>
#include <vector>

#include "Core/QuantumMachine/CPUQVM/QStateCPU.h"
#include "Core/Utilities/Random.h"
#include "support/DenseSimulator.h"

namespace {

using Kelvara3::QStateCPU;
using dense::cvec;
using dense::qlist;
using cd = std::complex<double>;

// Bound for comparing amplitudes and probabilities of size up to about 1: float storage keeps
// roughly seven digits, double about sixteen. Values that both types hold exactly, such as 0, 1
// and i, are compared with == instead.
template <class T>
constexpr double measure_tolerance() {
    return std::is_same<T, float>::value ? 1e-6 : 1e-13;
}

template <class T>
class Measurement : public ::testing::Test {};
using Precisions = ::testing::Types<float, double>;
TYPED_TEST_SUITE(Measurement, Precisions);

// Only the Bell state has a random outcome, so the shots repeat to meet both branches with near
// certainty; the other states have one possible result.
TYPED_TEST(Measurement, CollapseOfBasisAndBellStates) {
    using T = TypeParam;
    // One backend serves every shot and size, so each initialisation has to replace all that the
    // former measurement left behind.
    QStateCPU<T> s;
    for (int shot = 0; shot < 20; ++shot) {
        s.init_state(1, {});
        EXPECT_FALSE(s.apply_measure(0));
        EXPECT_EQ(s.get_state_vector(), (cvec{1.0, 0.0}));
        // Outcome-0 probability exactly 0: always 1, never a division by zero.
        s.init_state(1, {0.0, cd(0.0, 1.0)});
        // The call with amplitudes only stores them; this call without arguments makes them the
        // live state that the measurement sees.
        s.init_state();
        EXPECT_TRUE(s.apply_measure(0));
        // The amplitude stays i, not 1: collapse rescales by the root of the outcome's probability
        // and keeps the phase.
        EXPECT_EQ(s.get_state_vector(), (cvec{0.0, cd(0.0, 1.0)}));

        const double h = 1.0 / std::sqrt(2.0);
        s.init_state(2, {h, 0.0, 0.0, h});
        s.init_state();
        // Either outcome has probability 0.5, and the surviving amplitude grows from h to h /
        // sqrt(0.5) = 1, at index 3 for outcome 1 and at index 0 for outcome 0.
        const bool first = s.apply_measure(0);
        EXPECT_LT(dense::max_diff(s.get_state_vector(),
                                  first ? cvec{0, 0, 0, 1.0} : cvec{1.0, 0, 0, 0}),
                  measure_tolerance<T>());
        // The first collapse already fixed qubit 1, so its result has to agree with that of qubit
        // 0.
        EXPECT_EQ(s.apply_measure(1), first);

        cvec basis(8, 0.0);
        basis[5] = 1.0;
        s.init_state(3, basis);
        s.init_state();
        // Index 5 is binary 101, so qubits 2 and 0 both read 1 with certainty and the state comes
        // through unchanged.
        EXPECT_EQ(s.apply_measure(qlist{2, 0}), (std::vector<std::int64_t>{1, 1}));
        EXPECT_EQ(s.get_state_vector(), basis);
    }
}

TYPED_TEST(Measurement, OutcomeFrequenciesFollowTheProbabilities) {
    using T = TypeParam;
    // 10 qubits sum on the calling thread, 11 on the team; same distribution.
    for (std::size_t n : {2u, 10u, 11u}) {
        cvec psi(std::size_t{1} << n, 0.0);
        psi[0] = 0.6;
        // Only the highest qubit differs between the two amplitudes, so measuring it gives 0 with
        // probability 0.36 and 1 with probability 0.64. For n = 2 they sit at indices 0 and 2.
        psi[std::size_t{1} << (n - 1)] = cd(0.0, 0.8);
        // Few shots on the team-summed size: each one starts a parallel region.
        const int shots = n > 10 ? 200 : 4000;
        int ones = 0;
        QStateCPU<T> s;
        s.init_state(n, psi);
        for (int shot = 0; shot < shots; ++shot) {
            // The last measurement collapsed the live state. Without going back to the held one,
            // every later shot would repeat the first outcome.
            s.init_state();
            const bool one = s.apply_measure(n - 1);
            ones += one ? 1 : 0;
            cvec expected(psi.size(), 0.0);
            // 0.8i divided by its norm 0.8 leaves i, and 0.6 / 0.6 leaves 1.
            if (one) expected[std::size_t{1} << (n - 1)] = cd(0.0, 1.0);
            else expected[0] = 1.0;
            ASSERT_LT(dense::max_diff(s.get_state_vector(), expected), 1e-6);
        }
        // Standard deviation of a binomial count. For 4000 shots the mean is 2560 and sigma about
        // 30.4, so the count may stray by about 152; for 200 shots the mean is 128 and the margin
        // about 34. Five sigma make a chance failure very rare.
        const double sigma = std::sqrt(shots * 0.64 * 0.36);
        EXPECT_NEAR(ones, 0.64 * shots, 5 * sigma) << n;
    }
}

TYPED_TEST(Measurement, ResetLeavesZero) {
    QStateCPU<TypeParam> s;
    // From |1> the amplitude has to move to index 0; from |0> nothing may change.
    for (const cvec& start : {cvec{0.0, 1.0}, cvec{1.0, 0.0}}) {
        s.init_state(1, start);
        s.init_state();
        s.reset(0);
        EXPECT_EQ(s.get_state_vector(), (cvec{1.0, 0.0}));
    }
}

TYPED_TEST(Measurement, ProbabilitiesOfListedQubits) {
    using T = TypeParam;
    QStateCPU<T> s;
    const double h = 1.0 / std::sqrt(2.0);
    s.init_state(2, {h, 0.0, 0.0, h});
    s.init_state();
    std::vector<double> p;
    s.pmeasure({0}, p);
    // The empty vector was sized by the call itself, to 2^1 entries for one listed qubit.
    ASSERT_EQ(p.size(), 2u);
    EXPECT_NEAR(p[0], 0.5, measure_tolerance<T>());
    EXPECT_NEAR(p[1], 0.5, measure_tolerance<T>());
    // Existing entries are added to.
    p = {1.0, 1.0};
    s.pmeasure({0}, p);
    EXPECT_NEAR(p[0], 1.5, measure_tolerance<T>());
    // Bit j of the entry is the j-th listed qubit.
    s.init_state(2, {0.0, 1.0, 0.0, 0.0});
    s.init_state();
    // Emptied first, because entries that are already there would be added to the new
    // probabilities.
    p.clear();
    // Index 1 has qubit 0 set and qubit 1 clear. The list puts qubit 1 in bit 0 and qubit 0 in bit
    // 1, so all the probability lands in entry binary 10 = 2.
    s.pmeasure({1, 0}, p);
    EXPECT_EQ(p, (std::vector<double>{0.0, 0.0, 1.0, 0.0}));

    // Against the dense marginal of a random state.
    std::mt19937_64 rng(31);
    const cvec psi = dense::random_state(5, rng);
    s.init_state(5, psi);
    s.init_state();
    p.clear();
    const qlist qs = {3, 0, 4};
    s.pmeasure(qs, p);
    std::vector<double> expected(8, 0.0);
    for (std::size_t i = 0; i < psi.size(); ++i) {
        std::size_t x = 0;
        // Gathers the listed qubits of index i into an entry number. For i = 9 (binary 01001),
        // qubits 3 and 0 are set and 4 is clear, so x = 1 + 2 = 3. Each of the 8 entries sums 4 of
        // the 32 amplitudes.
        for (std::size_t j = 0; j < qs.size(); ++j) x |= ((i >> qs[j]) & 1U) << j;
        expected[x] += std::norm(psi[i]);
    }
    for (std::size_t x = 0; x < 8; ++x) EXPECT_NEAR(p[x], expected[x], 1e-6) << x;
}

TYPED_TEST(Measurement, KrausProbabilityIsNormOfTheAppliedOperator) {
    using T = TypeParam;
    std::mt19937_64 rng(37);
    const std::size_t n = 4;
    const cvec psi = dense::random_state(n, rng);
    QStateCPU<T> s;
    s.init_state(n, psi);
    s.init_state();
    // Read back from the backend rather than taken from psi: float storage rounds the amplitudes,
    // and the later checks compare exactly.
    const cvec before = s.get_state_vector();

    const double h = 1.0 / std::sqrt(2.0);
    QStateCPU<T> plus;
    plus.init_state(1, {h, h});
    plus.init_state();
    // Row-major projectors onto |0> and |1>. Each keeps one amplitude h of the plus state, whose
    // squared norm is 0.5.
    cvec p0 = {1.0, 0.0, 0.0, 0.0};
    cvec p1 = {0.0, 0.0, 0.0, 1.0};
    EXPECT_NEAR(plus.get_expectation_value({0}, p0), 0.5, measure_tolerance<T>());
    EXPECT_NEAR(plus.get_expectation_value({0}, p1), 0.5, measure_tolerance<T>());

    // A random non-unitary operator on two qubits listed in either order is
    // read over the qubits in ascending order, exactly as apply_gate applies it.
    cvec k(16);
    std::normal_distribution<double> g(0.0, 0.5);
    for (auto& e : k) e = {g(rng), g(rng)};
    for (const qlist& qs : {qlist{1, 3}, qlist{3, 1}}) {
        // Each call works on its own copy, so the reference below is computed from the untouched
        // k.
        cvec m = k;
        const double p = s.get_expectation_value(qs, m);
        EXPECT_NEAR(p, dense::norm_squared(dense::apply_ascending(psi, k, qs)), 1e-5);
        EXPECT_EQ(s.get_state_vector(), before);

        QStateCPU<T> applied;
        applied.init_state(n, psi);
        applied.init_state();
        qlist targets = qs;
        cvec m2 = k;
        // The operator is not unitary, so the gate leaves a state whose squared norm is not 1 in
        // general; that norm is the probability computed above. The list is copied because
        // apply_gate may reorder it.
        applied.apply_gate(targets, m2, false);
        EXPECT_NEAR(p, dense::norm_squared(applied.get_state_vector()), 1e-5);
    }
    cvec id(16, 0.0);
    // The diagonal of a 4x4 matrix, at r * 4 + r. The identity keeps the whole norm, so the
    // probability is 1.
    id[0] = id[5] = id[10] = id[15] = 1.0;
    EXPECT_NEAR(s.get_expectation_value({0, 1}, id), 1.0, 1e-5);

    cvec m = k;
    testing::internal::CaptureStderr();
    // Three qubits with a 16-entry matrix are refused. The message also goes to stderr, so
    // capturing starts before the call and the exact text is compared after it.
    EXPECT_THROW(s.get_expectation_value({0, 1, 2}, m), std::runtime_error);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "QStateCPU 1696 get_expectation_value get_expectation_value error\n");
    EXPECT_EQ(s.get_state_vector(), before);
    // The held state is left alone.
    s.init_state();
    EXPECT_EQ(s.get_state_vector(), before);
}

TEST(RandomGenerator, DrawsStayInTheInterval) {
    // Both start at the far end of the interval, so the first draw replaces them.
    double lo = 1.0, hi = 0.0;
    for (int i = 0; i < 10000; ++i) {
        const double u = Kelvara3::random_generator19937(0.0, 1.0);
        ASSERT_GE(u, 0.0);
        ASSERT_LT(u, 1.0);
        lo = std::min(lo, u);
        hi = std::max(hi, u);
        const double v = Kelvara3::random_generator19937(-2.0, 3.0);
        ASSERT_GE(v, -2.0);
        ASSERT_LT(v, 3.0);
    }
    // The chance that 10000 uniform draws all miss the lowest hundredth is 0.99^10000, about
    // 2e-44, so a failure here points at the generator's range and not at bad luck.
    EXPECT_LT(lo, 0.01);
    EXPECT_GT(hi, 0.99);
}

}  // namespace
