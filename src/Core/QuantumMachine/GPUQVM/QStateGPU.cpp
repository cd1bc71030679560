// The GPU state backend over the device manager, and the program executor
// instantiated over it.
#include "Core/QuantumMachine/GPUQVM/QStateGPU.h"

#include "Core/Utilities/ErrorReport.h"

using Kelvara3::GateType;

QStateGPU::QStateGPU() : m_device(std::make_unique<DeviceQPU>()) {}

QStateGPU::~QStateGPU() = default;
// A move leaves the source's m_device null, so the source must not run a gate until it is assigned
// to again.
QStateGPU::QStateGPU(QStateGPU&&) noexcept = default;
QStateGPU& QStateGPU::operator=(QStateGPU&&) noexcept = default;

void QStateGPU::init_state(std::size_t n, const cmatrix& amplitudes) {
    m_qubits_num = n;
    if (amplitudes.empty()) {
        m_is_init_state = false;
        m_device->init_state(n, amplitudes);
        return;
    }
    // Kept in the member because the parameterless init_state() hands m_init_state to the device
    // again while m_is_init_state is set.
    m_init_state = amplitudes;
    m_device->init_state(n, m_init_state);
    m_is_init_state = true;
}

void QStateGPU::init_state() {
    if (m_is_init_state) {
        m_device->init_state(m_qubits_num, m_init_state);
    } else {
        m_device->init_state(m_qubits_num, cmatrix());
    }
}

// Reads the device's amplitudes into m_init_state, the same member init_state() loads from, and
// returns a copy.
QStateGPU::cmatrix QStateGPU::get_state_vector() {
    m_device->get_qstate(m_init_state);
    return m_init_state;
}

// 2^n only for a state loaded from a given list, so 3 qubits give 8; a state started from an empty
// list gives 0.
std::size_t QStateGPU::get_qstate_size() const {
    return m_is_init_state ? std::size_t{1} << m_qubits_num : 0;
}

void QStateGPU::apply_single_gate(std::size_t qubit, cmatrix& matrix, bool dagger, GateType type) {
    m_device->exec_gate(type, matrix, qubit_list{qubit}, 1, dagger);
}

void QStateGPU::apply_single_gate_with_control(std::size_t qubit, const qubit_list& controls, cmatrix& matrix,
                                               bool dagger, GateType type) {
    // Controls must come first: controls {3, 5} and qubit 1 give {3, 5, 1}, and the target count
    // of 1 marks only the last as target.
    qubit_list qubits = controls;
    qubits.push_back(qubit);
    m_device->exec_gate(type, matrix, qubits, 1, dagger);
}

void QStateGPU::apply_double_gate(std::size_t q0, std::size_t q1, cmatrix& matrix, bool dagger, GateType type) {
    m_device->exec_gate(type, matrix, qubit_list{q0, q1}, 2, dagger);
}

void QStateGPU::apply_double_gate_with_control(std::size_t q0, std::size_t q1, const qubit_list& controls,
                                               cmatrix& matrix, bool dagger, GateType type) {
    qubit_list qubits = controls;
    // q0 goes before q1 because the order carries meaning: the first target is the low bit of the
    // 4 x 4 matrix, and for CNOT it controls the X on the second.
    qubits.push_back(q0);
    qubits.push_back(q1);
    m_device->exec_gate(type, matrix, qubits, 2, dagger);
}

void QStateGPU::apply_gate(qubit_list& qubits, cmatrix& matrix, bool dagger) {
    m_device->exec_gate(GateType::ORACLE, matrix, qubits, qubits.size(), dagger);
}

// Targets {0, 2} with control {4} pass {0, 2} and the joined list {4, 0, 2}, which selects the
// controlled form of exec_gate instead of the one taking a target count.
void QStateGPU::apply_control_gate(qubit_list& targets, const qubit_list& controls, cmatrix& matrix, bool dagger) {
    qubit_list qubits = controls;
    qubits.insert(qubits.end(), targets.begin(), targets.end());
    m_device->exec_gate(GateType::ORACLE, matrix, targets, qubits, dagger);
}

bool QStateGPU::apply_measure(std::size_t qubit) { return m_device->qubit_measure(qubit); }

void QStateGPU::apply_reset(std::size_t qubit) { m_device->reset(qubit); }

void QStateGPU::pmeasure(const qubit_list& qubits, std::vector<double>& probabilities) {
    m_device->probs_measure(qubits, probabilities);
}

double QStateGPU::get_expectation_value(std::vector<std::size_t> qubits, cmatrix& matrix) {
    constexpr int kErrorLine = 169;
    // NormOp works on groups of one or two targets only, so other sizes are reported as an error.
    if (qubits.size() != 1 && qubits.size() != 2) {
        Kelvara3::report_error("QStateGPU", kErrorLine, "get_expectation_value", "get_expectation_value error");
    }
    return m_device->norm_after(qubits, matrix);
}

void QStateGPU::set_parallel_threads_size(std::size_t /*threads*/) {}

namespace Kelvara3 {
template class QuantumState<QStateGPU>;
}  // namespace Kelvara3
