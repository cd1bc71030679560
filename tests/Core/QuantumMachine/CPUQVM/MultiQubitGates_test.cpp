// Gates on any number of targets, the matrix transpose and the fusion
// operations against the dense reference.
#include <gtest/gtest.h>

#include <algorithm>
#include <complex>
#include <random>
#include <vector>

#include "Core/QuantumMachine/CPUQVM/QStateCPU.h"
#include "support/DenseSimulator.h"

namespace {

using Kelvara3::QStateCPU;
using dense::cvec;
using dense::qlist;

// Looser than a bound for a single rounding, since with six targets each output amplitude is a sum
// of 64 rounded products.
template <class T>
constexpr double gate_tolerance() {
    return std::is_same<T, float>::value ? 1e-5 : 1e-12;
}

// The permutation that flips bit `bit` of the member number.
cvec flip_member_bit(std::size_t k, std::size_t bit) {
    const std::size_t d = std::size_t{1} << k;
    cvec m(d * d, 0.0);
    // Column c holds its single 1 in row c with the bit flipped, stored row by row. For k = 2 and
    // bit 0, column 0 has its 1 in row 1, at m[1 * 4 + 0] = m[4].
    for (std::size_t c = 0; c < d; ++c) m[(c ^ (std::size_t{1} << bit)) * d + c] = 1.0;
    return m;
}

template <class T>
class MultiQubitGates : public ::testing::Test {};
using Precisions = ::testing::Types<float, double>;
TYPED_TEST_SUITE(MultiQubitGates, Precisions);

TYPED_TEST(MultiQubitGates, AnyTargetCountMatchesDenseReference) {
    using T = TypeParam;
    std::mt19937_64 rng(99);
    const std::size_t n = 8;
    for (std::size_t k = 1; k <= 6; ++k) {
        for (int trial = 0; trial < 8; ++trial) {
            const bool dagger = trial % 2 == 1;
            // Trials 0 to 7 use 0, 0, 1, 1, 2, 2, 0, 0 controls, and odd trials take the dagger,
            // so each control count runs both with and without it.
            const std::size_t num_controls = static_cast<std::size_t>(trial / 2) % 3;
            // Targets and controls share the 8 qubits and may not overlap; the largest case, 6 +
            // 2, just fits.
            if (k + num_controls > n) continue;
            const qlist picked = dense::random_qubits(n, k + num_controls, rng);
            // One draw is cut in two: the first k qubits become targets, the rest controls.
            qlist targets(picked.begin(), picked.begin() + static_cast<long>(k));
            const qlist controls(picked.begin() + static_cast<long>(k), picked.end());
            const cvec u = dense::random_unitary(std::size_t{1} << k, rng);
            const cvec psi = dense::random_state(n, rng);
            const cvec expected =
                dense::apply_ascending(psi, dagger ? dense::dagger(u) : u, targets, controls);

            QStateCPU<T> s;
            s.init_state(n, psi);
            s.init_state();
            cvec m = u;
            // Sorted from a copy before the gate runs, because the gate reorders the caller's list
            // in place.
            qlist sorted = targets;
            std::sort(sorted.begin(), sorted.end());
            if (controls.empty()) s.apply_gate(targets, m, dagger);
            else s.apply_control_gate(targets, controls, m, dagger);
            EXPECT_LT(dense::max_diff(s.get_state_vector(), expected), gate_tolerance<T>())
                << "k " << k << " controls " << num_controls << " dagger " << dagger;
            EXPECT_EQ(m, u) << "the dagger works on a copy";
            EXPECT_EQ(targets, sorted) << "the caller's list is left ascending";
        }
    }
}

TYPED_TEST(MultiQubitGates, TargetOrderNeverChangesTheGate) {
    using T = TypeParam;
    // Bit 0 of the member number is the smallest target on every path.
    for (std::size_t k : {1u, 2u, 3u, 4u, 5u, 6u}) {
        qlist targets(k);
        // For k = 3 this lists {2, 1, 0}, the reverse of the order the matrix is read in.
        for (std::size_t m = 0; m < k; ++m) targets[m] = k - 1 - m;  // descending
        QStateCPU<T> s;
        s.init_state(k, {});
        cvec m = flip_member_bit(k, 0);
        s.apply_gate(targets, m, false);
        cvec expected(std::size_t{1} << k, 0.0);
        // Flipping bit 0 moves |0...0> to index 1, qubit 0 being the smallest target. Were the
        // list order followed, bit 0 would be qubit k - 1 and the 1 would land at 2^(k-1), which
        // is 32 for k = 6.
        expected[1] = 1.0;
        EXPECT_EQ(s.get_state_vector(), expected) << k;
    }
    // Same through a controlled 3-target kernel: only indices with bit 3 set change.
    QStateCPU<T> s;
    std::mt19937_64 rng(5);
    const cvec psi = dense::random_state(4, rng);
    s.init_state(4, psi);
    s.init_state();
    // Taken after the storage has rounded psi, so that amplitudes the gate leaves alone can be
    // compared exactly, in float too.
    const cvec before = s.get_state_vector();
    cvec m = dense::random_unitary(8, rng);
    qlist targets = {2, 0, 1};
    s.apply_control_gate(targets, {3}, m, false);
    const cvec out = s.get_state_vector();
    for (std::size_t i = 0; i < 8; ++i) EXPECT_EQ(out[i], before[i]) << i;
}

TYPED_TEST(MultiQubitGates, DedicatedKernelsRequireTheirCount) {
    QStateCPU<TypeParam> s;
    s.init_state(4, {});
    // 64 entries are the right size for three targets, so the first and third refusals below come
    // from the target lists and not from a short matrix.
    cvec m(64, 0.0);
    qlist two = {0, 1};
    EXPECT_THROW(s._three_qubit_gate(two, m, false, {}), std::runtime_error);
    qlist too_many = {0, 1, 2, 3, 4};
    // 32 * 32 entries fit five targets, but the state has only four qubits.
    cvec big(1024, 0.0);
    EXPECT_THROW(s.apply_gate(too_many, big, false), std::runtime_error);
    qlist repeated = {0, 1, 1};
    EXPECT_THROW(s.apply_gate(repeated, m, false), std::runtime_error);
    qlist three = {0, 1, 2};
    // One entry short of the 8 * 8 that three targets need.
    cvec short_matrix(63, 0.0);
    EXPECT_THROW(s.apply_gate(three, short_matrix, false), std::runtime_error);
    // After all four refusals the state is still the |0000> it started as.
    EXPECT_EQ(s.get_state_vector()[0], std::complex<double>(1.0, 0.0));
}

TYPED_TEST(MultiQubitGates, MatrixModeAndTranspose) {
    using T = TypeParam;
    QStateCPU<T> s;
    using cd = std::complex<double>;
    // Turns rows into columns: 1 2 / 3 4 stored by rows becomes 1 3 2 4.
    EXPECT_EQ(s.vectorize_matrix({1.0, 2.0, 3.0, 4.0}), (cvec{1.0, 3.0, 2.0, 4.0}));
    // Three entries hold only a 1x1 square, so the first is kept, the rest stay zero and the
    // length does not change.
    EXPECT_EQ(s.vectorize_matrix({cd(1, 1), 2.0, 3.0}), (cvec{cd(1, 1), 0.0, 0.0}));
    EXPECT_TRUE(s.vectorize_matrix({}).empty());

    std::mt19937_64 rng(17);
    const cvec u = dense::random_unitary(8, rng);
    const cvec psi = dense::random_state(4, rng);
    // In this mode apply_gate transposes the caller's matrix in place and applies the result,
    // whereas with the mode off the matrix comes back unchanged.
    s.is_calc_unitary(true);
    s.init_state(4, psi);
    s.init_state();
    cvec m = u;
    qlist targets = {3, 1, 0};
    s.apply_gate(targets, m, false);
    EXPECT_EQ(m, s.vectorize_matrix(u));
    // The reference uses m as the call left it, already transposed, with the targets written in
    // the ascending order the gate reads them in.
    EXPECT_LT(dense::max_diff(s.get_state_vector(), dense::apply_ascending(psi, m, {0, 1, 3})),
              gate_tolerance<T>());
}

TYPED_TEST(MultiQubitGates, FusionTakesColumnMajorMatrices) {
    using T = TypeParam;
    std::mt19937_64 rng(23);
    for (std::size_t n : {3u, 11u}) {  // 11 qubits runs the single-qubit loop on the team
        const cvec psi = dense::random_state(n, rng);
        const cvec u2 = dense::random_unitary(2, rng);
        const cvec u4 = dense::random_unitary(4, rng);
        QStateCPU<T> s;
        s.init_state(n, psi);
        s.init_state();
        // The reference takes u2 by rows and the fusion call takes it by columns, hence the
        // conversion on this side only.
        s.single_qubit_gate_fusion(1, s.vectorize_matrix(u2));
        cvec expected = dense::apply(psi, u2, {1});
        EXPECT_LT(dense::max_diff(s.get_state_vector(), expected), gate_tolerance<T>()) << n;

        // The first qubit is bit 0 of the matrix index, in the order given.
        s.init_state();
        // Qubit 2 is bit 0 of the matrix index and qubit 0 is bit 1, so matrix index 1 means qubit
        // 2 set and qubit 0 clear. Unlike apply_gate, nothing is sorted here, which is why the
        // reference is dense::apply and not apply_ascending.
        s.double_qubit_gate_fusion(2, 0, s.vectorize_matrix(u4));
        expected = dense::apply(psi, u4, {2, 0});
        EXPECT_LT(dense::max_diff(s.get_state_vector(), expected), gate_tolerance<T>()) << n;
        // Back to psi, since the next call has to reproduce the same expected state from the same
        // start.
        s.init_state();
        // Given two qubits and a 4x4 matrix, this call has to match the double-qubit fusion, so
        // expected is reused.
        s.triple_qubit_gate_fusion(2, 0, s.vectorize_matrix(u4));
        EXPECT_LT(dense::max_diff(s.get_state_vector(), expected), gate_tolerance<T>()) << n;
    }
}

}  // namespace
