// A thread's first call of each kind while another thread forks. The first
// call makes whatever the process builds once (a random engine, the default
// team's state, the device bookkeeping, gate tables, the reader's tables); a
// fork that catches one half-built leaves the child's own first such call
// waiting for ever. So each row starts fresh processes that have made no such
// call yet: in each, one thread makes its first call while the other holds it
// still at a few random moments and forks a child each time, which then makes
// the same call under a deadline.
//
// The test's own process makes none of these calls, so that every process
// forked from it is as fresh as a new one; it is an executable of its own.
#include <gtest/gtest.h>

#include <pthread.h>
#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <complex>
#include <cstdio>
#include <functional>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <Eigen/Dense>

#include "Core/Hamiltonian/PauliOperator.h"
#include "Core/Noise/NoiseChannels.h"
#include "Core/Noise/NoiseModel.h"
#include "Core/QuantumCircuit/QCircuit.h"
#include "Core/QuantumCircuit/QProg.h"
#include "Core/QuantumMachine/CPUQVM/CPUQVM.h"
#include "Core/Utilities/Random.h"
#include "QuantumInformation/DensityMatrix.h"
#include "QuantumInformation/Kraus.h"
#include "QuantumInformation/PTM.h"
#include "QuantumInformation/Unitary.h"
#include "Visualization/CircuitPrinting.h"
#include "Visualization/DrawPicture.h"
#include "support/ChildProcess.h"
#ifdef KELVARA3_TEST_GPU_EMULATION
#include "Core/QuantumMachine/GPUQVM/DeviceQPU.h"
#include "EmulatedDevices.h"
#endif

namespace {

using namespace Kelvara3;

// Fresh processes per row, and children forked beside each one's first call.
constexpr int kProcessesPerRow = 30;
constexpr int kForksPerProcess = 4;
// Far beyond a child's milliseconds of work, even under a sanitizer; a
// stranded child never ends. A row stops at its first stranded child.
constexpr std::chrono::seconds kDeadline{10};

QProg layered(std::size_t qubits) {
    QProg prog;
    for (std::size_t q = 0; q < qubits; ++q) prog << QGate(GateType::RY, {q}, {0.3 + 0.1 * static_cast<double>(q)});
    for (std::size_t q = 0; q + 1 < qubits; ++q) prog << QGate(GateType::CNOT, {q, q + 1}, {});
    return prog;
}

// A file of this process's own, removed once written.
void draw_to_file() {
    QProg prog;
    prog << QGate(GateType::H, {0}, {}) << QGate(GateType::CNOT, {0, 1}, {});
    std::ostringstream text;
    text << prog;
    DrawPicture picture(prog, {{"all", 1}}, 120);
    picture.init({0, 1}, {});
    picture.draw_by_layer();
    const std::string path = "/tmp/kelvara_first_draw_" + std::to_string(::getpid()) + ".txt";
    picture.present(path);
    std::remove(path.c_str());
}

void quantum_information() {
    using namespace QuantumInformation;
    const double p = std::sqrt(0.5);
    Eigen::MatrixXcd x = Eigen::MatrixXcd::Zero(2, 2), i = Eigen::MatrixXcd::Identity(2, 2);
    x(0, 1) = x(1, 0) = 1.0;
    const Kraus flip(std::vector<Eigen::MatrixXcd>{p * x, p * i});
    const PTM ptm(flip);
    ptm.evolve(DensityMatrix(1));
    QCircuit circuit;
    for (std::size_t q = 0; q < 5; ++q) circuit << QGate(GateType::H, {q}, {});
    circuit << QGate(GateType::CNOT, {0, 4}, {});
    // Products large enough for Eigen's blocked kernels.
    DensityMatrix(5).evolve(circuit);
    Unitary unitary(circuit);
}

struct Kind {
    const char* name;
    std::function<void()> call;
    // What each fresh process does before the race, if anything.
    std::function<void()> prepare = [] {};
};

std::vector<Kind> kinds() {
    std::vector<Kind> k = {
        {"a random draw", [] { (void)random_generator19937(0.0, 1.0); }},
        {"a default-team run",
         [] {
             CPUQVM<double> vm;
             vm.run(layered(15), 1, NoiseModel());
         }},
        {"a noisy, measured run",
         [] {
             QProg prog = layered(3);
             prog << QMeasure(Qubit(0), CBit(0));
             NoiseModel model;
             model.add_all_qubit_quantum_error(depolarizing_error(0.2), {GateType::RY});
             CPUQVM<double> vm;
             vm.run(prog, 5, model);
         }},
        {"gate matrices",
         [] {
             for (const GateType t : {GateType::H, GateType::TOFFOLI, GateType::RXX, GateType::CNOT}) {
                 const std::size_t n = t == GateType::TOFFOLI ? 3 : (t == GateType::H ? 1 : 2);
                 std::vector<std::size_t> qubits(n);
                 for (std::size_t q = 0; q < n; ++q) qubits[q] = q;
                 std::vector<double> params(t == GateType::RXX ? 1 : 0, 0.4);
                 (void)QGate(t, qubits, params).matrix(false);
             }
         }},
        {"reading a program",
         [] { QProg prog("QINIT 3\nCREG 3\nH q[0]\nCNOT q[0],q[1]\nRX q[2],(0.5)\nMEASURE q[0],c[0]\n", false); }},
        {"a Pauli operator",
         [] {
             CPUQVM<double> vm;
             (void)vm.expval_pauli_operator(layered(3), PauliOperator({"Z0 Z1", "X2"}, {0.5, 1.0}), 1, NoiseModel());
         }},
        {"a picture written to a file", draw_to_file},
        {"quantum information", quantum_information},
    };
#ifdef KELVARA3_TEST_GPU_EMULATION
    const auto emulate = [] { QCuda::set_emulated_devices(std::vector<std::size_t>(8, offering(4))); };
    const auto device_state = [] {
        DeviceQPU qpu;
        qpu.init_state(2, {});
    };
    k.push_back({"choosing emulated GPU devices", [=] {
                     emulate();
                     device_state();
                 }});
    k.push_back({"a GPU state on devices chosen before", device_state, emulate});
#endif
    return k;
}

std::string outcome_text(const ChildProcess::Outcome& out) {
    if (out.timed_out) return "hung";
    if (out.signal != 0) return "died of signal " + std::to_string(out.signal);
    return out.report.empty() ? "failed" : out.report;
}

// The racing thread's stop: a fork copies a process at one moment of its
// hundreds of microseconds, and a first call of a few microseconds would
// mostly be over by then or not yet begun. So the thread is held still by a
// signal wherever it happens to be, and the fork copies it there. The hold
// ends after a while in any case: held inside a lock that the fork takes
// first (malloc's, a lock held across fork), the thread must go on so that
// the fork can.
constexpr int kHoldSignal = SIGUSR1;
constexpr long kLongestHoldNs = 5'000'000;
std::atomic<bool> g_hold{false};
std::atomic<bool> g_held{false};

long long monotonic_ns() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<long long>(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
}

// Signal context: atomics and the clock only.
void hold_still(int) {
    g_held.store(true);
    const long long until = monotonic_ns() + kLongestHoldNs;
    while (g_hold.load() && monotonic_ns() < until) {
    }
    g_held.store(false);
}

void spin_until(long long ns) {
    while (monotonic_ns() < ns) {
    }
}

// One fresh process: its first call on one thread, held still at moments
// spread over the call's first milliseconds (more of them early, where the
// building mostly is), each time forking a child that makes the same call.
// Empty when every child made its own first call.
std::string race(const Kind& kind) {
    kind.prepare();
    struct sigaction action {};
    action.sa_handler = &hold_still;
    action.sa_flags = SA_RESTART;
    sigaction(kHoldSignal, &action, nullptr);

    std::mt19937_64 draws(std::random_device{}());
    std::vector<long long> moments;
    for (int k = 0; k < kForksPerProcess; ++k) {
        // 0.5 us to 2 ms after the start, evenly on a log scale.
        moments.push_back(static_cast<long long>(500.0 * std::pow(4000.0, std::generate_canonical<double, 53>(draws))));
    }
    std::sort(moments.begin(), moments.end());

    std::atomic<int> phase{0};
    std::thread first([&] {
        phase.store(1);
        while (phase.load() < 2) {
        }
        kind.call();
        // Alive until the last hold, which may come after the call, and
        // leaving the processor to the forks meanwhile.
        while (phase.load() != 3) std::this_thread::sleep_for(std::chrono::microseconds(20));
    });
    while (phase.load() != 1) {
    }
    const long long start = monotonic_ns();
    phase.store(2);
    std::vector<std::unique_ptr<ChildProcess>> children;
    for (const long long moment : moments) {
        spin_until(start + moment);
        g_hold.store(true);
        pthread_kill(first.native_handle(), kHoldSignal);
        const long long until = monotonic_ns() + kLongestHoldNs;
        while (!g_held.load() && monotonic_ns() < until) {
        }
        children.push_back(std::make_unique<ChildProcess>([&](const ChildProcess::Side&) {
            kind.call();
            return std::string();
        }));
        g_hold.store(false);
        while (g_held.load()) {
        }
    }
    phase.store(3);
    first.join();
    const auto until = std::chrono::steady_clock::now() + kDeadline;
    std::string report;
    for (std::size_t k = 0; k < children.size(); ++k) {
        const auto left = std::max(std::chrono::milliseconds(1), std::chrono::duration_cast<std::chrono::milliseconds>(
                                                                     until - std::chrono::steady_clock::now()));
        const ChildProcess::Outcome out = children[k]->wait(left);
        if (out.timed_out || !out.exited || out.exit_code != 0) {
            report += "child " + std::to_string(k + 1) + " (forked " + std::to_string(moments[k] / 1000) +
                      " us into the call) " + outcome_text(out) + "; ";
        }
    }
    return report;
}

TEST(ForkFirstCalls, ChildrenMakeTheirOwnFirstCallWhateverTheOtherThreadWasBuilding) {
#if defined(__SANITIZE_ADDRESS__)
    // As in the fork table beside busy threads: this runtime's allocator takes
    // no lock across fork, so a child forked while the first call allocates
    // waits in it for ever, whatever the library does.
    GTEST_SKIP() << "AddressSanitizer's allocator strands children forked beside an allocating thread";
#endif
#ifdef KELVARA3_TEST_GPU_EMULATION
    // Every process of the test on a registry of its own.
    TestRegistryKey key;
    DeviceRegistryKeyOverride override(QCuda::kEmulatedRegistryKey, key.value());
#endif
    for (const Kind& kind : kinds()) {
        for (int p = 0; p < kProcessesPerRow; ++p) {
            ChildProcess process([&](const ChildProcess::Side&) { return race(kind); });
            const ChildProcess::Outcome out = process.wait(kDeadline + std::chrono::seconds(20));
            if (out.timed_out || !out.exited || out.exit_code != 0) {
                ADD_FAILURE() << kind.name << ", process " << p + 1 << ": " << outcome_text(out);
                break;
            }
        }
    }
}

}  // namespace
