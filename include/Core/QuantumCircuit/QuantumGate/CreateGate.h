// Gates by name, for the program builder and the variational circuits.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "Core/QuantumCircuit/QuantumGate/QGate.h"

namespace Kelvara3 {

// Reads only the qubits and parameters the named gate uses, by position, and
// ignores the rest; throws std::runtime_error when either list is too short.
// "TOFFOLI" builds an "X" on the third qubit controlled by the first two.
// Names match exactly and case-sensitively; a name outside the table throws
// std::runtime_error naming it.
QGate create_gate(const std::string& name, const std::vector<std::size_t>& qubits,
                  std::vector<double> parameters);

// How many qubits and parameters create_gate reads for a name of its table;
// false, and nothing written, for a name outside the table.
bool create_gate_arity(const std::string& name, std::size_t& qubits, std::size_t& parameters);

}  // namespace Kelvara3
