// The circuit-form unitary: every basis column run through the circuit on the
// double-precision CPU simulator's kernels.
//
// Columns are simulated in blocks: B basis columns laid side by side form one
// state of n + log2(B) qubits whose extra high bits no gate touches, so one
// evolution of the block evolves all B columns with exactly the arithmetic of
// B separate runs of the fused circuit. Gates are fused whatever the block
// size (a machine run fuses from 14 qubits up), since B follows the team and
// the cache: the bits of the unitary depend on neither. A bounded team of
// workers (OpenMP, so that kernels which thread themselves stay on one thread
// inside it) takes blocks in column order, evolves each in its own vector and
// copies it straight into its columns.
//
// B is set by the processor's cache: a worker's block fits in the per-core
// cache the processor reports (L2), since every gate sweeps the whole block.
// Measured on one thread of an 8-core Xeon (2 MiB L2), 200 random gates,
// medians of five rounds: 2 MiB blocks took 39.5 ms at 10 qubits and 735 ms
// at 12 (1.16 times the time per amplitude); 64 MiB blocks took 1010 ms at 12
// qubits, 1 MiB blocks 785 ms, 4 and 8 MiB blocks 756 and 850 ms.
#include <algorithm>
#include <atomic>
#include <cstddef>
#include <exception>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

#include <omp.h>
#include <unistd.h>

#include "CircuitEvolution.h"
#include "Core/Noise/NoiseModel.h"
#include "Core/QuantumMachine/CPUQVM/TeamChoice.h"
#include "Core/QuantumMachine/CPUQVM/CPUQVM.h"
#include "Core/Utilities/MadeOnce.h"
#include "QuantumInformation/Unitary.h"

namespace Kelvara3 {
namespace QuantumInformation {

namespace {

using Amplitude = std::complex<double>;

// 4^n complex entries must be addressable.
constexpr std::size_t kMaxUnitaryQubits = 29;
// Below this many amplitudes per block the per-run cost (program copy,
// flattening, gate set-up) starts to show.
constexpr std::size_t kMinAmplitudesPerRun = std::size_t{1} << 12;
// Where the processor reports no per-core cache.
constexpr std::size_t kFallbackCacheBytes = std::size_t{1} << 20;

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

// One worker per CPU the process may use (affinity mask, CPU quota).
std::size_t hardware_workers() { return usable_team(); }

// The per-core cache (L2) the processor reports, read once.
std::size_t core_cache_bytes() {
    static ReadOnce<std::size_t> bytes;
    return bytes.get([] {
        const long l2 = sysconf(_SC_LEVEL2_CACHE_SIZE);
        return l2 > 0 ? static_cast<std::size_t>(l2) : kFallbackCacheBytes;
    });
}

// Blocks of at most one core's cache (but runs long enough to hide their
// fixed cost), and at least one block per worker where the matrix allows.
ColumnPlan plan_columns(std::size_t dim) {
    const std::size_t workers = hardware_workers();
    const std::size_t column_bytes = dim * sizeof(Amplitude);
    std::size_t columns = floor_power_of_two(std::max<std::size_t>(1, core_cache_bytes() / column_bytes));
    columns = std::max(columns, floor_power_of_two(std::max<std::size_t>(1, kMinAmplitudesPerRun / dim)));
    columns = std::min(columns, floor_power_of_two(std::max<std::size_t>(1, dim / workers)));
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
    const CircuitSpan span = circuit_span(circuit);
    const std::size_t n = span.width();
    if (n > kMaxUnitaryQubits) {
        throw std::runtime_error("Error: the unitary of a circuit on " + span.width_text() +
                                 " qubits has 4^" + span.width_text() + " entries, too many to hold.");
    }
    const std::size_t dim = std::size_t{1} << n;
    Eigen::MatrixXcd u = allocate_dense(dim, dim, false);

    const ColumnPlan plan = plan_columns(dim);
    const std::size_t block_size = plan.columns_per_block * dim;
    const std::size_t block_qubits = n + static_cast<std::size_t>(__builtin_ctzll(plan.columns_per_block));
    std::vector<std::exception_ptr> failures(plan.blocks);
    std::atomic<std::size_t> next_block{0};
    // Blocks after a failed one need not run: only the first failure in
    // column order is reported.
    std::atomic<std::size_t> first_failure{plan.blocks};

#pragma omp parallel num_threads(static_cast<int>(plan.workers))
    {
        // One vector per worker, handed through every evolution of its blocks.
        std::vector<Amplitude> block;
        for (;;) {
            const std::size_t index = next_block.fetch_add(1);
            if (index >= plan.blocks || index > first_failure.load()) break;
            try {
                const std::size_t first_column = index * plan.columns_per_block;
                block.assign(block_size, Amplitude(0.0, 0.0));
                for (std::size_t j = 0; j < plan.columns_per_block; ++j) {
                    block[j * dim + first_column + j] = Amplitude(1.0, 0.0);
                }
                evolve_amplitudes(circuit, block, block_qubits, true);
                std::copy(block.begin(), block.end(), u.data() + static_cast<std::ptrdiff_t>(first_column * dim));
            } catch (...) {
                failures[index] = std::current_exception();
                lower_to(first_failure, index);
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
