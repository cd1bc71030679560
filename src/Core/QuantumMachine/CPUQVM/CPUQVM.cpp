// Run loop of the CPU virtual machine and the executor instantiations over the
// CPU backend.
#include "Core/QuantumMachine/CPUQVM/CPUQVM.h"

#include "Core/Noise/NoiseCircuit.h"

namespace Kelvara3 {

template <typename T>
void CPUQVM<T>::run(QProg prog, std::size_t shots, NoiseModel noise_model) {
    this->reset_traversal(true);
    const auto ops = prog.operations();
    // Decides the road: stays on while no gate acts on a measured qubit.
    this->pre_process_operations(ops);

    const std::size_t n = prog.qubits_num();
    const bool noisy = noise_model.is_enabled();
    this->m_result.begin_run(n);

    if (this->is_optimize_measure() && !noisy) {
        // Measurements only record themselves; every shot is sampled from the
        // one final state.
        this->m_backend.set_qubits_num(n);
        this->m_backend.init_state();
        this->process_operations(ops, false);
        this->m_result.set_final_state(this->m_backend.get_state_vector());
        this->measure_noncollapsing(shots);
        return;
    }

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
            this->process_operations(ops, false);
        }
        this->m_result.set_final_state(this->m_backend.get_state_vector());
        this->m_result.store_measure_result();
    }
}

template class QuantumState<QStateCPU<float>>;
template class QuantumState<QStateCPU<double>>;
template class CPUQVM<float>;
template class CPUQVM<double>;

}  // namespace Kelvara3
