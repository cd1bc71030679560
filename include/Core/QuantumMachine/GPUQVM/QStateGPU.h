// The GPU state backend: the operations of the CPU backend that the program
// executor QuantumState<QStateGPU> calls, each turned into a call of the
// device manager it owns. Constructing it reads the device count of the
// runtime chosen at that moment (the real CUDA runtime, or the emulated
// devices of QCuda::set_emulated_devices) and throws the runtime's text when
// there is no usable device runtime, e.g. "CUDA driver version is
// insufficient for CUDA runtime version" on a machine without a driver.
//
// Qubit lists reach the manager as the controls first, then the targets.
// Matrices are row-major and may be changed in place.
#pragma once

#include <complex>
#include <cstddef>
#include <memory>
#include <vector>

#include "Core/QuantumCircuit/QuantumGate/GateType.h"
#include "Core/QuantumMachine/GPUQVM/DeviceQPU.h"
#include "Core/QuantumMachine/GPUQVM/QCudaDevices.h"
#include "Core/QuantumMachine/QuantumState.h"

class QStateGPU {
public:
    using cmatrix = std::vector<std::complex<double>>;
    using qubit_list = std::vector<std::size_t>;

    QStateGPU();
    virtual ~QStateGPU();
    QStateGPU(QStateGPU&&) noexcept;
    QStateGPU& operator=(QStateGPU&&) noexcept;

    // n qubits; no amplitudes: |0...0> on the devices and no kept state;
    // otherwise the amplitudes are kept for later runs and loaded.
    void init_state(std::size_t n, const cmatrix& amplitudes);
    // Reloads the kept amplitudes, or |0...0>.
    void init_state();
    // Reads the state back; the kept amplitudes become this state.
    cmatrix get_state_vector();
    // 2^n once amplitudes were given, else 0.
    std::size_t get_qstate_size() const;

    void apply_single_gate(std::size_t qubit, cmatrix& matrix, bool dagger, Kelvara3::GateType type);
    void apply_single_gate_with_control(std::size_t qubit, const qubit_list& controls, cmatrix& matrix, bool dagger,
                                        Kelvara3::GateType type);
    void apply_double_gate(std::size_t q0, std::size_t q1, cmatrix& matrix, bool dagger, Kelvara3::GateType type);
    void apply_double_gate_with_control(std::size_t q0, std::size_t q1, const qubit_list& controls, cmatrix& matrix,
                                        bool dagger, Kelvara3::GateType type);
    // A general gate ("ORACLE") over the qubits; its matrix indexes them in
    // ascending order, the lowest as bit 0.
    void apply_gate(qubit_list& qubits, cmatrix& matrix, bool dagger);
    void apply_control_gate(qubit_list& targets, const qubit_list& controls, cmatrix& matrix, bool dagger);

    bool apply_measure(std::size_t qubit);
    void apply_reset(std::size_t qubit);
    void pmeasure(const qubit_list& qubits, std::vector<double>& probabilities);
    // ||K psi||^2 for the operator K on one or two qubits (ascending order
    // indexes it); the state is unchanged. Other counts: "get_expectation_value error".
    double get_expectation_value(std::vector<std::size_t> qubits, cmatrix& matrix);

    // Kept for the CPU backend's interface; the devices choose their own threads.
    virtual void set_parallel_threads_size(std::size_t threads);

    DeviceQPU& device() { return *m_device; }

private:
    cmatrix m_init_state;
    std::size_t m_qubits_num = 0;
    bool m_is_init_state = false;
    std::unique_ptr<DeviceQPU> m_device;
};

namespace Kelvara3 {
extern template class QuantumState<QStateGPU>;
}  // namespace Kelvara3
