// The host emulation's launches across fork: large launches run on the OpenMP
// team, whose threads a forked child does not inherit, so a child forked after
// its parent launched on a team must start a team of its own, finish, and
// write what its parent wrote. A child waiting for its parent's threads shows
// here as a timeout.
#include <gtest/gtest.h>
#include <omp.h>

#include <chrono>
#include <cstring>
#include <string>

#include "Core/QuantumCircuit/QProg.h"
#include "Core/QuantumMachine/GPUQVM/QStateGPU.h"
#include "Core/QuantumMachine/QuantumState.h"
#include "EmulatedDevices.h"
#include "support/ChildProcess.h"

namespace {

using EmulatedLaunchesAcrossFork = EmulatedGpuTest;

TEST_F(EmulatedLaunchesAcrossFork, ForkedChildLaunchesOnATeamOfItsOwn) {
    constexpr std::size_t kQubits = 16;  // 2^15 groups a gate: launches on the team
    emulate({std::size_t{1} << kQubits});
    Kelvara3::QProg prog;
    for (std::size_t q = 0; q < kQubits; ++q) {
        prog << Kelvara3::QGate(Kelvara3::GateType::RY, {q}, {0.2 + 0.05 * static_cast<double>(q)});
    }
    for (std::size_t q = 0; q + 1 < kQubits; ++q) prog << Kelvara3::QGate(Kelvara3::GateType::CNOT, {q, q + 1}, {});
    const auto run = [&prog] {
        Amps start(std::size_t{1} << kQubits, 0.0);
        start[0] = 1.0;
        Kelvara3::QuantumState<QStateGPU> vm;
        vm.set_optimize_status(false);
        vm.init_state(start);
        vm.process_operations(prog.operations(), false);
        return vm.state().get_state_vector();
    };
    const int runtime = omp_get_max_threads();
    omp_set_num_threads(4);  // a team whatever the machine's CPUs
    const Amps parent = run();

    ChildProcess child([&](const ChildProcess::Side&) {
        const Amps own = run();
        return std::memcmp(own.data(), parent.data(), parent.size() * sizeof(parent[0])) == 0
                   ? std::string()
                   : std::string("the child's state differs from its parent's");
    });
    const ChildProcess::Outcome out = child.wait(std::chrono::seconds(60));
    omp_set_num_threads(runtime);
    EXPECT_FALSE(out.timed_out) << "the child's launches did not end";
    EXPECT_EQ(out.exit_code, 0) << out.report;
}

}  // namespace
