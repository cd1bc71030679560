// Forks from a process whose other thread is inside the library at the moment
// of each fork: whatever that thread held (the default team's load look, the
// circuit-name lock, the reader's tables, a team of its own, the picture
// files, the Pauli-transform orders, the emulated devices' choice and memory,
// the list of device registries) must not strand the child. A row is what the
// other thread does, over and over; a column is what each child does, in
// order, telling the parent as each is done; the last column is the row's own
// work, which takes the locks the other thread held. Every child runs under a
// deadline: one that hangs is killed and named with the column it hung in.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <complex>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "Core/Noise/NoiseChannels.h"
#include "Core/Noise/NoiseModel.h"
#include "Core/QuantumCircuit/QCircuit.h"
#include "Core/QuantumCircuit/QProg.h"
#include "Core/QuantumMachine/CPUQVM/CPUQVM.h"
#include "QuantumInformation/DensityMatrix.h"
#include "QuantumInformation/Kraus.h"
#include "QuantumInformation/PTM.h"
#include "Visualization/DrawPicture.h"
#include "support/ChildProcess.h"
#ifdef KELVARA3_TEST_GPU_EMULATION
#include "Core/QuantumMachine/GPUQVM/DeviceQPU.h"
#include "EmulatedDevices.h"
#endif

namespace {

using namespace Kelvara3;

// Forks per row (each takes milliseconds: seconds for the table);
// KELVARA3_TEST_FORKS sets another count, thousands in scripts/fork-stress.
int forks_per_row() {
    if (const char* text = std::getenv("KELVARA3_TEST_FORKS")) return std::max(1, std::atoi(text));
    return 150;
}
// Far beyond a child's milliseconds of work; a stranded child never ends.
constexpr std::chrono::seconds kDeadline{60};
constexpr std::size_t kTeamQubits = 16;

QProg layered(std::size_t qubits, int count = 1) {
    QProg prog;
    for (int layer = 0; layer < count; ++layer) {
        for (std::size_t q = 0; q < qubits; ++q) {
            prog << QGate(GateType::RY, {q}, {0.3 + 0.1 * static_cast<double>(q + layer)});
        }
        for (std::size_t q = 0; q + 1 < qubits; ++q) prog << QGate(GateType::CNOT, {q, q + 1}, {});
    }
    return prog;
}

// The final state of a run on the default team (no thread count set).
std::vector<std::complex<double>> team_run(const QProg& prog) {
    CPUQVM<double> vm;
    vm.run(prog, 1, NoiseModel());
    return vm.result().final_state();
}

NoiseModel depolarizing() {
    NoiseModel model;
    model.add_all_qubit_quantum_error(depolarizing_error(0.2), {GateType::H, GateType::RY});
    return model;
}

const char* const kProgramText = "QINIT 3\nCREG 3\nH q[0]\nCNOT q[0],q[1]\nRX q[2],(0.5)\nMEASURE q[0],c[0]\n";

// A picture presented to a file of this process's own, removed again.
void draw_to_file(const QProg& prog) {
    DrawPicture picture(prog, {{"all", 1}}, 120);
    picture.init({0, 1, 2, 3, 4, 5}, {});
    picture.draw_by_layer();
    const std::string path = "/tmp/kelvara_busy_draw_" + std::to_string(::getpid()) + ".txt";
    picture.present(path);
    std::remove(path.c_str());
}

// The Pauli transfer matrix of a one- and a two-qubit channel, evolving a state.
void pauli_transfer() {
    using namespace QuantumInformation;
    for (Eigen::Index d : {2, 4}) {
        const Eigen::MatrixXcd u = Eigen::MatrixXcd::Identity(d, d).rowwise().reverse();
        const PTM ptm(Kraus(std::vector<Eigen::MatrixXcd>{u}));
        ptm.evolve(DensityMatrix(d == 2 ? 1 : 2));
    }
}

struct Row {
    const char* name;
    std::function<void()> busy;  // called in a loop on the other thread
    // A row whose other thread holds only locks that are held across fork
    // runs a third of the forks: whenever the fork comes, the child finds
    // those locks free, so more forks find nothing new.
    int forks_divisor = 1;
};

// The other thread's work, on its own copy of `shared`, the program the parent
// holds and the child changes in place.
std::vector<Row> rows(const QProg& shared) {
    return {
        {"default-team runs that look at the machine's load",
         [own = shared]() mutable {
             CPUQVM<double> vm;
             vm.run(layered(14), 1, NoiseModel());
             vm.run(own, 1, NoiseModel());
         }},
        {"building circuits and programs",
         [own = shared] {
             for (int i = 0; i < 50; ++i) {
                 QCircuit circuit;
                 circuit << QGate(GateType::H, {0}, {});
                 QProg prog(own);
                 prog << circuit;
             }
         }},
        {"a noisy run",
         [own = shared]() mutable {
             CPUQVM<double> vm;
             vm.run(own, 20, depolarizing());
         }},
        {"reading a program from text", [] { QProg prog(kProgramText, false); }},
        {"presenting pictures to a file", [own = shared] { draw_to_file(own); }, 3},
        {"Pauli transfer matrices", pauli_transfer, 3},
#ifdef KELVARA3_TEST_GPU_EMULATION
        {"states on emulated devices, chosen anew each time",
         [] {
             QCuda::set_emulated_devices(std::vector<std::size_t>(4, offering(4)));
             DeviceQPU qpu;
             qpu.init_state(2, {});
         },
         3},
        {"looking up device registries",
         [] {
             for (std::uint32_t key = 0; key < 4; ++key) (void)DeviceRegistry::instance(0x6f000000u + key).key();
         },
         3},
#endif
    };
}

const char* const kColumns[] = {"the same object in place", "new objects", "a 16-qubit run on the default team",
                                "the other thread's work"};
constexpr int kColumnCount = 4;

// The columns in the child, each signalled to the parent when done.
std::string child_columns(const ChildProcess::Side& side, QProg& shared,
                          const std::vector<std::complex<double>>& team_state, const Row& row) {
    shared << QGate(GateType::X, {0}, {});
    CPUQVM<double> one;
    one.state().set_max_threads(1);
    one.run(shared, 1, NoiseModel());
    side.signal_parent();

    QCircuit circuit;
    circuit << QGate(GateType::H, {0}, {}) << QGate(GateType::CNOT, {0, 1}, {});
    QProg prog;
    prog << circuit;
    QProg read(kProgramText, false);
    CPUQVM<double> vm;
    vm.run(prog, 10, depolarizing());
    vm.run(read, 10, NoiseModel());
    side.signal_parent();

    const std::vector<std::complex<double>> state = team_run(layered(kTeamQubits));
    if (state.size() != team_state.size() ||
        std::memcmp(state.data(), team_state.data(), state.size() * sizeof(state[0])) != 0) {
        return "the run differs from the parent's";
    }
    side.signal_parent();

    row.busy();
    side.signal_parent();
    return "";
}

TEST(ForkBesideBusyThreads, ChildrenFinishEveryColumnWhateverTheOtherThreadHeld) {
#if defined(__SANITIZE_ADDRESS__)
    // This runtime's allocator takes no lock across fork: a child forked while
    // the other thread allocates waits in it for ever, whatever the library does.
    GTEST_SKIP() << "AddressSanitizer's allocator strands children forked beside an allocating thread";
#endif
#ifdef KELVARA3_TEST_GPU_EMULATION
    // The emulated devices on a registry of this test's own.
    TestRegistryKey key;
    DeviceRegistryKeyOverride override(QCuda::kEmulatedRegistryKey, key.value());
#endif
    const std::vector<std::complex<double>> team_state = team_run(layered(kTeamQubits));
    QProg shared = layered(6);
    for (const Row& row : rows(shared)) {
        std::atomic<bool> stop{false};
        std::atomic<long> calls{0};
        std::thread other([&] {
            while (!stop.load()) {
                row.busy();
                calls.fetch_add(1);
            }
        });
        while (calls.load() == 0) std::this_thread::yield();
        int failures = 0;
        const int forks = std::max(1, forks_per_row() / row.forks_divisor);
        for (int k = 0; k < forks && failures < 3; ++k) {
            ChildProcess child(
                [&](const ChildProcess::Side& side) { return child_columns(side, shared, team_state, row); });
            const ChildProcess::Outcome out = child.wait(kDeadline);
            int done = 0;
            while (done < kColumnCount && child.wait_signal(std::chrono::milliseconds(1))) ++done;
            const std::string column = kColumns[done < kColumnCount ? done : kColumnCount - 1];
            if (out.timed_out) {
                ADD_FAILURE() << row.name << ", fork " << k + 1 << ": the child hung in '" << column << "'";
                ++failures;
            } else if (!out.exited || out.exit_code != 0) {
                ADD_FAILURE() << row.name << ", fork " << k + 1 << ": '" << column << "' failed: " << out.report
                              << (out.signal != 0 ? " (signal " + std::to_string(out.signal) + ")" : "");
                ++failures;
            }
        }
        stop.store(true);
        other.join();
    }
}

}  // namespace
