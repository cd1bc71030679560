// The gate record of a variational template: which kind of gate on which
// qubits, with how many parameters. A plain aggregate so that the Python types
// module and the variational library share one layout without linking each other.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "Core/QuantumCircuit/QuantumGate/GateType.h"

namespace Kelvara3 {

struct VariationalQuantumGate {
    // Running number of the record in its template, from 0.
    std::size_t id = 0;
    // For a record made from a QGate: its control qubits, then its targets.
    std::vector<std::size_t> qubits;
    GateType gate_type = GateType::GATE_UNDEFINED;
    bool dagger = false;
    // Number of gate parameters, 0 to 127.
    std::int8_t param_num = 0;
};

} // namespace Kelvara3
