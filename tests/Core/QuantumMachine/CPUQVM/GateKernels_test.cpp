// One- and two-qubit gate dispatch of the CPU backend against the dense
// reference: every kind, random target order, 0 to 3 controls, dagger on and
// off, float and double.
#include <gtest/gtest.h>

#include <cmath>
#include <iterator>
#include <complex>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "Core/QuantumMachine/CPUQVM/QStateCPU.h"
#include "support/DenseSimulator.h"

namespace {

using Kelvara3::GateType;
using Kelvara3::QStateCPU;
using dense::cvec;
using dense::qlist;
using cd = std::complex<double>;

// Sends gate matrices through the state vector's four gate entry points and compares the
// amplitudes with a dense simulator. kind_cases pairs the matrix handed to the backend with the
// one it has to apply, dispatch picks the entry point from the number of targets and controls, and
// the main test translates the target order for the reference. Further tests pin down side
// effects: how the caller's matrix is edited, and that refused calls change neither it nor the
// state. Loading takes two steps: init_state(n, psi) supplies a start vector, and a bare
// init_state() sets the state to it, also again later.
const cd I1(0.0, 1.0);
const double kS = 1.0 / std::sqrt(2.0);

template <class T>
constexpr double tolerance() {
    // The results are read back in double for both types, but a float state carries only about
    // seven digits, hence the looser bound.
    return std::is_same<T, float>::value ? 1e-5 : 1e-12;
}

// Differs from phase(t) by the global factor exp(-it/2): for t = pi/2 the diagonal is exp(-i
// pi/4), exp(i pi/4) instead of 1, i. The comparisons don't ignore a global phase, so the two
// can't be exchanged.
cvec rz(double t) { return {std::exp(-I1 * t / 2.0), 0.0, 0.0, std::exp(I1 * t / 2.0)}; }
cvec rx(double t) {
    return {std::cos(t / 2), -I1 * std::sin(t / 2), -I1 * std::sin(t / 2), std::cos(t / 2)};
}
// Row-major like the other matrices here: entry 1 is row 0, column 1. Swapping the two sines would
// give the inverse rotation.
cvec ry(double t) { return {std::cos(t / 2), -std::sin(t / 2), std::sin(t / 2), std::cos(t / 2)}; }
cvec phase(double t) { return {1.0, 0.0, 0.0, std::exp(I1 * t)}; }

// Embeds a 2 x 2 block as the lower right of a 4 x 4 identity: the bare
// layout of controlled kinds, whose first target is the high bit.
cvec controlled(const cvec& u) {
    cvec m(16, 0.0);
    // Entry 4r + c is row r, column c. Rows 0 and 1 have the high bit clear and stay the identity;
    // u fills rows 2 and 3, from entry 10 = (2,2) to entry 15 = (3,3).
    m[0] = m[5] = 1.0;
    m[10] = u[0];
    m[11] = u[1];
    m[14] = u[2];
    m[15] = u[3];
    return m;
}

// Takes the matrix by reference because the backend may rewrite it, and several tests look at what
// is left. Other than one target it assumes two, so larger gates have to go through
// apply_control_gate instead.
template <class T>
void dispatch(QStateCPU<T>& s, GateType type, const qlist& targets, const qlist& controls,
              cvec& m, bool dagger) {
    if (targets.size() == 1) {
        if (controls.empty()) s.apply_single_gate(targets[0], m, dagger, type);
        else s.apply_single_gate_with_control(targets[0], controls, m, dagger, type);
    } else if (controls.empty()) {
        s.apply_double_gate(targets[0], targets[1], m, dagger, type);
    } else {
        s.apply_double_gate_with_control(targets[0], targets[1], controls, m, dagger, type);
    }
}

// How the dense reference reads a kind's bare matrix.
enum class Layout { One, HighFirst, LowFirst, Ascending };

// One gate kind with the matrix for each side. Empty matrices ask the main test to draw a random
// one for each trial.
struct Case {
    const char* name;
    GateType type;
    Layout layout;
    cvec passed;    // what the backend receives
    cvec expected;  // the textbook matrix it must apply
};

std::vector<Case> kind_cases(std::mt19937_64& rng) {
    const double a = 0.7311, b = -1.9, c = 2.4;
    const cvec u = dense::random_unitary(2, rng);
    const cvec x = {0.0, 1.0, 1.0, 0.0};
    const cvec y = {0.0, -I1, I1, 0.0};
    const cvec z = {1.0, 0.0, 0.0, -1.0};
    const cvec h = {kS, kS, kS, -kS};
    // Handed to kinds whose kernel should not read its matrix. It is not unitary, so using it by
    // mistake would spoil the amplitudes visibly.
    const cvec garbage = {5.0, 6.0, 7.0, 8.0};
    // The factor i sits at entries 6 = (1,2) and 9 = (2,1), so the amplitudes with exactly one of
    // the two qubits set change places and gain the phase.
    const cvec iswap = {1, 0, 0, 0, 0, 0, I1, 0, 0, I1, 0, 0, 0, 0, 0, 1};
    const cvec sqiswap = {1, 0, 0, 0, 0, kS, I1 * kS, 0, 0, I1 * kS, kS, 0, 0, 0, 0, 1};
    const cvec swap = {1, 0, 0, 0, 0, 0, 1, 0, 0, 1, 0, 0, 0, 0, 0, 1};
    // The two projectors in this table, diag(1,0) and diag(0,1), are not unitary, so their results
    // lose norm; the reference applies the same matrix, and neither side may rescale.
    return {
        {"I", GateType::I, Layout::One, garbage, {1.0, 0.0, 0.0, 1.0}},
        {"BARRIER", GateType::BARRIER, Layout::One, garbage, {1.0, 0.0, 0.0, 1.0}},
        {"X", GateType::X, Layout::One, x, x},
        {"Y", GateType::Y, Layout::One, y, y},
        {"Z", GateType::Z, Layout::One, z, z},
        {"H reads no matrix", GateType::H, Layout::One, garbage, h},
        {"T", GateType::T, Layout::One, phase(M_PI / 4), phase(M_PI / 4)},
        {"S", GateType::S, Layout::One, phase(M_PI / 2), phase(M_PI / 2)},
        {"U1", GateType::U1, Layout::One, phase(a), phase(a)},
        {"P", GateType::P, Layout::One, phase(b), phase(b)},
        {"RZ", GateType::RZ, Layout::One, rz(c), rz(c)},
        {"Z1", GateType::Z1, Layout::One, rz(M_PI / 2), rz(M_PI / 2)},
        {"P0", GateType::P0, Layout::One, {1.0, 0.0, 0.0, 0.0}, {1.0, 0.0, 0.0, 0.0}},
        {"P1", GateType::P1, Layout::One, {0.0, 0.0, 0.0, 1.0}, {0.0, 0.0, 0.0, 1.0}},
        {"X1", GateType::X1, Layout::One, rx(M_PI / 2), rx(M_PI / 2)},
        {"Y1", GateType::Y1, Layout::One, ry(M_PI / 2), ry(M_PI / 2)},
        {"RX", GateType::RX, Layout::One, rx(a), rx(a)},
        {"RY", GateType::RY, Layout::One, ry(b), ry(b)},
        {"RPHI", GateType::RPHI, Layout::One, u, u},
        {"U2", GateType::U2, Layout::One, u, u},
        {"U3", GateType::U3, Layout::One, u, u},
        {"U4", GateType::U4, Layout::One, u, u},
        {"CNOT", GateType::CNOT, Layout::HighFirst, controlled(x), controlled(x)},
        {"CZ", GateType::CZ, Layout::HighFirst, controlled(z), controlled(z)},
        {"CP", GateType::CP, Layout::HighFirst, controlled(phase(a)), controlled(phase(a))},
        {"CU", GateType::CU, Layout::HighFirst, controlled(u), controlled(u)},
        {"SWAP", GateType::SWAP, Layout::HighFirst, swap, swap},
        {"ISWAP", GateType::ISWAP, Layout::HighFirst, iswap, iswap},
        {"SQISWAP", GateType::SQISWAP, Layout::HighFirst, sqiswap, sqiswap},
        {"RXX", GateType::RXX, Layout::LowFirst, {}, {}},
        {"RYY", GateType::RYY, Layout::LowFirst, {}, {}},
        {"RZZ", GateType::RZZ, Layout::LowFirst, {}, {}},
        {"RZX", GateType::RZX, Layout::LowFirst, {}, {}},
        {"MS", GateType::MS, Layout::LowFirst, {}, {}},
        {"P00", GateType::P00, Layout::LowFirst, {}, {}},
        {"P11", GateType::P11, Layout::LowFirst, {}, {}},
        {"ORACLE", GateType::ORACLE, Layout::Ascending, {}, {}},
    };
}

template <class T>
class GateKernels : public ::testing::Test {};
using Precisions = ::testing::Types<float, double>;
TYPED_TEST_SUITE(GateKernels, Precisions);

TYPED_TEST(GateKernels, EveryKindMatchesDenseReference) {
    using T = TypeParam;
    std::mt19937_64 rng(20240611);
    // Large enough for the biggest draw, two targets and three controls, with one qubit left
    // untouched.
    const std::size_t n = 6;
    // Copied by value, because trials overwrite and clear the matrices of the kinds that start
    // empty.
    for (Case kind : kind_cases(rng)) {
        for (int trial = 0; trial < 12; ++trial) {
            const bool dagger = trial % 2 == 1;
            // Trials come in pairs without and with dagger, and each pair moves to the next
            // control count: trials 0 and 1 have none, 6 and 7 have three, 8 and 9 start again at
            // none.
            const std::size_t num_controls = static_cast<std::size_t>(trial / 2) % 4;
            const std::size_t k = kind.layout == Layout::One ? 1 : 2;
            if (kind.passed.empty()) {
                // The generic 4 x 4 kernel takes any matrix; a fresh one per trial.
                kind.passed = kind.expected = dense::random_unitary(4, rng);
            }
            // The first k picks become targets and the rest controls. They have to be distinct,
            // since the backend refuses a qubit that is listed twice or is both.
            const qlist picked = dense::random_qubits(n, k + num_controls, rng);
            const qlist targets(picked.begin(), picked.begin() + k);
            qlist controls(picked.begin() + k, picked.end());
            // The targets are left in their random order on purpose, so that a pair shows up both
            // ascending and descending.
            std::sort(controls.begin(), controls.end());
            const cvec psi = dense::random_state(n, rng);

            qlist order = targets;
            // The reference takes the low bit first, whereas these kinds name the high bit first.
            // For targets {4, 1} it therefore gets {1, 4}, which makes qubit 4 the high bit.
            if (kind.layout == Layout::HighFirst) order = {targets[1], targets[0]};
            const cvec m = dagger ? dense::dagger(kind.expected) : kind.expected;
            // For ORACLE the matrix bits follow the qubits in ascending order whatever order the
            // targets are listed in, so it needs the other reference function.
            const cvec expected = kind.layout == Layout::Ascending
                                      ? dense::apply_ascending(psi, m, order, controls)
                                      : dense::apply(psi, m, order, controls);

            QStateCPU<T> s;
            s.init_state(n, psi);
            s.init_state();
            // Works on a copy, because a daggered call leaves the conjugate transpose behind, and
            // the fixed kinds reuse kind.passed in the next trial.
            cvec passed = kind.passed;
            dispatch(s, kind.type, targets, controls, passed, dagger);
            EXPECT_LT(dense::max_diff(s.get_state_vector(), expected), tolerance<T>())
                << kind.name << " targets " << targets[0] << (k == 2 ? "," + std::to_string(targets[1]) : "")
                << " controls " << controls.size() << " dagger " << dagger;
            // An empty matrix makes the next trial draw a new one. The fixed kinds keep theirs.
            if (kind.type == GateType::ORACLE || kind.layout == Layout::LowFirst) kind.passed.clear();
        }
    }
}

TYPED_TEST(GateKernels, DaggerEditsCallersMatrixOnce) {
    using T = TypeParam;
    QStateCPU<T> s;
    // An empty start vector gives the state with amplitude 1 at index 0, without a further
    // init_state().
    s.init_state(1, {});
    // A T gate daggered leaves diag(1, e^{-i pi/4}) in the caller's vector.
    cvec t = phase(M_PI / 4);
    s.apply_single_gate(0, t, true, GateType::T);
    // The bound holds for float as well, because the caller's matrix is double whatever the
    // precision of the state.
    EXPECT_LT(std::abs(t[3] - std::exp(-I1 * M_PI / 4.0)), 1e-15);

    // A generic gate daggered twice with the same vector applies the matrix as
    // first given the second time.
    std::mt19937_64 rng(7);
    const cvec u = dense::random_unitary(2, rng);
    cvec m = u;
    s.init_state(2, {});
    // Applies the dagger of u and leaves it in m. The second call daggers m back to u and applies
    // that, so the two cancel and the state returns to amplitude 0.
    s.apply_single_gate(1, m, true, GateType::U3);
    EXPECT_LT(dense::max_diff(m, dense::dagger(u)), 1e-15);
    s.apply_single_gate(1, m, true, GateType::U3);
    EXPECT_LT(dense::max_diff(s.get_state_vector(), cvec{1.0, 0.0, 0.0, 0.0}), tolerance<T>());

    // A diagonal on qubits listed high first is applied in ascending order
    // without reordering the caller's entries: the same vector twice gives
    // the square.
    cvec d(16, 0.0);
    // Entries 0, 5, 10 and 15 form the diagonal. Their phases 0.3, 0.6, 0.9 and 1.2 all differ, so
    // a mixed-up order can't go unnoticed.
    for (std::size_t r = 0; r < 4; ++r) d[5 * r] = std::polar(1.0, 0.3 * static_cast<double>(r + 1));
    m = d;
    s.init_state(2, {0.5, 0.5, 0.5, 0.5});
    s.init_state();
    s.apply_double_gate(1, 0, m, false, GateType::RZZ);
    EXPECT_EQ(m, d);
    // If the first call had reordered m in place, this one would swap it back, and both middle
    // amplitudes would get d[5] * d[10] instead of a square.
    s.apply_double_gate(1, 0, m, false, GateType::RZZ);
    // Amplitude 1 has qubit 0 set: member 2 of the (1, 0) order.
    const cvec want = {0.5 * d[0] * d[0], 0.5 * d[10] * d[10], 0.5 * d[5] * d[5], 0.5 * d[15] * d[15]};
    EXPECT_LT(dense::max_diff(s.get_state_vector(), want), tolerance<T>());
}

TYPED_TEST(GateKernels, ControlledBasisExamples) {
    using T = TypeParam;
    QStateCPU<T> s;
    // The unitary kernels used here, X and CNOT, need no matrix entries, so an empty vector is
    // enough.
    cvec none;
    // CNOT's first target is the control.
    s.init_state(2, {0.0, 1.0, 0.0, 0.0});
    s.init_state();
    // Amplitude 1 means qubit 0 is set, so the control passes, qubit 1 flips and the amplitude
    // moves to index 3. Moving values involves no rounding, so exact equality holds even for
    // float.
    s.apply_double_gate(0, 1, none, false, GateType::CNOT);
    EXPECT_EQ(s.get_state_vector(), (cvec{0.0, 0.0, 0.0, 1.0}));
    // Goes back to the start vector. Now qubit 1 is the control and is clear, so nothing may move.
    s.init_state();
    s.apply_double_gate(1, 0, none, false, GateType::CNOT);
    EXPECT_EQ(s.get_state_vector(), (cvec{0.0, 1.0, 0.0, 0.0}));

    // X on qubit 0 controlled by qubit 2 exchanges 4<->5 and 6<->7 only.
    cvec psi(8);
    // Small whole numbers are exact in float and name their own index, which makes a wrong
    // exchange easy to read off. The vector is not normalized, and the backend takes it as given.
    for (std::size_t i = 0; i < 8; ++i) psi[i] = static_cast<double>(i);
    s.init_state(3, psi);
    s.init_state();
    s.apply_single_gate_with_control(0, {2}, none, false, GateType::X);
    EXPECT_EQ(s.get_state_vector(), (cvec{0, 1, 2, 3, 5, 4, 7, 6}));
}

// A control on a target could never pass; like a control listed twice it is
// refused before the state or the caller's matrix is written, by every
// controlled operation and every kind, in the plain and the matrix mode.
TYPED_TEST(GateKernels, AControlOnATargetOrListedTwiceIsRefusedUntouched) {
    using T = TypeParam;
    std::mt19937_64 rng(21);
    const cvec psi = dense::random_state(3, rng);
    const cvec u2 = dense::random_unitary(2, rng), u4 = dense::random_unitary(4, rng);
    const cvec u8 = dense::random_unitary(8, rng);
    const GateType one[] = {GateType::X, GateType::Y, GateType::Z, GateType::H, GateType::S, GateType::T,
                            GateType::RZ, GateType::P, GateType::U1, GateType::U3};
    const GateType two[] = {GateType::CNOT, GateType::CZ, GateType::SWAP, GateType::CP, GateType::ISWAP,
                            GateType::SQISWAP, GateType::CU, GateType::RXX, GateType::ORACLE};
    struct Case {
        qlist targets;
        qlist controls;
        const char* message;
    };
    // The control at fault is not always the first one, as in {2, 1}, so the whole list has to be
    // checked, and the message must name the right qubit.
    const Case cases[] = {
        {{0}, {0}, "Error: qubit 0 is both a target and a control."},
        {{1}, {2, 1}, "Error: qubit 1 is both a target and a control."},
        {{0}, {2, 2}, "Error: qubit 2 is listed twice."},
        {{0, 1}, {1}, "Error: qubit 1 is both a target and a control."},
        {{2, 0}, {1, 2}, "Error: qubit 2 is both a target and a control."},
        {{0, 1}, {2, 2}, "Error: qubit 2 is listed twice."},
        {{0, 1, 2}, {2}, "Error: qubit 2 is both a target and a control."},
    };
    // In matrix mode an accepted call would also transpose the caller's matrix, so the refusal has
    // to come before that step as well.
    for (const bool matrix_mode : {false, true}) {
        QStateCPU<T> s;
        s.is_calc_unitary(matrix_mode);
        s.init_state(3, psi);
        s.init_state();
        const cvec before = s.get_state_vector();
        for (const Case& c : cases) {
            // Three-target cases run once: apply_control_gate takes no kind, and ORACLE just fills
            // the loop and the messages.
            std::vector<GateType> kinds(1, GateType::ORACLE);
            if (c.targets.size() == 1) kinds.assign(std::begin(one), std::end(one));
            if (c.targets.size() == 2) kinds.assign(std::begin(two), std::end(two));
            for (const GateType kind : kinds) {
                // The size always fits the number of targets, so the matrix itself can't be the
                // reason for the refusal.
                const cvec given = c.targets.size() == 1 ? u2 : c.targets.size() == 2 ? u4 : u8;
                cvec m = given;
                qlist targets = c.targets;
                try {
                    // Dagger is on, so a check placed after the conjugation would show up as a
                    // changed m.
                    if (c.targets.size() > 2) s.apply_control_gate(targets, c.controls, m, true);
                    else dispatch(s, kind, targets, c.controls, m, true);
                    // Reached only when nothing was thrown. It records a failure and goes on, so
                    // the comparisons below still run for this kind.
                    ADD_FAILURE() << "accepted: kind " << static_cast<int>(kind);
                } catch (const std::runtime_error& e) {
                    EXPECT_STREQ(e.what(), c.message) << static_cast<int>(kind);
                }
                EXPECT_EQ(m, given) << c.message << " kind " << static_cast<int>(kind);
                EXPECT_EQ(targets, c.targets) << c.message;
                // Exact equality: a refused call may not touch a single amplitude, not even by
                // rounding.
                EXPECT_EQ(s.get_state_vector(), before) << c.message << " kind " << static_cast<int>(kind);
            }
        }
    }
    // The named kernels check as the dispatch does.
    QStateCPU<T> s;
    s.init_state(3, psi);
    s.init_state();
    const cvec before = s.get_state_vector();
    // Called directly, without the dispatcher, so these throws have to come from the kernels' own
    // checks.
    EXPECT_THROW(s._X(0, {0}), std::runtime_error);
    EXPECT_THROW(s._CNOT(0, 1, {0}), std::runtime_error);
    EXPECT_THROW(s._SWAP(0, 1, {2, 2}), std::runtime_error);
    EXPECT_EQ(s.get_state_vector(), before);
}

TYPED_TEST(GateKernels, UnknownKindsThrowAndChangeNothing) {
    using T = TypeParam;
    QStateCPU<T> s;
    std::mt19937_64 rng(3);
    const cvec psi = dense::random_state(3, rng);
    s.init_state(3, psi);
    s.init_state();
    const cvec before = s.get_state_vector();
    const cvec m0 = {1.0, 2.0, 3.0, 4.0};
    struct Bad {
        int type;
        bool two;
    };
    // Whether a number is valid depends on the entry point, so the flag picks it. 37 is refused by
    // both.
    for (Bad bad : {Bad{12, false}, Bad{22, false}, Bad{-1, false}, Bad{37, false},
                    Bad{3, true}, Bad{37, true}, Bad{38, true}, Bad{21, true}}) {
        cvec m = m0;
        // Gives the matrix the size its entry point expects, padding with zeros, so that the kind
        // alone is wrong.
        m.resize(bad.two ? 16 : 4);
        const cvec copy = m;
        try {
            if (bad.two) s.apply_double_gate(0, 1, m, true, static_cast<GateType>(bad.type));
            else s.apply_single_gate_with_control(0, {1}, m, true, static_cast<GateType>(bad.type));
            ADD_FAILURE() << "no error for type " << bad.type;
        } catch (const std::runtime_error& e) {
            // The message carries the number as it was passed, including a negative one: Error:
            // gate type: -1.
            EXPECT_EQ(std::string(e.what()), "Error: gate type: " + std::to_string(bad.type));
        }
        EXPECT_EQ(m, copy);
        EXPECT_EQ(s.get_state_vector(), before);
    }
}

TYPED_TEST(GateKernels, MatrixModeAppliesTheTranspose) {
    using T = TypeParam;
    std::mt19937_64 rng(11);
    const std::size_t n = 4;
    const cvec psi = dense::random_state(n, rng);
    QStateCPU<T> s;
    // Set before the state is loaded, as in the refusal test above.
    s.is_calc_unitary(true);

    // One target: any type (12 included) goes through the generic kernel.
    const cvec u = dense::random_unitary(2, rng);
    cvec m = u;
    s.init_state(n, psi);
    s.init_state();
    // This number is an unknown kind to the controlled entry point in plain mode, yet it is
    // accepted here, because the kind no longer selects the kernel.
    s.apply_single_gate(2, m, false, static_cast<GateType>(12));
    const cvec ut = {u[0], u[2], u[1], u[3]};
    // The transpose stays in the caller's vector. Entries are only moved, not conjugated, so the
    // comparison can be exact.
    EXPECT_EQ(m, ut);
    EXPECT_LT(dense::max_diff(s.get_state_vector(), dense::apply(psi, ut, {2})), tolerance<T>());

    // Two targets: CNOT keeps its kernel and its matrix; others transpose.
    cvec cnot_m = {9.0};
    s.init_state();
    // A single entry would be too short for a 4 x 4 matrix. The call works because this kernel
    // doesn't read it, and the value 9 must still be there afterwards.
    s.apply_double_gate(0, 3, cnot_m, false, GateType::CNOT);
    EXPECT_EQ(cnot_m, cvec{9.0});
    const cvec x = {0.0, 1.0, 1.0, 0.0};
    // The reference expresses the same gate as X on qubit 3 with qubit 0 as control.
    EXPECT_LT(dense::max_diff(s.get_state_vector(), dense::apply(psi, x, {3}, {0})), tolerance<T>());

    const cvec v = dense::random_unitary(4, rng);
    cvec vm = v;
    s.init_state();
    s.apply_double_gate(3, 1, vm, false, GateType::RXX);
    // Two conjugate transposes cancel exactly, so vt equals v entry for entry.
    const cvec vt = dense::dagger(dense::dagger(v));  // copy
    cvec transposed(16);
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) transposed[r * 4 + c] = vt[c * 4 + r];
    EXPECT_EQ(vm, transposed);
    // This kind counts its first target as the low bit, as the reference does, so {3, 1} is passed
    // unchanged.
    EXPECT_LT(dense::max_diff(s.get_state_vector(), dense::apply(psi, transposed, {3, 1})),
              tolerance<T>());
}

TYPED_TEST(GateKernels, PhaseHelpersAndBadPositions) {
    using T = TypeParam;
    QStateCPU<T> s;
    s.init_state(2, {0.5, 0.5, 0.5, 0.5});
    s.init_state();
    // Turns the amplitudes with qubit 1 set, 2 and 3, by 0.3. The daggered P then turns those with
    // qubit 0 set, 1 and 3, by -0.2, which leaves 0.1 on amplitude 3.
    s.U1(1, 0.3, false);
    s.P(0, 0.2, true);
    const cvec expected = {0.5, 0.5 * std::exp(-I1 * 0.2), 0.5 * std::exp(I1 * 0.3),
                           0.5 * std::exp(I1 * 0.1)};
    EXPECT_LT(dense::max_diff(s.get_state_vector(), expected), tolerance<T>());

    // Positions outside the state and repeated targets are refused untouched.
    const cvec before = s.get_state_vector();
    cvec m = {0.0, 1.0, 1.0, 0.0};
    // The state has qubits 0 and 1, so 2 is the first position outside it.
    EXPECT_THROW(s.apply_single_gate(2, m, false, GateType::X), std::runtime_error);
    EXPECT_THROW(s.apply_single_gate_with_control(0, {5}, m, false, GateType::X),
                 std::runtime_error);
    // A full 16 entries, so the repeated target is what gets refused.
    cvec m4(16, 0.0);
    EXPECT_THROW(s.apply_double_gate(1, 1, m4, false, GateType::SWAP), std::runtime_error);
    cvec short_matrix = {1.0};
    // U3 reads its matrix, so one entry instead of four has to be refused before the kernel runs.
    EXPECT_THROW(s.apply_single_gate(0, short_matrix, false, GateType::U3), std::runtime_error);
    EXPECT_EQ(s.get_state_vector(), before);

    // Constructed but not given a start state through init_state, so even a gate on qubit 0 must
    // throw.
    QStateCPU<T> empty(3);
    EXPECT_THROW(empty.apply_single_gate(0, m, false, GateType::X), std::runtime_error);
}

}  // namespace
