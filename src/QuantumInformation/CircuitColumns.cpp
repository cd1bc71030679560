// The circuit-form unitary: every basis column run through the circuit on the
// double-precision CPU simulator.
//
// Columns are simulated in blocks: B basis columns laid side by side form one
// state of n + log2(B) qubits whose extra high bits no gate touches, so one run
// of the program evolves all B columns with exactly the arithmetic of B
// separate runs. A bounded team of workers (OpenMP, so that kernels which
// thread themselves stay on one thread inside it) takes blocks in column order
// and copies each result straight into its columns of the matrix. Block sizes
// keep the workers' copies (input, held state, live state, result and output
// of each run) within half of the matrix, so a 14-qubit unitary needs little
// more than its own 4 GiB.
#include <algorithm>
#include <atomic>
#include <cstddef>
#include <exception>
#include <limits>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <omp.h>

#include "Core/Noise/NoiseModel.h"
#include "Core/QuantumMachine/CPUQVM/CPUQVM.h"
#include "QuantumInformation/Unitary.h"

namespace Kelvara3 {
namespace QuantumInformation {

namespace {

using Amplitude = std::complex<double>;

// 4^n complex entries must be addressable.
constexpr std::size_t kMaxUnitaryQubits = 29;
// Below this many amplitudes per run the per-run cost (program copy,
// flattening, gate set-up) starts to show.
constexpr std::size_t kMinAmplitudesPerRun = std::size_t{1} << 12;
// Copies of a block alive at once in one worker during a run.
constexpr std::size_t kCopiesPerRun = 5;
// What small matrices may use for blocks in flight, whatever their own size.
constexpr std::size_t kMinBlockBudget = std::size_t{256} << 20;

struct ColumnPlan {
    std::size_t columns_per_block = 1;
    std::size_t blocks = 1;
    std::size_t workers = 1;
};

std::size_t floor_power_of_two(std::size_t x) {
    std::size_t p = 1;
    while (p <= x / 2) p *= 2;
    return p;
}

std::size_t hardware_workers() {
    const std::size_t hw = std::max(1U, std::thread::hardware_concurrency());
    return std::min(hw, static_cast<std::size_t>(std::max(1, omp_get_max_threads())));
}

// Several blocks per worker (the last ones finish unevenly), runs long enough
// to hide their fixed cost, and the workers' copies within budget.
ColumnPlan plan_columns(std::size_t dim) {
    const std::size_t workers = hardware_workers();
    std::size_t columns = floor_power_of_two(std::max<std::size_t>(1, dim / (4 * workers)));
    columns = std::max(columns, floor_power_of_two(std::max<std::size_t>(1, kMinAmplitudesPerRun / dim)));
    const std::size_t matrix_bytes = dim * dim * sizeof(Amplitude);
    const std::size_t budget = std::max(matrix_bytes / 2, kMinBlockBudget);
    const std::size_t per_column = kCopiesPerRun * workers * dim * sizeof(Amplitude);
    columns = std::min(columns, floor_power_of_two(std::max<std::size_t>(1, budget / per_column)));
    columns = std::min(columns, dim);
    ColumnPlan plan;
    plan.columns_per_block = columns;
    plan.blocks = dim / columns;
    plan.workers = std::min(workers, plan.blocks);
    return plan;
}

// Lowers `target` to `value` if that is smaller.
void lower_to(std::atomic<std::size_t>& target, std::size_t value) {
    std::size_t seen = target.load();
    while (value < seen && !target.compare_exchange_weak(seen, value)) {
    }
}

}  // namespace

void Unitary::evolve_cols(QProg& program, const std::vector<Amplitude>& input, std::vector<Amplitude>& output) {
    CPUQVM<double> machine;
    machine.init_state(input);
    machine.run(program, 1, NoiseModel());
    output = machine.result().final_state();
}

Eigen::MatrixXcd circuit_unitary(const QCircuit& circuit) {
    const std::vector<std::size_t> qubits = circuit.qubits();
    const std::size_t n = qubits.empty() ? 0 : *std::max_element(qubits.begin(), qubits.end()) + 1;
    if (n > kMaxUnitaryQubits) {
        throw std::runtime_error("Error: the unitary of a circuit on " + std::to_string(n) +
                                 " qubits has 4^" + std::to_string(n) + " entries, too many to hold.");
    }
    const std::size_t dim = std::size_t{1} << n;
    Eigen::MatrixXcd u = allocate_dense(dim, dim, false);

    const QProg program(circuit);
    const ColumnPlan plan = plan_columns(dim);
    const std::size_t block_size = plan.columns_per_block * dim;
    std::vector<std::exception_ptr> failures(plan.blocks);
    std::atomic<std::size_t> next_block{0};
    // Blocks after a failed one need not run: only the first failure in
    // column order is reported.
    std::atomic<std::size_t> first_failure{plan.blocks};

#pragma omp parallel num_threads(static_cast<int>(plan.workers))
    {
        for (;;) {
            const std::size_t block = next_block.fetch_add(1);
            if (block >= plan.blocks || block > first_failure.load()) break;
            try {
                const std::size_t first_column = block * plan.columns_per_block;
                std::vector<Amplitude> basis(block_size, Amplitude(0.0, 0.0));
                for (std::size_t j = 0; j < plan.columns_per_block; ++j) {
                    basis[j * dim + first_column + j] = Amplitude(1.0, 0.0);
                }
                QProg copy = program;
                std::vector<Amplitude> evolved;
                Unitary::evolve_cols(copy, basis, evolved);
                if (evolved.size() != block_size) {
                    throw std::runtime_error("Error: the simulator returned " + std::to_string(evolved.size()) +
                                             " amplitudes for " + std::to_string(block_size) + ".");
                }
                std::copy(evolved.begin(), evolved.end(), u.data() + static_cast<std::ptrdiff_t>(first_column * dim));
            } catch (...) {
                failures[block] = std::current_exception();
                lower_to(first_failure, block);
            }
        }
    }

    for (const std::exception_ptr& failure : failures) {
        if (failure) std::rethrow_exception(failure);
    }
    return u;
}

}  // namespace QuantumInformation
}  // namespace Kelvara3
