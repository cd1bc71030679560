// Run loop of the CPU virtual machine and the executor instantiations over the
// CPU backend.
#include "Core/QuantumMachine/CPUQVM/CPUQVM.h"

#include "Core/Noise/NoiseCircuit.h"
#include "Core/QuantumMachine/FlatProgram.h"
#include "Core/QuantumMachine/GateFusion.h"

namespace Kelvara3 {

template <typename T>
void CPUQVM<T>::run(const QProg& prog, std::size_t shots, const NoiseModel& noise_model) {
    this->reset_traversal(true);
    // One flat view of the program serves the pre-pass, the qubit count and
    // every simulation of the run.
    const FlatProgram flat(prog);
    // Decides the road: stays on while no gate acts on a measured qubit.
    this->pre_execute(flat);

    const std::size_t n = flat.qubits_num();
    const bool noisy = noise_model.is_enabled();
    this->m_result.begin_run(n);

    if (this->is_optimize_measure() && !noisy) {
        // Measurements only record themselves; every shot is sampled from the
        // one final state, which reuses the storage of the last run's.
        this->m_backend.reuse_storage(this->m_result.take_final_state());
        this->m_backend.set_qubits_num(n);
        this->m_backend.init_state();
        const std::size_t live = this->m_backend.qubits_num();
        const std::size_t width = live >= kFusionMinQubits ? QStateCPU<T>::fusion_width() : 0;
        try {
            this->set_fusion_width(width, live);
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
    this->m_backend.reuse_storage(this->m_result.take_final_state());
    for (std::size_t shot = 0; shot < shots; ++shot) {
        this->m_backend.set_qubits_num(n);
        this->m_backend.init_state();
        if (noisy) {
            this->set_optimize_status(false);
            // Pauli errors are drawn while rewriting, so every shot gets a
            // fresh noisy program.
            const auto noisy_ops = NoiseCircuit::get_instance().generate(prog, noise_model).operations();
            this->process_operations(noisy_ops, false);
        } else {
            this->execute(flat);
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

}  // namespace Kelvara3
