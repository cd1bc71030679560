// The GPU state backend on emulated devices: loading, measurement, reset,
// probabilities, Kraus-operator norms and its errors, on one device and on a
// state split unevenly over three.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "Core/QuantumMachine/CPUQVM/QStateCPU.h"
#include "Core/QuantumMachine/GPUQVM/QStateGPU.h"
#include "EmulatedDevices.h"
#include "support/DenseSimulator.h"
#include "support/ExpectError.h"

namespace {

using Kelvara3::GateType;
using Qubits = std::vector<std::size_t>;

// The slices of the split fixture add up to the 64 amplitudes of this many qubits, so changing it
// means changing them too.
constexpr std::size_t kStateQubits = 6;

// One device, and a 6-qubit state over slices of 3, 5 and 56 amplitudes.
class QStateGPUTest : public OneOrSplitDevices {
protected:
    // The slices start at 0, 3 and 8. Amplitudes 2 and 3, a pair for gates on qubit 0, are on
    // different devices, and so are 0 and 8, a pair for qubit 3.
    QStateGPUTest() : OneOrSplitDevices({3, 5, 56}) {}
};

// Each TEST_P below runs twice, with the suffix One for a single device and Split for the three
// slices.
INSTANTIATE_TEST_SUITE_P(Devices, QStateGPUTest, ::testing::Values(false, true), one_or_split_name);

// psi with qubit q projected on `outcome` and renormalised.
Amps collapsed(const Amps& psi, std::size_t q, bool outcome) {
    // The expected state after a measurement. {0.6, 0.8} with outcome true keeps only 0.8, the
    // norm is 0.64, and dividing by its root gives {0, 1}. The outcome must have a nonzero
    // probability, or the division is by zero.
    Amps out(psi.size(), 0.0);
    double norm = 0.0;
    for (std::size_t i = 0; i < psi.size(); ++i) {
        if (((i >> q) & 1U) == static_cast<std::size_t>(outcome)) {
            out[i] = psi[i];
            norm += std::norm(psi[i]);
        }
    }
    for (auto& a : out) a /= std::sqrt(norm);
    return out;
}

TEST_P(QStateGPUTest, LoadingKeepsTheGivenStateAndStartsFromZeroWithoutOne) {
    QStateGPU gpu;
    // The size reported is that of the state kept from the caller, not of the one on the devices:
    // it stays 0 after a load without amplitudes, although 64 of them can be read back.
    EXPECT_EQ(gpu.get_qstate_size(), 0u);
    gpu.init_state(kStateQubits, {});
    Amps zero(64, 0.0);
    zero[0] = 1.0;
    EXPECT_EQ(gpu.get_state_vector(), zero);
    EXPECT_EQ(gpu.get_qstate_size(), 0u);

    std::mt19937_64 rng(1);
    const Amps start = dense::random_state(kStateQubits, rng);
    gpu.init_state(kStateQubits, start);
    EXPECT_EQ(gpu.get_qstate_size(), 64u);
    Amps x{0.0, 1.0, 1.0, 0.0};
    gpu.apply_single_gate(4, x, false, GateType::X);
    gpu.init_state();  // back to the kept state
    EXPECT_EQ(gpu.get_state_vector(), start);

    // Loading without amplitudes must also drop the state kept earlier. Otherwise the init_state()
    // below would bring back the random one.
    gpu.init_state(kStateQubits, {});
    EXPECT_EQ(gpu.get_qstate_size(), 0u);
    gpu.init_state();
    EXPECT_EQ(gpu.get_state_vector(), zero);
}

TEST_P(QStateGPUTest, MeasuringZeroReadsFalseAndChangesNothing) {
    QStateGPU gpu;
    gpu.init_state(kStateQubits, {});
    const Amps before = gpu.get_state_vector();
    // Outcome 1 has probability zero for every qubit here and outcome 0 needs no rescaling, so the
    // state must come back exactly equal.
    for (std::size_t q = 0; q < kStateQubits; ++q) EXPECT_FALSE(gpu.apply_measure(q));
    EXPECT_EQ(gpu.get_state_vector(), before);
}

TEST_P(QStateGPUTest, MeasurementCollapsesOntoTheOutcomeAndRenormalises) {
    std::mt19937_64 rng(3);
    QStateGPU gpu;
    for (std::size_t q = 0; q < kStateQubits; ++q) {
        const Amps start = dense::random_state(kStateQubits, rng);
        gpu.init_state(kStateQubits, start);
        // The outcome is random, so the expected state is built from the one the backend reports.
        // Either result is right as long as the state agrees with it.
        const bool outcome = gpu.apply_measure(q);
        SCOPED_TRACE("qubit " + std::to_string(q));
        expect_amps_near(gpu.get_state_vector(), collapsed(start, q, outcome), 1e-12);
    }
}

TEST_P(QStateGPUTest, OutcomesFollowTheBornProbabilities) {
    // RY(2 theta) on qubit 2: outcome 1 with probability sin^2 theta = 0.3.
    const double theta = std::asin(std::sqrt(0.3));
    // Row-major, so acting on a zero qubit it leaves the first column: cos theta for 0 and sin
    // theta for 1.
    const Amps ry{std::cos(theta), -std::sin(theta), std::sin(theta), std::cos(theta)};
    QStateGPU gpu;
    // The variance of one trial is 0.3 * 0.7 = 0.21, so the bound below is about 0.0405, and the
    // test accepts from 831 to 1089 ones.
    const int trials = 3200;
    int ones = 0;
    for (int t = 0; t < trials; ++t) {
        // Each trial needs a fresh state, since the measurement before it has collapsed the qubit
        // and would fix the next outcome.
        gpu.init_state(kStateQubits, {});
        Amps m = ry;
        gpu.apply_single_gate(2, m, false, GateType::RY);
        ones += gpu.apply_measure(2) ? 1 : 0;
    }
    // Five standard deviations of the binomial count, as the other sampling
    // tests (at four, one run in about 16000 fails by chance); 3200 trials
    // keep the bound as tight as four deviations of 2000 were.
    EXPECT_NEAR(ones / static_cast<double>(trials), 0.3, 5 * std::sqrt(0.21 / trials));
}

TEST_P(QStateGPUTest, ResetLeavesTheQubitAtZero) {
    QStateGPU gpu;
    gpu.init_state(kStateQubits, {});
    Amps x{0.0, 1.0, 1.0, 0.0};
    gpu.apply_single_gate(3, x, false, GateType::X);
    // Qubit 3 is surely 1 here, so projecting on 0 would leave nothing. The reset has to move the
    // amplitude from index 8 to index 0.
    gpu.apply_reset(3);
    Amps zero(64, 0.0);
    zero[0] = 1.0;
    EXPECT_EQ(gpu.get_state_vector(), zero);

    std::mt19937_64 rng(5);
    for (int t = 0; t < 8; ++t) {
        gpu.init_state(kStateQubits, dense::random_state(kStateQubits, rng));
        gpu.apply_reset(1);
        // Declared inside the loop because pmeasure adds to the entries it finds; a shared vector
        // would sum up over the rounds.
        std::vector<double> p;
        gpu.pmeasure({1}, p);
        EXPECT_NEAR(p[0], 1.0, 1e-12);
        EXPECT_NEAR(p[1], 0.0, 1e-12);
    }
}

TEST_P(QStateGPUTest, ProbabilitiesIndexTheListedQubitsLowestFirst) {
    QStateGPU gpu;
    Amps basis(64, 0.0);
    basis[4] = 1.0;  // qubit 2 set
    gpu.init_state(kStateQubits, basis);
    std::vector<double> p;
    // The first listed qubit is bit 0 of the result's index. Qubit 2 is listed first, so its
    // probability is in p[1]; with the qubits sorted it would be in p[2].
    gpu.pmeasure({2, 0}, p);
    EXPECT_EQ(p, (std::vector<double>{0.0, 1.0, 0.0, 0.0}));
    // Entries it already holds are added to.
    gpu.pmeasure({2, 0}, p);
    EXPECT_EQ(p, (std::vector<double>{0.0, 2.0, 0.0, 0.0}));

    std::mt19937_64 rng(9);
    const Amps start = dense::random_state(kStateQubits, rng);
    gpu.init_state(kStateQubits, start);
    Kelvara3::QStateCPU<double> cpu;
    cpu.init_state(kStateQubits, start);
    cpu.init_state();
    // Covers an empty list, a list out of order and the whole register; both backends must also
    // agree on the length of the result.
    for (const Qubits& qubits : {Qubits{}, Qubits{5}, Qubits{5, 1, 3}, Qubits{0, 1, 2, 3, 4, 5}}) {
        std::vector<double> gp, cp;
        gpu.pmeasure(qubits, gp);
        cpu.pmeasure(qubits, cp);
        ASSERT_EQ(gp.size(), cp.size());
        for (std::size_t i = 0; i < gp.size(); ++i) EXPECT_NEAR(gp[i], cp[i], 1e-12) << i;
    }
}

TEST_P(QStateGPUTest, KrausNormsMatchTheCpuBackendAndKeepTheState) {
    std::mt19937_64 rng(11);
    const Amps start = dense::random_state(kStateQubits, rng);
    QStateGPU gpu;
    gpu.init_state(kStateQubits, start);
    Kelvara3::QStateCPU<double> cpu;
    cpu.init_state(kStateQubits, start);
    cpu.init_state();
    std::normal_distribution<double> g;
    for (const Qubits& qubits : {Qubits{4}, Qubits{0, 5}, Qubits{5, 0}, Qubits{2, 3}}) {
        const std::size_t side = std::size_t{1} << qubits.size();
        Amps k(side * side);
        // The entries are arbitrary, so the operator is in general not unitary and the norm
        // differs from 1; a backend that left the operator out would be noticed.
        for (auto& e : k) e = {g(rng), g(rng)};
        Amps kc = k;
        // Independent: the norm of the dense product over the ascending qubits.
        const double expected = dense::norm_squared(dense::apply_ascending(start, k, qubits));
        EXPECT_NEAR(gpu.get_expectation_value(qubits, k), expected, 1e-12);
        EXPECT_NEAR(cpu.get_expectation_value(qubits, kc), expected, 1e-12);
    }
    // All four lists were evaluated on one load, so a changed state would also have spoiled the
    // later norms.
    EXPECT_EQ(gpu.get_state_vector(), start);
}

TEST_P(QStateGPUTest, ErrorsKeepTheirTexts) {
    QStateGPU gpu;
    Amps x{0.0, 1.0, 1.0, 0.0};
    // Nothing loaded: a gate does nothing.
    gpu.apply_single_gate(0, x, false, GateType::X);

    gpu.init_state(kStateQubits, {});
    const Amps before = gpu.get_state_vector();
    // Qubit and matrix are valid for a single gate, so only the kind can be the cause of the
    // refusal.
    for (const GateType type : {GateType::TOFFOLI, GateType::MEASURE, GateType::GATE_NOP}) {
        expect_runtime_error([&] { gpu.apply_single_gate(0, x, false, type); }, "gate type");
    }
    expect_runtime_error([&] { gpu.apply_measure(kStateQubits); }, "qubit measure error.");
    expect_runtime_error([&] { gpu.apply_single_gate(kStateQubits, x, false, GateType::X); },
                         "Error: qubit 6 is outside the state of 6 qubits.");
    // x has 4 entries where two targets need 16, yet the error names the repeated qubit, so the
    // qubits are checked before the size of the matrix.
    expect_runtime_error([&] { gpu.apply_double_gate(1, 1, x, false, GateType::CNOT); },
                         "Error: qubit 1 is listed twice.");
    Amps short_matrix{1.0, 0.0};
    expect_runtime_error([&] { gpu.apply_single_gate(0, short_matrix, false, GateType::RX); },
                         "Error: gate matrix has 2 entries, 4 needed.");
    // 64 entries are the right size for three qubits, so the call is refused for the number of
    // qubits and not for its matrix.
    Amps k(64, 0.0);
    expect_reported([&] { gpu.get_expectation_value({0, 1, 2}, k); },
                    "QStateGPU 169 get_expectation_value get_expectation_value error", "get_expectation_value error");
    // The refused calls must leave the state exactly as it was, not partly changed.
    EXPECT_EQ(gpu.get_state_vector(), before);

    // I and BARRIER launch nothing.
    Amps id{1.0, 0.0, 0.0, 1.0};
    gpu.apply_single_gate(2, id, false, GateType::I);
    gpu.apply_single_gate(2, id, false, GateType::BARRIER);
    EXPECT_EQ(gpu.get_state_vector(), before);
}

class QStateGPULoading : public EmulatedGpuTest {};

TEST_F(QStateGPULoading, ThreeAmplitudesLoadAOneQubitStateFromTheFirstTwo) {
    QStateGPU gpu;
    // The amplitudes decide the size and not the 5 passed with them: 2 is the largest power of two
    // within 3, which makes one qubit, and 0.5 is dropped.
    gpu.init_state(5, {0.6, 0.8, 0.5});
    EXPECT_EQ(gpu.get_state_vector(), (Amps{0.6, 0.8}));
}

TEST_F(QStateGPULoading, TooLittleMemoryIsRefusedWithoutTakingADevice) {
    emulate({10, 20});
    QStateGPU gpu;
    // The state needs 64 amplitudes and the devices offer 30 together. After the refusal none of
    // them may stay held.
    expect_runtime_error([&] { gpu.init_state(kStateQubits, {}); }, "memory out of range");
    EXPECT_TRUE(registry().held().empty());
    // Below the reserve a device offers nothing at all.
    QCuda::set_emulated_devices({kDeviceReserve});
    QStateGPU small;
    expect_runtime_error([&] { small.init_state(1, {}); }, "memory out of range");
    // What fits is packed greedily in device order.
    emulate({10, 20});
    QStateGPU fits;
    // The 16 amplitudes fill device 0 with 10 and leave 6 for device 1, which could take 20.
    fits.init_state(4, {});
    const auto slices = fits.device().slices();
    ASSERT_EQ(slices.size(), 2u);
    EXPECT_EQ(slices[0].amplitude_count, 10u);
    EXPECT_EQ(slices[1].amplitude_count, 6u);
}

TEST_F(QStateGPULoading, ALargeGeneralGateGetsAMatrixBufferOfItsSize) {
    // 7 targets: a 128 x 128 matrix, beyond the 1024 entries of the first buffer.
    std::mt19937_64 rng(13);
    const Amps start = dense::random_state(8, rng);
    Amps m(128 * 128);
    std::normal_distribution<double> g;
    for (auto& e : m) e = {g(rng), g(rng)};
    // Qubit 1 is the only one left out, so the 256 amplitudes form two groups of 128. The matrix
    // follows ascending qubits, so listing 7 first changes nothing.
    Qubits targets{7, 0, 2, 3, 4, 5, 6};
    QStateGPU gpu;
    gpu.init_state(8, start);
    Amps copy = m;
    gpu.apply_gate(targets, copy, false);
    // The bound is wider than elsewhere in these tests because each amplitude sums 128 products
    // with entries that are not normalised, which adds up more rounding.
    expect_amps_near(gpu.get_state_vector(), dense::apply_ascending(start, m, targets), 1e-11);
    // Daggered, under a control.
    gpu.init_state(8, start);
    copy = m;
    Qubits t2{0, 2, 3, 4, 5, 6, 7};
    // Qubit 1 is now the control, so only the group where it is 1 is transformed and the other
    // half must stay as loaded.
    gpu.apply_control_gate(t2, {1}, copy, true);
    expect_amps_near(gpu.get_state_vector(), dense::apply_ascending(start, dense::dagger(m), t2, {1}), 1e-11);
}

}  // namespace
