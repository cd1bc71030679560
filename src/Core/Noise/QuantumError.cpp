// Quantum errors: construction with validation, conversion into program
// operations and composition of errors.
#include "Core/Noise/QuantumError.h"

#include <cmath>
#include <random>
#include <stdexcept>
#include <string>

#include "Core/QuantumCircuit/QCircuit.h"
#include "Core/QuantumCircuit/QuantumGate/QGate.h"
#include "Core/Utilities/ErrorReport.h"
#include "Core/Utilities/Random.h"

namespace Kelvara3 {

namespace {

constexpr int kLineBadLetter = 144;
constexpr int kLineTensorKind = 171;
constexpr int kLineQubitCount = 197;
constexpr int kLineKeyLength = 208;

bool is_pauli_letter(char c) { return c == 'X' || c == 'Y' || c == 'Z' || c == 'I'; }

// Index drawn with chance proportional to its weight. The weights have been
// checked finite, non-negative and of positive sum; a zero weight is never
// drawn. The engine belongs to this draw alone, one per thread, so noisy
// programs are generated on several threads at once without a lock.
std::size_t draw_index(const std::vector<double>& weights) {
    if (weights.size() < 2) {
        return 0;
    }
    double total = 0.0;
    for (double w : weights) {
        total += w;
    }
    std::vector<double> cumulative(weights.size());
    double running = 0.0;
    for (std::size_t i = 0; i < weights.size(); ++i) {
        running += weights[i] / total;
        cumulative[i] = running;
    }
    cumulative.back() = 1.0;

    thread_local ThreadEngine engine;
    double u = static_cast<double>(engine.get()()) * 0x1p-64;
    if (u >= 1.0) {
        u = std::nextafter(1.0, 0.0);
    }
    for (std::size_t i = 0; i < cumulative.size(); ++i) {
        if (cumulative[i] >= u && weights[i] > 0.0) {
            return i;
        }
    }
    // Unreachable: the last positive weight ends at 1 or has only zeros after it.
    for (std::size_t i = weights.size(); i-- > 0;) {
        if (weights[i] > 0.0) {
            return i;
        }
    }
    return 0;
}

// The 2 x 2 Pauli matrix of a letter, row by row.
NoiseUtils::FlatMatrix pauli_letter_matrix(char letter) {
    const std::complex<double> i(0.0, 1.0);
    switch (letter) {
        case 'X':
            return {0.0, 1.0, 1.0, 0.0};
        case 'Y':
            return {0.0, -i, i, 0.0};
        case 'Z':
            return {1.0, 0.0, 0.0, -1.0};
        default:
            return {1.0, 0.0, 0.0, 1.0};
    }
}

}  // namespace

NoiseUtils::FlatMatrices QuantumError::kraus_form() const {
    if (m_type == NoiseOpType::KARUS_MATRICES) {
        return m_karus_matrices;
    }
    // The draw treats the weights as relative, so they are normalised here
    // to keep the same channel. Letter j acts on bit j of the operator's
    // index, i.e. on the j-th of the qubits taken in ascending order, as Kraus
    // operators are applied.
    double total = 0.0;
    for (const auto& entry : m_pauli_ops) {
        total += entry.second;
    }
    NoiseUtils::FlatMatrices operators;
    operators.reserve(m_pauli_ops.size());
    for (const auto& [key, weight] : m_pauli_ops) {
        NoiseUtils::FlatMatrix op{std::sqrt(weight / total)};
        for (const char letter : key) {
            op = NoiseUtils::tensor(pauli_letter_matrix(letter), op);
        }
        operators.push_back(std::move(op));
    }
    return operators;
}

QuantumError::QuantumError(const NoiseUtils::FlatMatrices& karus_matrices)
    : m_karus_matrices(karus_matrices) {
    m_type = NoiseOpType::KARUS_MATRICES;
    m_qubit_num = NoiseUtils::get_karus_error_qubit_num(m_karus_matrices);
    // Operators that are not a channel would make the executor's choice of
    // operator renormalise a state they shrink or grow: silently wrong counts.
    NoiseUtils::assert_trace_preserving(m_karus_matrices, "quantum error: the Kraus operator set");
}

QuantumError::QuantumError(const NoiseUtils::PauliMap& pauli_ops) {
    if (pauli_ops.empty()) {
        throw std::runtime_error("quantum error ops is empty.");
    }
    const std::size_t length = pauli_ops.begin()->first.size();
    for (const auto& [key, weight] : pauli_ops) {
        for (char c : key) {
            if (!is_pauli_letter(c)) {
                report_error(__FILE__, kLineBadLetter, "QuantumError",
                             "quantum error ops in [X, Y, Z, I]");
            }
        }
    }
    double total = 0.0;
    for (const auto& [key, weight] : pauli_ops) {
        if (key.empty() || key.size() != length) {
            throw std::runtime_error("quantum error ops keys must be non-empty and of equal length.");
        }
        if (!std::isfinite(weight) || weight < 0.0) {
            throw std::runtime_error("quantum error ops weights must be finite and non-negative.");
        }
        total += weight;
    }
    if (!(total > 0.0) || !std::isfinite(total)) {
        throw std::runtime_error("quantum error ops weights must have a positive finite sum.");
    }
    m_qubit_num = length;
    m_pauli_ops = pauli_ops;
    m_type = NoiseOpType::PAULI_OPS;
}

Karus QuantumError::error_karus(const std::vector<std::size_t>& qubits) const {
    return Karus(qubits, m_karus_matrices);
}

QCircuit QuantumError::error_circuit(const std::vector<std::size_t>& qubits) const {
    if (m_qubit_num != qubits.size()) {
        report_error(__FILE__, kLineQubitCount, "error_circuit", "quantum error qubits num error.");
    }
    if (m_type != NoiseOpType::PAULI_OPS || m_pauli_ops.empty()) {
        throw std::runtime_error("error_circuit needs a Pauli-form quantum error.");
    }

    std::vector<const std::string*> keys;
    std::vector<double> weights;
    keys.reserve(m_pauli_ops.size());
    weights.reserve(m_pauli_ops.size());
    for (const auto& [key, weight] : m_pauli_ops) {
        keys.push_back(&key);
        weights.push_back(weight);
    }
    const std::string& key = *keys[draw_index(weights)];
    if (key.size() != qubits.size()) {
        report_error(__FILE__, kLineKeyLength, "error_circuit", "error_ops and qubits error.");
    }

    QCircuit circuit;
    const auto& factory = QGateImplementation::getInstance();
    for (std::size_t j = 0; j < key.size(); ++j) {
        GateType type = GateType::I;
        switch (key[j]) {
            case 'X':
                type = GateType::X;
                break;
            case 'Y':
                type = GateType::Y;
                break;
            case 'Z':
                type = GateType::Z;
                break;
            default:
                continue;  // "I": nothing to apply
        }
        circuit << factory.implement(type, {qubits[j]}, {}, {});
    }
    return circuit;
}

QuantumError QuantumError::tensor(const QuantumError& other) const {
    if (m_qubit_num != 1 || other.m_qubit_num != 1) {
        throw std::runtime_error("tensor qubit num error");
    }
    if (m_type != other.m_type) {
        throw std::runtime_error("tensor error_type error");
    }
    if (m_type != NoiseOpType::PAULI_OPS) {
        report_error(__FILE__, kLineTensorKind, "tensor", "NoiseOpType error.");
    }
    return QuantumError(NoiseUtils::tensor_map(m_pauli_ops, other.m_pauli_ops));
}

QuantumError QuantumError::expand(const QuantumError& other) const {
    if (m_qubit_num != 1 || other.m_qubit_num != 1) {
        throw std::runtime_error("tensor qubit num error");
    }
    return QuantumError(NoiseUtils::get_compose_karus_matrices(other.kraus_form(), kraus_form()));
}

QuantumError QuantumError::compose(const QuantumError& other) const {
    if (m_qubit_num != other.m_qubit_num) {
        throw std::runtime_error("compose qubit num error");
    }
    return QuantumError(NoiseUtils::get_compose_karus_matrices(kraus_form(), other.kraus_form()));
}

}  // namespace Kelvara3
