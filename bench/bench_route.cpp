// The C++ route of bench/peers/evolve_route.py: a circuit read from VimraIR
// text and run from |0...0> on a double-precision CPU machine, as a C++
// program would run it: on a fresh machine each time ("fresh", its making
// timed too), and again and again on one machine, which reuses its state's
// memory ("reused"); the two alternate. Thread counts come from
// OMP_NUM_THREADS (unset: the default team). Prints one JSON line: the
// seconds of each run (the reading of the text is outside) and a weighted
// sum of the final amplitudes, the same as the script computes. With a
// churn size, other work allocates, touches and frees that many bytes
// before each timed run, so that the runs meet memory that lay unused.
//
//   bench_route <file> <runs> [churn bytes]
#include <chrono>
#include <complex>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>
#include <vector>

#include "Core/Noise/NoiseModel.h"
#include "Core/QuantumCircuit/QProg.h"
#include "Core/QuantumMachine/CPUQVM/CPUQVM.h"

namespace {

using namespace Kelvara3;

// Other work between runs: the block is written page by page and freed.
void churn(std::size_t bytes) {
    if (bytes == 0) return;
    std::vector<double> block(bytes / sizeof(double), 1.0);
    volatile double sink = block[block.size() / 2];
    (void)sink;
}

// sum of a_k e^(i 1e-3 k): every amplitude counts, each with its own weight.
std::complex<double> checksum(const std::vector<std::complex<double>>& a) {
    std::complex<double> sum(0.0, 0.0);
    for (std::size_t k = 0; k < a.size(); ++k) sum += a[k] * std::polar(1.0, 1e-3 * static_cast<double>(k));
    return sum;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3 && argc != 4) {
        std::fprintf(stderr, "usage: bench_route <file> <runs> [churn bytes]\n");
        return 2;
    }
    try {
        const QProg prog(argv[1], true);
        const auto runs = static_cast<std::size_t>(std::strtoull(argv[2], nullptr, 10));
        const auto churn_bytes = argc == 4 ? static_cast<std::size_t>(std::strtoull(argv[3], nullptr, 10)) : 0;
        std::string fresh;
        std::string reused;
        std::complex<double> sum;
        CPUQVM<double> kept;
        const auto seconds_since = [](std::chrono::steady_clock::time_point start) {
            return std::to_string(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        };
        for (std::size_t r = 0; r < runs; ++r) {
            churn(churn_bytes);
            auto start = std::chrono::steady_clock::now();
            {
                CPUQVM<double> vm;
                vm.run(prog, 1, NoiseModel());
                fresh += (r ? ", " : "") + seconds_since(start);
                if (r + 1 == runs) sum = checksum(vm.result().final_state());
            }
            churn(churn_bytes);
            start = std::chrono::steady_clock::now();
            kept.run(prog, 1, NoiseModel());
            reused += (r ? ", " : "") + seconds_since(start);
        }
        std::printf("{\"fresh\": [%s], \"reused\": [%s], \"checksum\": [%.17g, %.17g]}\n", fresh.c_str(),
                    reused.c_str(), sum.real(), sum.imag());
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return 0;
}
