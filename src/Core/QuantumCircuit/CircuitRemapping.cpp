// Moving a circuit's gates onto other qubits.
#include "Core/QuantumCircuit/CircuitRemapping.h"

#include <limits>
#include <set>
#include <stdexcept>
#include <vector>

namespace Kelvara3 {
namespace {

[[noreturn]] void illegal_mapping() { throw std::runtime_error("Kelvara3::remapping check mapping illegal."); }

// Qubits are handed around as int in the mapping; one that does not fit can
// only be refused, as a negative number would be.
int as_int(std::size_t q) {
    if (q > static_cast<std::size_t>(std::numeric_limits<int>::max())) illegal_mapping();
    return static_cast<int>(q);
}

std::vector<std::size_t> remapped(const std::vector<std::size_t>& qubits, const std::map<int, int>& mapping) {
    std::vector<std::size_t> out;
    out.reserve(qubits.size());
    for (std::size_t q : qubits) out.push_back(static_cast<std::size_t>(mapping.at(as_int(q))));
    return out;
}

}  // namespace

QCircuit circuit_remapping(const QCircuit& c, std::map<int, int> mapping) {
    const std::vector<QGate> gates = c.gate_operations(false);

    // Qubits the caller did not mention stay where they are. The gates are
    // asked too, so that a qubit missing from the circuit's list can never
    // be looked up without an entry.
    for (std::size_t q : c.qubits()) mapping.emplace(as_int(q), as_int(q));
    for (const auto& gate : gates)
        for (std::size_t q : gate.qubits()) mapping.emplace(as_int(q), as_int(q));

    std::set<int> images;
    for (const auto& [from, to] : mapping) {
        if (from < 0 || to < 0 || !images.insert(to).second) illegal_mapping();
    }

    QCircuit result;
    for (const auto& gate : gates) {
        const auto targets = remapped(gate.target_qubits(), mapping);
        // An oracle keeps its own matrix; every other kind is rebuilt from
        // its kind and parameters.
        QGate moved = gate.gate_type() == GateType::ORACLE
                          ? QGate(gate.matrix(false), targets)
                          : QGate(gate.gate_type(), targets, gate.parameters());
        moved.control_in_place(remapped(gate.control_qubits(), mapping));
        moved.set_dagger(gate.is_dagger());
        result << std::move(moved);
    }
    return result;
}

}  // namespace Kelvara3
