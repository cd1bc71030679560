// The GPU functors against the CPU backend: every gate kind of the functor
// table, plain, daggered and controlled, on random 6-qubit states, run on
// emulated devices; the launch arithmetic; and states split unevenly over
// several devices, which must give the one-device amplitudes after every gate.
#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <string>
#include <vector>

#include "Core/QuantumCircuit/QuantumGate/QGate.h"
#include "Core/QuantumMachine/CPUQVM/QStateCPU.h"
#include "Core/QuantumMachine/GPUQVM/QStateGPU.h"
#include "support/DenseSimulator.h"
#include "EmulatedDevices.h"
#include "GateKernels.h"
#include "support/RandomGates.h"

namespace {

using Kelvara3::GateType;
using Kelvara3::QStateCPU;
using Qubits = std::vector<std::size_t>;

// Six qubits make 64 amplitudes. The largest entries of kKinds have 6 targets, so a smaller value
// would leave make_gate without enough qubits for them, and the device splits further down are
// written to add up to exactly 64.
constexpr std::size_t kQubits = 6;

// Goes through the matrix by index because Eigen stores a MatrixXcd by columns unless told
// otherwise, so copying its buffer would hand over the transpose. Entry (r, c) lands at r * cols +
// c: in a 2 x 2 matrix, (1, 0) becomes entry 2.
Amps row_major(const Eigen::MatrixXcd& m) {
    Amps out(static_cast<std::size_t>(m.size()));
    for (Eigen::Index r = 0; r < m.rows(); ++r)
        for (Eigen::Index c = 0; c < m.cols(); ++c) out[static_cast<std::size_t>(r * m.cols() + c)] = m(r, c);
    return out;
}

// A gate of one kind as both backends receive it from the executor.
struct BackendGate {
    GateType type;
    Qubits targets;
    Qubits controls;
    Amps matrix;
    bool dagger;
    bool general;  // through apply_gate / apply_control_gate

    // Works on copies of the matrix and the targets, so one BackendGate can be applied to the CPU
    // and the GPU backend, or replayed on many states, with the same input each time. The dagger
    // goes along as a flag; the matrix is handed over undaggered.
    template <class Backend>
    void apply(Backend& b) const {
        Amps m = matrix;
        Qubits t = targets;
        // Tested before the number of targets, because kKinds also holds general ORACLE gates on
        // one and two targets. Choosing by size first would send those to the single and double
        // kernels and leave the general path untested for them.
        if (general) {
            if (controls.empty()) {
                b.apply_gate(t, m, dagger);
            } else {
                b.apply_control_gate(t, controls, m, dagger);
            }
        } else if (targets.size() == 1) {
            if (controls.empty()) {
                b.apply_single_gate(t[0], m, dagger, type);
            } else {
                b.apply_single_gate_with_control(t[0], controls, m, dagger, type);
            }
        } else if (controls.empty()) {
            // What remains is taken to have exactly two targets. A table entry with more of them
            // must set `general`, since only t[0] and t[1] are passed on here.
            b.apply_double_gate(t[0], t[1], m, dagger, type);
        } else {
            b.apply_double_gate_with_control(t[0], t[1], controls, m, dagger, type);
        }
    }
};

// One row of the table below: `targets` and `params` size the gate that make_gate draws, and
// `general` selects the path in BackendGate::apply.
struct KindCase {
    GateType type;
    std::size_t targets;
    std::size_t params;
    bool general;
};

// Every kind with a functor; "ORACLE" through the two-target kernel (its
// targets given descending) and through the general path up to 6 targets,
// where a group no longer fits the kernel's registers.
const KindCase kKinds[] = {
    {GateType::P0, 1, 0, false},      {GateType::P1, 1, 0, false},    {GateType::I, 1, 0, false},
    {GateType::X, 1, 0, false},       {GateType::Y, 1, 0, false},     {GateType::Z, 1, 0, false},
    {GateType::X1, 1, 0, false},      {GateType::Y1, 1, 0, false},    {GateType::Z1, 1, 0, false},
    {GateType::H, 1, 0, false},       {GateType::T, 1, 0, false},     {GateType::S, 1, 0, false},
    {GateType::P, 1, 1, false},       {GateType::RX, 1, 1, false},    {GateType::RY, 1, 1, false},
    {GateType::RZ, 1, 1, false},      {GateType::RPHI, 1, 2, false},  {GateType::U1, 1, 1, false},
    {GateType::U2, 1, 2, false},      {GateType::U3, 1, 3, false},    {GateType::U4, 1, 4, false},
    {GateType::BARRIER, 1, 0, false}, {GateType::P00, 2, 0, false},   {GateType::P11, 2, 0, false},
    {GateType::CU, 2, 4, false},      {GateType::CNOT, 2, 0, false},  {GateType::CZ, 2, 0, false},
    {GateType::CP, 2, 1, false},      {GateType::MS, 2, 0, false},    {GateType::RYY, 2, 1, false},
    {GateType::RXX, 2, 1, false},     {GateType::RZZ, 2, 1, false},   {GateType::RZX, 2, 1, false},
    {GateType::ISWAP, 2, 0, false},   {GateType::SQISWAP, 2, 0, false}, {GateType::SWAP, 2, 0, false},
    {GateType::ORACLE, 2, 0, false},  {GateType::ORACLE, 1, 0, true}, {GateType::ORACLE, 2, 0, true},
    {GateType::ORACLE, 3, 0, true},   {GateType::ORACLE, 5, 0, true}, {GateType::ORACLE, 6, 0, true},
};

// Draws a gate on random distinct qubits. Targets come from the front of one shuffled list and
// controls from the places right after them, so the two can never overlap. With order 4 1 5 0 3 2,
// two targets and two controls, the targets are {4, 1} and the controls, once sorted, {0, 5}. The
// caller must keep targets + controls at or below kQubits, or the iterators run past the list.
BackendGate make_gate(const KindCase& kind, bool dagger, std::size_t controls, std::mt19937_64& rng) {
    Qubits order(kQubits);
    for (std::size_t q = 0; q < kQubits; ++q) order[q] = q;
    std::shuffle(order.begin(), order.end(), rng);
    BackendGate g;
    g.type = kind.type;
    g.targets.assign(order.begin(), order.begin() + static_cast<long>(kind.targets));
    g.controls.assign(order.begin() + static_cast<long>(kind.targets),
                      order.begin() + static_cast<long>(kind.targets + controls));
    std::sort(g.controls.begin(), g.controls.end());
    g.dagger = dagger;
    g.general = kind.general;
    const std::size_t side = std::size_t{1} << kind.targets;
    // These two kinds take a random unitary instead of a matrix from QGate. With two targets, side
    // is 4 and the matrix has 16 entries.
    if (kind.type == GateType::ORACLE || kind.type == GateType::MS) {
        g.matrix = row_major(random_gates::unitary(side, rng));
        // The two-target kernel reads the targets in either order as ascending.
        if (!kind.general) std::sort(g.targets.rbegin(), g.targets.rend());
    } else if (kind.type == GateType::BARRIER) {
        g.matrix = {1.0, 0.0, 0.0, 1.0};
    } else {
        // One random angle for each parameter the table lists; kinds with none pass an empty
        // vector to QGate.
        std::uniform_real_distribution<double> angle(-3.14159, 3.14159);
        std::vector<double> params(kind.params);
        for (auto& p : params) p = angle(rng);
        // The dagger is not worked into this matrix. It travels in g.dagger and the backend
        // applies it, so a daggered matrix here would be daggered twice.
        g.matrix = row_major(Kelvara3::QGate(kind.type, g.targets, params).matrix(false));
    }
    return g;
}

// Labels a failing case, for example with the kind's name followed by " targets 2 controls 1
// dagger". The qubits themselves are not printed, but the fixed seeds of the generators draw them
// again on the next run.
std::string describe(const BackendGate& g) {
    return Kelvara3::gate_type_name(g.type) + " targets " + std::to_string(g.targets.size()) + " controls " +
           std::to_string(g.controls.size()) + (g.dagger ? " dagger" : "") + (g.general ? " general" : "");
}

class GPUGateFunctors : public EmulatedGpuTest {};

TEST_F(GPUGateFunctors, EveryKindMatchesTheCpuBackendPlainDaggeredAndControlled) {
    std::mt19937_64 rng(20);
    // One GPU backend serves all cases, so each load must fully replace what the previous gate
    // left behind. The CPU backend is built anew for each case.
    QStateGPU gpu;
    for (const KindCase& kind : kKinds) {
        for (const bool dagger : {false, true}) {
            for (const std::size_t controls : {std::size_t{0}, std::size_t{1}, std::size_t{2}}) {
                // A 6-target gate therefore runs only without controls and a 5-target gate with at
                // most one. Without this check make_gate would read past its list of qubits.
                if (kind.targets + controls > kQubits) continue;
                const BackendGate g = make_gate(kind, dagger, controls, rng);
                const Amps start = dense::random_state(kQubits, rng);
                QStateCPU<double> cpu;
                cpu.init_state(kQubits, start);
                cpu.init_state();
                gpu.init_state(kQubits, start);
                g.apply(cpu);
                g.apply(gpu);
                SCOPED_TRACE(describe(g));
                expect_amps_near(gpu.get_state_vector(), cpu.get_state_vector(), 1e-12);
            }
        }
    }
}

TEST_F(GPUGateFunctors, NamedKernelsGiveTheTextbookAmplitudes) {
    // Independent of the CPU backend: the dense product of the gate's matrix.
    std::mt19937_64 rng(7);
    const Amps start = dense::random_state(3, rng);
    QStateGPU gpu;
    // `matrix` is the operator expected in the end, with any dagger already worked in: S daggered
    // has -i where S has i. It goes only to the dense product. The backend gets QGate's own matrix
    // and the dagger flag, so a mistake common to both backends would still show.
    struct Case {
        GateType type;
        Qubits targets;
        bool dagger;
        Amps matrix;  // row-major, the first listed target as bit 0
    };
    const std::complex<double> i(0.0, 1.0);
    const double s = std::sqrt(0.5);
    // In the CNOT row qubit 2 is bit 0 and qubit 0 is bit 1 of the matrix index. Row 1 has its one
    // in column 3 and row 3 in column 1, so the states with qubit 2 set trade places, while index
    // 2, with only qubit 0 set, stays.
    const Case cases[] = {
        {GateType::S, {1}, true, {1.0, 0.0, 0.0, -i}},
        {GateType::T, {2}, true, {1.0, 0.0, 0.0, std::conj(std::exp(i * 0.7853981633974483))}},
        {GateType::H, {0}, false, {s, s, s, -s}},
        // CNOT: the first target (qubit 2) controls an X on qubit 0.
        {GateType::CNOT, {2, 0}, false, {1, 0, 0, 0, 0, 0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 0}},
        // ISWAP daggered: the exchanged amplitudes take -i.
        {GateType::ISWAP, {0, 1}, true, {1, 0, 0, 0, 0, 0, -i, 0, 0, -i, 0, 0, 0, 0, 0, 1}},
    };
    for (const Case& c : cases) {
        gpu.init_state(3, start);
        Amps m = row_major(Kelvara3::QGate(c.type, c.targets, {}).matrix(false));
        if (c.targets.size() == 1) {
            gpu.apply_single_gate(c.targets[0], m, c.dagger, c.type);
        } else {
            gpu.apply_double_gate(c.targets[0], c.targets[1], m, c.dagger, c.type);
        }
        SCOPED_TRACE(Kelvara3::gate_type_name(c.type));
        expect_amps_near(gpu.get_state_vector(), dense::apply(start, c.matrix, c.targets), 1e-12);
    }
}

TEST_F(GPUGateFunctors, ControlsLeaveGroupsWithAControlAtZeroUnchanged) {
    // X on qubit 3 under controls 0 and 1 flips only where both are 1.
    QStateGPU gpu;
    // Goes through all 16 basis states of four qubits, so every combination of the two controls
    // meets both values of the target.
    for (std::size_t basis = 0; basis < 16; ++basis) {
        Amps start(16, 0.0);
        start[basis] = 1.0;
        gpu.init_state(4, start);
        Amps x{0.0, 1.0, 1.0, 0.0};
        gpu.apply_single_gate_with_control(3, {0, 1}, x, false, GateType::X);
        // Mask 3 picks qubits 0 and 1, and 8 is the bit of qubit 3. Basis 3 goes to 11 and 11 back
        // to 3, while basis 1, with one control at zero, stays at 1. X only moves amplitudes, so
        // the comparison with 1.0 can be exact.
        const std::size_t expected = (basis & 3) == 3 ? basis ^ 8 : basis;
        EXPECT_EQ(std::abs(gpu.get_state_vector()[expected]), 1.0) << basis;
    }
}

TEST(GPULaunchShape, ThreadsAndBlocksFollowTheGroupCount) {
    struct Case {
        std::uint64_t groups, threads, blocks;
    };
    // The rows up to 1024 groups fit one thread per 32 groups, rounded up: 100 groups give 4
    // threads. Above that they have 1024 threads. Blocks are the groups divided by the threads,
    // rounded up, so 33 groups on 2 threads take 17 blocks. No groups give an empty launch.
    const Case cases[] = {
        {0, 0, 0},     {1, 1, 1},       {31, 1, 31},       {33, 2, 17},
        {100, 4, 25},  {1024, 32, 32},  {1025, 1024, 2},   {2048, 1024, 2},
        {std::uint64_t{1} << 30, 1024, std::uint64_t{1} << 20},
    };
    for (const Case& c : cases) {
        const QCuda::LaunchShape s = QCuda::launch_shape(c.groups);
        EXPECT_EQ(s.threads, c.threads) << c.groups;
        EXPECT_EQ(s.blocks, c.blocks) << c.groups;
        // The product may exceed the count, as 2 * 17 = 34 does for 33 groups, but a smaller one
        // would leave groups without a thread.
        EXPECT_GE(s.threads * s.blocks, c.groups);
    }
}

// ---- several devices ---------------------------------------------------------------

using Step = std::function<void(QStateGPU&)>;

// A random program of backend calls over every kind, general gates up to 6 targets included.
std::vector<Step> random_steps(std::size_t count, std::mt19937_64& rng) {
    std::vector<Step> steps;
    std::uniform_int_distribution<std::size_t> pick(0, std::size(kKinds) - 1);
    for (std::size_t i = 0; i < count; ++i) {
        const KindCase& kind = kKinds[pick(rng)];
        // Cannot wrap below zero, since no kind has more than kQubits targets. A 6-target gate
        // leaves no spare qubit and so draws zero controls.
        const std::size_t spare = kQubits - kind.targets;
        const std::size_t controls = std::uniform_int_distribution<std::size_t>(0, std::min<std::size_t>(2, spare))(rng);
        const BackendGate g = make_gate(kind, std::bernoulli_distribution(0.5)(rng), controls, rng);
        // The gate is captured by value because g ends with this iteration, while the steps are
        // replayed later on many backends.
        steps.push_back([g](QStateGPU& b) { g.apply(b); });
    }
    return steps;
}

class GPUDeviceSplits : public EmulatedGpuTest {};

TEST_F(GPUDeviceSplits, UnevenSplitsEqualTheOneDeviceStateAfterEveryGate) {
    std::mt19937_64 rng(42);
    const std::vector<Step> steps = random_steps(60, rng);
    const Amps start = dense::random_state(kQubits, rng);

    // Holds the state after each step and not just the last one, so a split that goes wrong is
    // caught at the gate that caused it.
    std::vector<Amps> reference;
    {
        QStateGPU one;
        one.init_state(kQubits, start);
        // The reference is only worth comparing with if it really ran on a single device, which
        // the 4096 amplitudes offered by SetUp allow.
        ASSERT_EQ(one.device().slices().size(), 1u);
        for (const Step& step : steps) {
            step(one);
            reference.push_back(one.get_state_vector());
        }
    }

    // Each split adds up to 64, so the state needs all of the devices and fills each one. The cuts
    // fall inside gate groups: with {1, 63}, amplitudes 0 and 1, a pair of any gate on qubit 0,
    // lie on different devices.
    std::vector<std::vector<std::size_t>> splits = {{3, 3, 58}, {1, 63}, {32, 32}, {63, 1}, {5, 7, 11, 13, 28}};
    for (int r = 0; r < 6; ++r) {
        // A random composition of the 64 amplitudes into 2 to 6 slices.
        std::vector<std::size_t> cuts = {0, 64};
        const int parts = std::uniform_int_distribution<int>(2, 6)(rng);
        // Repeated cuts are drawn again and 0 and 64 are never drawn, so no slice is empty. Three
        // parts need four cuts: 0, 64, 20 and 9 sort to 0, 9, 20, 64 and give slices of 9, 11 and
        // 44.
        while (static_cast<int>(cuts.size()) < parts + 1) {
            const std::size_t c = std::uniform_int_distribution<std::size_t>(1, 63)(rng);
            if (std::find(cuts.begin(), cuts.end(), c) == cuts.end()) cuts.push_back(c);
        }
        std::sort(cuts.begin(), cuts.end());
        std::vector<std::size_t> split;
        for (std::size_t j = 1; j < cuts.size(); ++j) split.push_back(cuts[j] - cuts[j - 1]);
        splits.push_back(split);
    }

    for (const auto& split : splits) {
        emulate(split);
        QStateGPU many;
        many.init_state(kQubits, start);
        const auto slices = many.device().slices();
        ASSERT_EQ(slices.size(), split.size());
        // Running sum of the slices before this one: {3, 3, 58} must start at 0, 3 and 6, without
        // gaps or overlap.
        std::uint64_t first = 0;
        for (std::size_t d = 0; d < split.size(); ++d) {
            EXPECT_EQ(slices[d].device_id, static_cast<int>(d));
            EXPECT_EQ(slices[d].first_index, first);
            EXPECT_EQ(slices[d].amplitude_count, split[d]);
            first += split[d];
        }
        for (std::size_t i = 0; i < steps.size(); ++i) {
            steps[i](many);
            SCOPED_TRACE("split of " + std::to_string(split.size()) + " devices, step " + std::to_string(i));
            expect_amps_near(many.get_state_vector(), reference[i], 1e-12);
            // Each step builds on the state before it, so after the first mismatch the rest would
            // only repeat the same error.
            if (HasFailure()) return;
        }
    }
}

TEST_F(GPUDeviceSplits, AStateThatFitsOnTheFirstDeviceLeavesTheOthersFree) {
    emulate({64, 64});
    QStateGPU gpu;
    gpu.init_state(kQubits, {});
    ASSERT_EQ(gpu.device().slices().size(), 1u);
    // The whole state fits on device 0, so device 1 must not be held even though it offers as
    // much.
    EXPECT_EQ(registry().held(), std::vector<int>{0});

    // Two devices offering half each take the halves.
    emulate({32, 32});
    QStateGPU halves;
    halves.init_state(kQubits, {});
    const auto slices = halves.device().slices();
    ASSERT_EQ(slices.size(), 2u);
    EXPECT_EQ(slices[1].first_index, 32u);
}

TEST_F(GPUDeviceSplits, DevicesGoBackToTheRegistryWithTheirLastUser) {
    {
        QStateGPU a;
        a.init_state(kQubits, {});
        {
            // A second backend of the process shares the device it holds.
            QStateGPU b;
            b.init_state(2, {});
            EXPECT_EQ(b.device().slices().front().device_id, 0);
        }
        // The inner backend has released device 0, but the outer one still uses it, so it must
        // stay held until that one is gone too.
        EXPECT_EQ(registry().held(), std::vector<int>{0});
    }
    EXPECT_TRUE(registry().held().empty());

    emulate({16, 16, 64});
    // 64 amplitudes take 16, 16 and 32, so all three devices are held. The 8 amplitudes of the
    // later 3-qubit load fit on device 0 alone, and the other two must go back although the
    // backend lives on.
    QStateGPU c;
    c.init_state(kQubits, {});
    EXPECT_EQ(registry().held(), (std::vector<int>{0, 1, 2}));
    // Reloading with fewer qubits gives back what the smaller state does not need.
    c.init_state(3, {});
    EXPECT_EQ(registry().held(), std::vector<int>{0});
}

}  // namespace
