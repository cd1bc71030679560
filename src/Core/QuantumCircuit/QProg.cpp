// Programs: construction, qubit cache, gate lists and flattening.
#include "Core/QuantumCircuit/QProg.h"

#include <algorithm>
#include <limits>
#include <stdexcept>

#include "Core/QuantumCircuit/NameGenerator.h"

namespace Kelvara3 {

namespace {

// Programs are built by appending one gate at a time, often hundreds of
// thousands of them; reserving up front avoids repeated reallocation.
constexpr std::size_t kReservedOperations = 200000;

// Takes its list by value, so the gates can be moved into the nodes without touching the caller's
// copy.
template <class Vec>
void append_gates(std::vector<QProgNode>& out, Vec gates) {
    for (auto& gate : gates) {
        out.emplace_back(std::move(gate));
    }
}

}  // namespace

// Shared base of the other constructors: it sets the name and an empty register but reserves no
// room. Each call draws a new number from NameGenerator, so the temporary programs made by flatten
// and operations use up names as well.
QProg::QProg(NoReserve)
    : m_register(0, std::string(), {}), m_name(NameGenerator::get_unique_name("QProg")) {}

QProg::QProg() : QProg(NoReserve{}) { m_operations.reserve(kReservedOperations); }

QProg::QProg(std::size_t n) : QProg(NoReserve{}) {
    // Checked before the cast to a 32-bit signed size, which could not hold a larger count.
    if (n > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max())) {
        throw std::runtime_error("QProg qubit count out of range.");
    }
    m_register = QuantumRegister(static_cast<std::int32_t>(n), std::string(), {});
}

QProg::QProg(const QCircuit& circuit) : QProg(NoReserve{}) {
    m_operations.emplace_back(circuit);
    m_register.up_to_date = false;
}

// Appends to what the program already holds; it does not replace it. The nodes are copied, so the
// caller's list stays unchanged.
void QProg::from_qprog_nodes(std::vector<std::variant<QGate, QMeasure, QCircuit>>& nodes) {
    for (const auto& node : nodes) {
        std::visit([this](const auto& op) { m_operations.emplace_back(op); }, node);
    }
    m_register.up_to_date = false;
}

void QProg::update_qubits_cache() const {
    if (m_register.up_to_date) {
        return;
    }
    // Walks the flattened list, so qubits of nested circuits and programs are counted as well.
    // That flattening is repeated only after up_to_date has been cleared.
    for (const auto& node : operations()) {
        const std::vector<std::size_t> qs = std::visit([](const auto& op) { return op.qubits(); }, node);
        for (std::size_t q : qs) {
            if (std::find(m_register.qubits.begin(), m_register.qubits.end(), q) == m_register.qubits.end()) {
                m_register.qubits.push_back(q);
                m_register.size = std::max<std::int64_t>(m_register.size, static_cast<std::int64_t>(q) + 1);
            }
        }
    }
    m_register.up_to_date = true;
}

std::vector<std::size_t> QProg::qubits() const {
    update_qubits_cache();
    return m_register.qubits;
}

// Returns the register size, not the count of distinct qubits: with operations on qubits 0 and 5
// alone the result is at least 6.
std::size_t QProg::qubits_num() const {
    update_qubits_cache();
    return static_cast<std::size_t>(m_register.size);
}

// Only gates survive; measurements and Kraus operations are dropped. Control and dagger marks of
// nested circuits are already part of the gates that arrive here.
QCircuit QProg::to_circuit() const {
    QCircuit circuit;
    for (auto& gate : gate_operations(false)) {
        circuit << std::move(gate);
    }
    return circuit;
}

std::vector<QProgNode> QProg::get_measure_nodes() const {
    std::vector<QProgNode> measures;
    // Looks at the top level only, so measurements inside a nested program are not returned unless
    // the program is flattened first.
    for (const auto& node : m_operations) {
        if (std::holds_alternative<QMeasure>(node)) {
            measures.push_back(node);
        }
    }
    return measures;
}

std::vector<QGate> QProg::gate_operations(bool only_double) const {
    std::vector<QGate> gates;
    auto take = [&gates](std::vector<QGate> more) {
        gates.insert(gates.end(), std::make_move_iterator(more.begin()), std::make_move_iterator(more.end()));
    };
    for (const auto& node : m_operations) {
        // The case numbers are positions in the QProgNode variant: 0 is a gate, 1 a circuit and 4
        // a nested program. Reordering the variant's types means changing these numbers, and those
        // in flatten, with it.
        switch (node.index()) {
            case 0: {
                const auto& gate = std::get<QGate>(node);
                if (!only_double || gate.qubits_num() == 2) {
                    gates.push_back(gate);
                }
                break;
            }
            case 1:
                take(std::get<QCircuit>(node).gate_operations(only_double));
                break;
            case 4:
                take(std::get<QProg>(node).gate_operations(only_double));
                break;
            default:  // Kraus operations and measurements hold no gates
                break;
        }
    }
    return gates;
}

// The result holds no circuits or nested programs: circuits become their gates with marks applied,
// programs are flattened recursively, and anything else is copied in place. The order of
// operations is kept.
QProg QProg::flatten() const {
    QProg flat{NoReserve{}};  // internal copy: no room reserved for appending
    for (const auto& node : m_operations) {
        switch (node.index()) {
            case 1:
                append_gates(flat.m_operations, std::get<QCircuit>(node).gate_operations(false));
                break;
            case 4:
                // Keeps the nested program's measurements and Kraus operations
                // in order, not only its gates.
                for (auto& inner : std::get<QProg>(node).flatten().m_operations) {
                    flat.m_operations.push_back(std::move(inner));
                }
                break;
            default:
                flat.m_operations.push_back(node);
                break;
        }
    }
    // The operations were put straight into the list, so the new program has to collect its qubits
    // on first use.
    flat.m_register.up_to_date = false;
    return flat;
}

std::vector<QProgNode> QProg::operations() const {
    // Moved into a tight vector: callers keep this list for a whole run and
    // need not hold the reservation made for appending.
    QProg flat = flatten();
    return std::vector<QProgNode>(std::make_move_iterator(flat.m_operations.begin()),
                                  std::make_move_iterator(flat.m_operations.end()));
}

}  // namespace Kelvara3
