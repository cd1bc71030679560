// Run loop of the CPU virtual machine and the executor instantiations over the
// CPU backend.
#include "Core/QuantumMachine/CPUQVM/CPUQVM.h"

#include "Core/Noise/NoiseCircuit.h"
#include "Core/Noise/NoiseUtils.h"
#include "Core/QuantumMachine/FlatProgram.h"
#include "Core/QuantumMachine/CPUQVM/TeamChoice.h"
#include "Core/QuantumMachine/GateFusion.h"

#include <algorithm>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <variant>

namespace Kelvara3 {

namespace {

// A program whose state vector could not exist is refused before anything
// is allocated for it: the result alone would list every one of its qubits
// (16 GiB for a measurement of qubit 2^31). A measurement is named, since it
// is the one operation that reaches a qubit without acting on it.
template <typename T>
void check_state_size(const FlatProgram& flat) {
    const std::size_t limit = QStateCPU<T>::max_qubits();
    if (flat.qubits_num() <= limit) return;
    for (const auto& op : flat.operations()) {
        const auto* measure = std::get_if<const QMeasure*>(&op);
        if (measure != nullptr && (*measure)->get_qubit() >= limit) {
            throw std::runtime_error("Error: measurement of qubit " + std::to_string((*measure)->get_qubit()) +
                                     " into classical bit " + std::to_string((*measure)->get_cbit().index()) +
                                     " is out of range: a state vector holds at most " + std::to_string(limit) +
                                     " qubits.");
        }
    }
    throw std::runtime_error("Error: too many qubits for a state vector: " + std::to_string(flat.qubits_num()) + ".");
}

// The program's own Kraus operations are refused before anything is
// simulated when they cannot be applied or are not a channel: operators whose
// sum K^dag K is not I would be renormalised by the choice of operator into
// silently wrong counts. (Those of a noise model come from quantum errors,
// which check the same when they are made.)
void check_karus_operations(const FlatProgram& flat) {
    for (const auto& op : flat.operations()) {
        const auto* karus = std::get_if<const Karus*>(&op);
        if (karus == nullptr) continue;
        executor_detail::check_karus(**karus);
        const std::vector<std::size_t> qubits = (*karus)->qubits();
        const std::size_t side = executor_detail::matrix_side(qubits.size());
        if (NoiseUtils::completeness_deviation((*karus)->karus_matrices()) <=
            NoiseUtils::completeness_tolerance(side)) {
            continue;
        }
        std::string listed;
        for (const std::size_t q : qubits) listed += (listed.empty() ? "" : ", ") + std::to_string(q);
        NoiseUtils::assert_trace_preserving((*karus)->karus_matrices(),
                                            "Error: the Kraus operation on qubits {" + listed + "}");
    }
}

// Outcome tables of up to 2^20 entries (8 MiB) are sampled whatever the
// state's size.
constexpr std::size_t kSampledTableBits = 20;

}  // namespace

template <typename T>
void CPUQVM<T>::run(const QProg& prog, std::size_t shots, const NoiseModel& noise_model) {
    // One flat view of the program serves the pre-pass, the qubit count and
    // every simulation of the run.
    const FlatProgram flat(prog);
    run_flat(prog, flat, shots, noise_model);
}

template <typename T>
void CPUQVM<T>::run_flat(const QProg& prog, const FlatProgram& flat, std::size_t shots,
                         const NoiseModel& noise_model) {
    this->reset_traversal(true);
    check_state_size<T>(flat);
    check_karus_operations(flat);
    // Decides the road: stays on while no gate acts on a measured qubit.
    this->pre_execute(flat);

    const std::size_t n = flat.qubits_num();
    const bool noisy = noise_model.is_enabled();
    // Sampling draws all recorded classical bits at once, over a table of
    // 2^(bits) outcomes. One qubit measured into many bits would make that
    // table outgrow the state (2^70 entries for 70 bits of one qubit), so
    // such a run measures shot by shot instead.
    if (this->m_traversal_info.measure_cbits.size() > std::max(n, kSampledTableBits)) {
        this->set_optimize_status(false);
    }
    this->m_result.begin_run(n);

    if (this->is_optimize_measure() && !noisy) {
        const TeamRun team_run(circuit_work(n, flat.operations().size(), 1));
        // Measurements only record themselves; every shot is sampled from the
        // one final state, which reuses the storage of the last run's.
        this->m_backend.reuse_storage(this->m_result.take_final_state());
        this->m_backend.set_qubits_num(n);
        this->m_backend.init_state();
        const std::size_t live = this->m_backend.qubits_num();
        // Smaller states still multiply runs of one-qubit gates together.
        const std::size_t width = live >= kFusionMinQubits ? QStateCPU<T>::fusion_width() : 0;
        try {
            this->set_fusion_width(width, live, true);
            this->execute(flat);
            this->set_fusion_width(0);
        } catch (...) {
            this->abandon_fusion();
            throw;
        }
        std::vector<std::complex<double>> final_state;
        this->m_backend.export_state(final_state);
        this->m_result.set_final_state(std::move(final_state));
        this->measure_noncollapsing(shots);
        return;
    }

    if (shots == 0) return;  // nothing is simulated; the last amplitudes stay
    const TeamRun team_run(circuit_work(n, flat.operations().size(), shots));
    this->m_backend.reuse_storage(this->m_result.take_final_state());
    for (std::size_t shot = 0; shot < shots; ++shot) {
        this->m_backend.set_qubits_num(n);
        this->m_backend.init_state();
        // Runs of one-qubit gates are multiplied here too; measurements and
        // Kraus operations apply them before they read the state.
        try {
            this->set_fusion_width(0, this->m_backend.qubits_num(), true);
            if (noisy) {
                this->set_optimize_status(false);
                // Pauli errors are drawn while rewriting, so every shot gets a
                // fresh noisy program.
                const auto noisy_ops = NoiseCircuit::get_instance().generate(prog, noise_model).operations();
                this->process_operations(noisy_ops, false);
            } else {
                this->execute(flat);
            }
            this->set_fusion_width(0);
        } catch (...) {
            this->abandon_fusion();
            throw;
        }
        if (shot + 1 == shots) {
            // Only the last shot's amplitudes are kept: they move into the result.
            std::vector<std::complex<double>> final_state;
            this->m_backend.export_state(final_state);
            this->m_result.set_final_state(std::move(final_state));
        }
        this->m_result.store_measure_result();
    }
}

template class QuantumState<QStateCPU<float>>;
template class QuantumState<QStateCPU<double>>;
template class CPUQVM<float>;
template class CPUQVM<double>;

// A std::vector of machines moves them as it grows only when a move cannot
// throw; else it copies every state they hold.
template <class Machine>
constexpr bool kMovesNeverThrow =
    std::is_nothrow_move_constructible_v<Machine> && std::is_nothrow_move_assignable_v<Machine>;
static_assert(kMovesNeverThrow<QuantumState<QStateCPU<float>>> && kMovesNeverThrow<QuantumState<QStateCPU<double>>>);
static_assert(kMovesNeverThrow<CPUQVM<float>> && kMovesNeverThrow<CPUQVM<double>>);

}  // namespace Kelvara3
