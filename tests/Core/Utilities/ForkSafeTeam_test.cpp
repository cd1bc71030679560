// OpenMP teams across fork: a child forked after its parent ran regions on a
// team runs its own regions on a team of its own threads, finishes within
// seconds, and computes what its parent computed, bit for bit; so does a child
// of that child. A child stuck in the runtime's wait for threads it never
// inherited shows here as a timeout.
#include <gtest/gtest.h>

#include <omp.h>

#include <chrono>
#include <cmath>
#include <complex>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include <Eigen/Dense>

#include "Core/Hamiltonian/PauliOperator.h"
#include "Core/QuantumCircuit/QProg.h"
#include "Core/QuantumMachine/CPUQVM/CPUQVM.h"
#include "support/ChildProcess.h"

namespace {

using namespace Kelvara3;

constexpr std::size_t kQubits = 20;
constexpr int kTeam = 4;
// Far beyond any run here, even under a sanitizer on a busy machine; a child
// that waits for its parent's threads never ends.
constexpr std::chrono::seconds kDeadline{30};

QProg layered_circuit() {
    QProg prog;
    for (int layer = 0; layer < 3; ++layer) {
        for (std::size_t q = 0; q < kQubits; ++q) {
            prog << QGate(GateType::RY, {q}, {0.3 + 0.1 * static_cast<double>(q + layer)});
        }
        for (std::size_t q = 0; q + 1 < kQubits; ++q) prog << QGate(GateType::CNOT, {q, q + 1}, {});
    }
    return prog;
}

// What one process computes on the team: the final state of a 20-qubit
// circuit, an expectation value (the measurement sums) and a dense product
// (Eigen's threads).
struct Work {
    std::vector<std::complex<double>> state;
    double expectation = 0.0;
    Eigen::MatrixXcd product;
};

Work run_work() {
    Work w;
    CPUQVM<double> vm;
    vm.state().set_max_threads(kTeam);
    const QProg prog = layered_circuit();
    vm.run(prog, 1, NoiseModel());
    w.state = vm.result().final_state();
    w.expectation = vm.expval_pauli_operator(prog, PauliOperator({"Z0 Z19", "X7", "Y3 Y4"}, {0.5, -1.0, 2.0}),
                                             1, NoiseModel());
    Eigen::MatrixXcd a(256, 256);
    for (Eigen::Index i = 0; i < a.size(); ++i) a.data()[i] = {std::sin(0.1 * i), std::cos(0.3 * i)};
    w.product = a * a.adjoint();
    return w;
}

// The threads the process has now, from the kernel's count.
int process_threads() {
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind("Threads:", 0) == 0) return std::stoi(line.substr(8));
    }
    return -1;
}

// The size of the team a region of kTeam threads gets.
int team_size() {
    int size = 0;
#pragma omp parallel num_threads(kTeam)
    {
#pragma omp single
        size = omp_get_num_threads();
    }
    return size;
}

// Empty when `got` equals `want` bit for bit, else what differs.
std::string differences(const Work& got, const Work& want) {
    std::string out;
    if (got.state.size() != want.state.size() ||
        std::memcmp(got.state.data(), want.state.data(), want.state.size() * sizeof(want.state[0])) != 0) {
        out += "the state differs; ";
    }
    if (std::memcmp(&got.expectation, &want.expectation, sizeof(double)) != 0) out += "the expectation differs; ";
    if (got.product.size() != want.product.size() ||
        std::memcmp(got.product.data(), want.product.data(),
                    static_cast<std::size_t>(want.product.size()) * sizeof(std::complex<double>)) != 0) {
        out += "the product differs; ";
    }
    return out;
}

// In a forked child: the work again, on a team of the child's own threads.
std::string child_body(const Work& parent) {
    std::string report = differences(run_work(), parent);
    if (team_size() != kTeam) report += "a region got no team of its own; ";
    if (process_threads() < kTeam) report += "the child started no team; ";
    return report;
}

std::string outcome_text(const ChildProcess::Outcome& out) {
    if (out.timed_out) return "the child did not end within the deadline: " + out.report;
    if (out.signal != 0) return "the child died of signal " + std::to_string(out.signal);
    return out.report;
}

class TeamsAcrossFork : public ::testing::Test {
protected:
    // The team the regions ask for, whatever the machine's CPUs.
    void SetUp() override {
        m_runtime = omp_get_max_threads();
        omp_set_num_threads(kTeam);
    }
    void TearDown() override { omp_set_num_threads(m_runtime); }

private:
    int m_runtime = 1;
};

TEST_F(TeamsAcrossFork, ChildAndGrandchildRunTeamsOfTheirOwnAndMatchTheParent) {
    const Work parent = run_work();
    ASSERT_EQ(team_size(), kTeam);
    ASSERT_GE(process_threads(), kTeam) << "the parent ran no team before the fork";

    ChildProcess child([&parent](const ChildProcess::Side&) {
        std::string report = child_body(parent);
        if (!report.empty()) return report;
        // The child has a team of its own now: its children need the same.
        ChildProcess grandchild([&parent](const ChildProcess::Side&) { return child_body(parent); });
        const std::string text = outcome_text(grandchild.wait(kDeadline));
        return text.empty() ? text : "grandchild: " + text;
    });
    const ChildProcess::Outcome out = child.wait(2 * kDeadline);
    EXPECT_TRUE(out.exited && out.exit_code == 0) << outcome_text(out);

    // The parent's team is back at its next region.
    EXPECT_EQ(differences(run_work(), parent), "");
    EXPECT_EQ(team_size(), kTeam);
}

}  // namespace
