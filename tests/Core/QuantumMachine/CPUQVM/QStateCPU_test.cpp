// Storage of the CPU backend: the live state, the held initial state and its
// rules, conversions, the vectorised identity, the normalisation check,
// amplitudes lent by a caller, and copies and moves.
#include <gtest/gtest.h>

#include <complex>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "Core/QuantumMachine/CPUQVM/QStateCPU.h"
#include "Core/QuantumMachine/CPUQVM/TeamChoice.h"

namespace {

using Kelvara3::QStateCPU;
using cvec = std::vector<std::complex<double>>;
using cd = std::complex<double>;

template <class T>
class StateStorage : public ::testing::Test {};
using Precisions = ::testing::Types<float, double>;
TYPED_TEST_SUITE(StateStorage, Precisions);

TYPED_TEST(StateStorage, HeldStateServesLaterRuns) {
    QStateCPU<TypeParam> s;
    s.init_state(1, {});
    const cvec held = {0.5, cd(0, 0.5), -0.5, cd(0, -0.5)};
    s.init_state(2, held);
    // Storing does not touch the live state.
    EXPECT_EQ(s.get_state_vector(), (cvec{1.0, 0.0}));
    s.init_state();
    EXPECT_EQ(s.get_state_vector(), held);
    EXPECT_EQ(s.qubits_num(), 2u);

    // A run on fewer qubits starts from the whole held state.
    s.set_qubits_num(1);
    s.init_state();
    EXPECT_EQ(s.get_state_vector(), held);
    EXPECT_EQ(s.qubits_num(), 2u);

    // Turning holding off restarts from |0...0> over the current count.
    s.disable_holding_init_state();
    s.init_state();
    EXPECT_EQ(s.get_state_vector(), (cvec{1.0, 0.0, 0.0, 0.0}));

    // An empty vector gives |0...0> and ends holding.
    s.init_state(2, held);
    s.init_state(3, {});
    EXPECT_EQ(s.get_state_vector(), (cvec{1.0, 0, 0, 0, 0, 0, 0, 0}));
    s.init_state();
    EXPECT_EQ(s.get_state_vector(), (cvec{1.0, 0, 0, 0, 0, 0, 0, 0}));
}

TYPED_TEST(StateStorage, HeldStateOfTooFewQubitsIsReported) {
    QStateCPU<TypeParam> s;
    const cvec held(8, cd(0.25, 0.25));
    s.init_state(3, held);
    s.init_state();
    s.set_qubits_num(4);
    testing::internal::CaptureStderr();
    try {
        s.init_state();
        ADD_FAILURE() << "no error";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "init_state qubits num error.");
    }
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "QStateCPU 206 init_state init_state qubits num error.\n");
    EXPECT_EQ(s.get_state_vector(), held);
    EXPECT_EQ(s.qubits_num(), 4u);
}

TYPED_TEST(StateStorage, RefusalsChangeNothing) {
    QStateCPU<TypeParam> s;
    const cvec held = {0.75, cd(0.0, -0.5)};  // exact in both precisions
    s.init_state(1, held);
    s.init_state();
    // Wrong length: refused before anything changes, holding stays on.
    try {
        s.init_state(2, {1.0, 0.0, 0.0});
        ADD_FAILURE() << "no error";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Error: init_state size.");
    }
    EXPECT_EQ(s.qubits_num(), 1u);
    s.init_state();
    EXPECT_EQ(s.get_state_vector(), held);

    // States that could never be allocated are refused before any shift.
    for (std::size_t n : {63u, 64u, 200u}) {
        EXPECT_THROW(s.init_state(n, {}), std::runtime_error) << n;
        EXPECT_THROW(s.init_state(n, held), std::runtime_error) << n;
        EXPECT_THROW(s.init_matrix_state(n, {}), std::runtime_error) << n;
    }
    EXPECT_EQ(s.qubits_num(), 1u);
    EXPECT_EQ(s.get_state_vector(), held);
    s.disable_holding_init_state();
    s.set_qubits_num(70);
    EXPECT_THROW(s.init_state(), std::runtime_error);
    EXPECT_EQ(s.get_state_vector(), held);
}

TEST(StateStorage, FloatStorageRoundsToNearestFloat) {
    QStateCPU<float> s;
    s.init_state(1, {0.1, cd(0.2, -0.3)});
    s.init_state();
    const cvec out = s.get_state_vector();
    EXPECT_EQ(out[0], cd(static_cast<double>(0.1f), 0.0));
    EXPECT_EQ(out[1], cd(static_cast<double>(0.2f), static_cast<double>(-0.3f)));
    EXPECT_NE(out[0], cd(0.1, 0.0));
    const auto converted = s.convert({cd(1.0 / 3.0, 2.0 / 3.0)});
    EXPECT_EQ(converted[0], std::complex<float>(1.0f / 3.0f, 2.0f / 3.0f));
}

TYPED_TEST(StateStorage, MatrixStateAndThreadCount) {
    QStateCPU<TypeParam> s;
    s.init_matrix_state(4, {});
    cvec identity(16, 0.0);
    identity[0] = identity[5] = identity[10] = identity[15] = 1.0;
    EXPECT_EQ(s.get_state_vector(), identity);
    EXPECT_EQ(s.qubits_num(), 4u);
    s.init_matrix_state(2, {1.0});
    EXPECT_EQ(s.get_state_vector(), identity);
    // Odd counts fill only the first rows of the largest square inside.
    s.init_matrix_state(3, {});
    EXPECT_EQ(s.get_state_vector(), (cvec{1.0, 0, 0, 1.0, 0, 0, 0, 0}));
}

TYPED_TEST(StateStorage, GateLoopsUseTheTeamOnlyForLargeStatesOutsideAOneThreadScope) {
    QStateCPU<TypeParam> s;
    for (std::size_t n : {0u, 10u, 13u}) EXPECT_EQ(s._omp_thread_num(n), 1u) << n;
    EXPECT_EQ(s._omp_thread_num(30), Kelvara3::amplitude_team(std::size_t{1} << 30, 0));
    {
        Kelvara3::OneThreadScope one;
        EXPECT_EQ(s._omp_thread_num(30), 1u);
    }
    s.set_max_threads(1);
    EXPECT_EQ(s._omp_thread_num(30), 1u);
}

TYPED_TEST(StateStorage, VerifyStateAcceptsOnlyNormalisedValues) {
    QStateCPU<TypeParam> s;
    EXPECT_NO_THROW(s._verify_state({1.0, 0.0}));
    EXPECT_NO_THROW(s._verify_state({0.6, cd(0.0, 0.8)}));
    cvec big(4096, cd(1.0 / 64.0, 0.0));
    EXPECT_NO_THROW(s._verify_state(big));
    for (const cvec& bad : {cvec{1.0, 1.0}, cvec{}, cvec{cd(NAN, 0.0)}, cvec{1.0 + 1e-9}}) {
        try {
            s._verify_state(bad);
            ADD_FAILURE() << "accepted";
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), "Error: init_state state.");
        }
    }
}

// Gates and measurement probabilities on lent amplitudes work on the
// caller's storage. The backend's own amplitudes from before the loan never
// come back: once it ends, the backend holds no state until the next
// initialisation.
TEST(StateStorage, LentAmplitudesAreTheLiveStateUntilTheLoanEnds) {
    QStateCPU<double> s;
    s.init_state(2, {});
    cvec lent = {0.0, 1.0, 0.0, 0.0};
    s.lend_state(lent.data(), lent.size());
    cvec x = {0.0, 1.0, 1.0, 0.0};
    s.apply_single_gate(1, x, false, Kelvara3::GateType::X);
    EXPECT_EQ(lent, (cvec{0.0, 0.0, 0.0, 1.0}));
    EXPECT_EQ(s.get_state_vector(), lent);
    std::vector<double> p;
    s.pmeasure({0}, p);
    EXPECT_EQ(p, (std::vector<double>{0.0, 1.0}));
    cvec z = {1.0, 0.0, 0.0, -1.0};
    EXPECT_DOUBLE_EQ(s.get_expectation_value({0}, z), 1.0);
    EXPECT_EQ(lent, (cvec{0.0, 0.0, 0.0, 1.0}));

    s.end_loan();
    EXPECT_EQ(lent, (cvec{0.0, 0.0, 0.0, 1.0}));
    EXPECT_TRUE(s.get_state_vector().empty());
    cvec x0 = {0.0, 1.0, 1.0, 0.0};
    try {
        s.apply_single_gate(0, x0, false, Kelvara3::GateType::X);
        ADD_FAILURE() << "a gate ran on no state";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Error: the state is not initialised.");
    }
    cvec out = {cd(7.0)};
    s.export_state(out);
    EXPECT_TRUE(out.empty());
    s.init_state();
    EXPECT_EQ(s.get_state_vector(), (cvec{1.0, 0.0, 0.0, 0.0}));

    // An initialisation ends the loan and leaves the lent amplitudes alone.
    s.lend_state(lent.data(), lent.size());
    s.init_state(2, {});
    s.apply_single_gate(0, x0, false, Kelvara3::GateType::X);
    EXPECT_EQ(lent, (cvec{0.0, 0.0, 0.0, 1.0}));
    EXPECT_EQ(s.get_state_vector(), (cvec{0.0, 1.0, 0.0, 0.0}));

    // Storage of another size than 2^n is refused.
    EXPECT_THROW(s.lend_state(lent.data(), 2), std::runtime_error);
    EXPECT_THROW(s.lend_state(nullptr, 4), std::runtime_error);
}

// A copy shows what its original shows, during a loan too, and never
// reaches the lender's storage; the original keeps its loan.
TYPED_TEST(StateStorage, CopiesDuringALoanHoldTheLentState) {
    using T = TypeParam;
    using tvec = std::vector<std::complex<T>>;
    const auto x_on = [](QStateCPU<T>& b, std::size_t q) {
        cvec x = {0.0, 1.0, 1.0, 0.0};
        b.apply_single_gate(q, x, false, Kelvara3::GateType::X);
    };
    QStateCPU<T> s;
    const cvec held = {0.0, 0.0, 1.0, 0.0};
    s.init_state(2, held);
    s.init_state();  // own state |10>, held for later runs
    tvec lent = {0.0, 1.0, 0.0, 0.0};
    s.lend_state(lent.data(), lent.size());
    const cvec shown = {0.0, 1.0, 0.0, 0.0};

    QStateCPU<T> copy = s;
    QStateCPU<T> assigned;
    assigned = s;
    for (QStateCPU<T>* b : {&copy, &assigned}) {
        EXPECT_EQ(b->get_state_vector(), shown);
        x_on(*b, 1);
        EXPECT_EQ(b->get_state_vector(), (cvec{0.0, 0.0, 0.0, 1.0}));
        // The held state came along.
        b->init_state();
        EXPECT_EQ(b->get_state_vector(), held);
    }
    EXPECT_EQ(lent, (tvec{0.0, 1.0, 0.0, 0.0}));
    EXPECT_EQ(s.get_state_vector(), shown);
    x_on(s, 0);
    EXPECT_EQ(lent, (tvec{1.0, 0.0, 0.0, 0.0}));

    // Assigning to a backend ends its own loan and leaves the lender's
    // amplitudes as they were; so does a move into it.
    QStateCPU<T> other;
    other.init_state(2, {});
    s = other;
    EXPECT_EQ(s.get_state_vector(), (cvec{1.0, 0.0, 0.0, 0.0}));
    x_on(s, 1);
    EXPECT_EQ(lent, (tvec{1.0, 0.0, 0.0, 0.0}));
    s.lend_state(lent.data(), lent.size());
    s = std::move(other);
    EXPECT_EQ(s.get_state_vector(), (cvec{1.0, 0.0, 0.0, 0.0}));
    x_on(s, 0);
    EXPECT_EQ(lent, (tvec{1.0, 0.0, 0.0, 0.0}));

    // During a loan an export is a copy of the lent amplitudes, and ends it.
    s.lend_state(lent.data(), lent.size());
    cvec out;
    s.export_state(out);
    EXPECT_EQ(out, (cvec{1.0, 0.0, 0.0, 0.0}));
    EXPECT_TRUE(s.get_state_vector().empty());
    x_on(copy, 0);
    EXPECT_EQ(lent, (tvec{1.0, 0.0, 0.0, 0.0}));
}

// A backend is not moved during its loan; builds with assertions stop at
// such a move. Elsewhere the loan stays where the lender will end it and the
// new backend holds no live state, only what a run starts from: nothing
// reaches the lender's storage after the loan ends.
TYPED_TEST(StateStorage, AMoveDuringALoanLeavesTheLoanWhereItWas) {
    using T = TypeParam;
    using tvec = std::vector<std::complex<T>>;
    const cvec held = {0.0, 0.0, 1.0, 0.0};
    for (const bool assign : {false, true}) {
        QStateCPU<T> s;
        s.init_state(2, held);
        s.init_state();
        tvec lent = {0.0, 1.0, 0.0, 0.0};
        s.lend_state(lent.data(), lent.size());
        std::optional<QStateCPU<T>> moved;
        if (assign) moved.emplace();
        EXPECT_DEBUG_DEATH(
            {
                if (assign) *moved = std::move(s);
                else moved.emplace(std::move(s));
            },
            "moved while its state is lent");
#ifdef NDEBUG
        EXPECT_TRUE(moved->get_state_vector().empty()) << assign;
        cvec x = {0.0, 1.0, 1.0, 0.0};
        EXPECT_THROW(moved->apply_single_gate(0, x, false, Kelvara3::GateType::X), std::runtime_error);
        moved->init_state();
        EXPECT_EQ(moved->get_state_vector(), held) << assign;
        EXPECT_EQ(s.get_state_vector(), (cvec{0.0, 1.0, 0.0, 0.0})) << assign;
        s.apply_single_gate(1, x, false, Kelvara3::GateType::X);
        EXPECT_EQ(lent, (tvec{0.0, 0.0, 0.0, 1.0})) << assign;
        s.end_loan();
#endif
    }
}

// Moved from outside a loan, a backend keeps no state and no held state:
// its next run starts from |0...0> of its qubit count.
TYPED_TEST(StateStorage, AMovedFromBackendStartsAfresh) {
    QStateCPU<TypeParam> s;
    s.init_state(1, {0.0, 1.0});
    s.init_state();
    QStateCPU<TypeParam> to = std::move(s);
    EXPECT_EQ(to.get_state_vector(), (cvec{0.0, 1.0}));
    EXPECT_TRUE(s.get_state_vector().empty());
    s.init_state();
    EXPECT_EQ(s.get_state_vector(), (cvec{1.0, 0.0}));
    QStateCPU<TypeParam>& same = to;
    to = std::move(same);
    EXPECT_EQ(to.get_state_vector(), (cvec{0.0, 1.0}));
}

}  // namespace
