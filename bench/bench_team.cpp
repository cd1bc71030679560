// Jobs of bench/peers/busy.py that a benchmark library cannot shape: runs of
// one process timed one by one from its very first, a long-lived process
// alternating different kinds of work, and a forked child. Thread counts
// come from OMP_NUM_THREADS (unset: the default team). Prints one JSON line.
//
//   bench_team brick <qubits> <layers> <runs>   every run of the brick circuit
//   bench_team mixed <cycles>                   each cycle: an 18-qubit brick
//                                               run, 15-qubit sampling and a
//                                               16-qubit expectation value
//   bench_team fork <seconds>                   a 20-qubit run, then fork; the
//                                               child's 16-qubit run, or
//                                               {"hang": true} past the time
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "Core/Noise/NoiseModel.h"
#include "Core/QuantumCircuit/QMeasure.h"
#include "Core/QuantumMachine/CPUQVM/CPUQVM.h"
#include "Workloads.h"

namespace {

using namespace Kelvara3;
using bench_workloads::brick;

double seconds_since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void print_seconds(const std::vector<double>& seconds) {
    std::string out = "{\"seconds\": [";
    for (std::size_t i = 0; i < seconds.size(); ++i) out += (i ? ", " : "") + std::to_string(seconds[i]);
    std::printf("%s]}\n", out.c_str());
}

std::vector<double> brick_runs(std::size_t n, std::size_t layers, std::size_t runs) {
    const QProg prog = brick(n, layers);
    CPUQVM<double> vm;
    std::vector<double> out;
    for (std::size_t r = 0; r < runs; ++r) {
        const auto start = std::chrono::steady_clock::now();
        vm.run(prog, 1, NoiseModel());
        out.push_back(seconds_since(start));
    }
    return out;
}

std::vector<double> mixed(std::size_t cycles) {
    const QProg circuit = brick(18, 20);
    QProg sampled = brick(15, 4);
    for (std::size_t q = 0; q < 15; ++q) sampled << QMeasure(Qubit(q), CBit(q));
    const QProg prepared = brick(16, 4);
    const Hamiltonian h = bench_workloads::lcg_hamiltonian(16, 100);
    CPUQVM<double> vm;
    std::vector<double> out;
    for (std::size_t c = 0; c < cycles; ++c) {
        const auto start = std::chrono::steady_clock::now();
        vm.run(circuit, 1, NoiseModel());
        vm.run(sampled, 20000, NoiseModel());
        vm.expval_hamiltonian(prepared, h, 1000, NoiseModel());
        out.push_back(seconds_since(start));
    }
    return out;
}

int forked(double timeout) {
    brick_runs(20, 10, 1);
    int fds[2];
    if (pipe(fds) != 0) return 1;
    const pid_t child = fork();
    if (child < 0) return 1;
    if (child == 0) {
        const double s = brick_runs(16, 20, 1)[0];
        const ssize_t written = write(fds[1], &s, sizeof s);
        _exit(written == static_cast<ssize_t>(sizeof s) ? 0 : 1);
    }
    close(fds[1]);
    const auto start = std::chrono::steady_clock::now();
    int status = 0;
    while (waitpid(child, &status, WNOHANG) == 0) {
        if (seconds_since(start) > timeout) {
            kill(child, SIGKILL);
            waitpid(child, &status, 0);
            std::printf("{\"hang\": true}\n");
            return 0;
        }
        usleep(10000);
    }
    double s = 0.0;
    if (read(fds[0], &s, sizeof s) != static_cast<ssize_t>(sizeof s)) return 1;
    print_seconds({s});
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string mode = argc > 1 ? argv[1] : "";
    const auto arg = [&](int i) { return static_cast<std::size_t>(std::strtoull(argv[i], nullptr, 10)); };
    if (mode == "brick" && argc == 5) {
        print_seconds(brick_runs(arg(2), arg(3), arg(4)));
    } else if (mode == "mixed" && argc == 3) {
        print_seconds(mixed(arg(2)));
    } else if (mode == "fork" && argc == 3) {
        return forked(std::strtod(argv[2], nullptr));
    } else {
        std::fprintf(stderr, "usage: bench_team brick <qubits> <layers> <runs> | mixed <cycles> | fork <seconds>\n");
        return 2;
    }
    return 0;
}
