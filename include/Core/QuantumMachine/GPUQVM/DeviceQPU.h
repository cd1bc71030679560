// The device manager of the GPU backend: it takes devices from the
// cross-process registry, spreads the 2^n double-precision amplitudes of a
// state over them by their free memory (300 MiB of every device stay free),
// and applies gates, measurements, resets and read-backs there, one functor
// kernel per gate on every device, waiting for every device after each step.
// When the state spans several devices, they get peer access to each other
// and every kernel reaches the whole state through a table of slices.
//
// Within a process, managers share devices: a device this process already
// holds is used again rather than waited for, and it returns to the registry
// when the last manager using it lets it go. One thread drives a manager.
//
// Devices belong to the process that took them: a forked child holds none of
// its parent's, so its first state, and a reload of a manager it inherited,
// take devices through the registry like any other process, and nothing the
// child does gives the parent's devices back.
#pragma once

#include <complex>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Core/QuantumCircuit/QuantumGate/GateType.h"
#include "Core/QuantumMachine/GPUQVM/QCudaDevices.h"

namespace QCuda {
class Runtime;
struct device_state;
}  // namespace QCuda
class BaseGateFun;

class DeviceQPU {
public:
    using cmatrix = std::vector<std::complex<double>>;
    using qubit_list = std::vector<std::size_t>;

    // Reads the device count of the runtime chosen now (the real one, or the
    // emulation set by QCuda::set_emulated_devices); throws the runtime's text
    // when it cannot count devices. Allocates nothing and leaves the registry alone.
    DeviceQPU();
    virtual ~DeviceQPU();
    DeviceQPU(const DeviceQPU&) = delete;
    DeviceQPU& operator=(const DeviceQPU&) = delete;

    int device_count();

    // Loads a state: the given amplitudes (the first 2^m of them, m the
    // truncated log2 of their number), or |0...0> over n qubits when none
    // are given. Throws "memory out of range" when the free devices cannot
    // hold it.
    void init_state(std::size_t n, const cmatrix& amplitudes);

    // Applies a gate of kind `type` on every device: `qubits` holds the
    // controls, then `target_count` targets. The matrix is row-major and is
    // changed in place when `dagger` is set. Without a loaded state nothing
    // happens; a kind without a kernel throws "gate type".
    void exec_gate(Kelvara3::GateType type, cmatrix& matrix, const qubit_list& qubits, std::size_t target_count,
                   bool dagger);
    // The controlled general gate: `qubits` holds the controls, then the targets.
    void exec_gate(Kelvara3::GateType type, cmatrix& matrix, const qubit_list& targets, const qubit_list& qubits,
                   bool dagger);

    // Collapsing measurement of qubit q; "qubit measure error." for a qubit
    // outside the state.
    bool qubit_measure(std::size_t q);
    // Measures q and flips it back to 0 when it read 1.
    void reset(std::size_t q);
    // Adds to probs[x] the probability that the qubits read x (bit t of x is
    // qubits[t]); probs is resized to 2^k first.
    void probs_measure(const qubit_list& qubits, std::vector<double>& probs);
    // ||M psi||^2 for the operator M on one or two qubits (ascending order
    // indexes the matrix); the state is unchanged.
    double norm_after(const qubit_list& qubits, const cmatrix& matrix);
    void get_qstate(cmatrix& out);

    // Writes the title and every amplitude as "(re,im)" on standard output.
    void device_debug(const std::string& title);

    // Test and diagnostic view: the devices in use with their slices, in order.
    struct Slice {
        int device_id;
        std::uint64_t first_index;
        std::uint64_t amplitude_count;
    };
    std::vector<Slice> slices() const;
    // The memory survey of the last allocation.
    const std::vector<QCuda::device_status>& survey() const { return m_survey; }

private:
    bool device_data_alloc(std::uint64_t amplitudes);
    void device_data_init();
    void device_data_unalloc();
    void device_links();
    void device_unlink();
    void init();
    void release_devices();
    // True when this manager's devices were taken by the process it was
    // copied from by a fork.
    bool devices_inherited() const;
    // Every qubit inside the state and listed once.
    void check_positions(const qubit_list& qubits) const;
    void check_qubits(const qubit_list& qubits, std::size_t target_count) const;
    void launch_everywhere(Kelvara3::GateType type, cmatrix& matrix, const qubit_list& qubits,
                           const qubit_list* targets, std::size_t target_count, bool dagger);
    void launch_on(QCuda::device_state& device, const BaseGateFun& fun, std::size_t target_count);
    QCuda::device_state& measuring_device(std::size_t q);
    void synchronize_all();

    std::shared_ptr<QCuda::Runtime> m_runtime;
    std::size_t m_qubit_num = 0;
    bool m_ready = false;
    int m_device_count = 0;
    std::uint64_t m_amplitude_count = 0;
    std::size_t m_reserve = 314572800;
    std::vector<std::unique_ptr<QCuda::device_state>> m_device_states;
    std::vector<QCuda::device_status> m_survey;
    // Devices this manager uses, in the order it took them.
    std::vector<int> m_devices;
    // Forks of this process's lineage when m_devices were taken.
    std::uint64_t m_generation = 0;
    bool m_linked = false;
};
