// Qubit register of a circuit or program. Its qubit list doubles as the
// owner's cache of used qubits; the owner reads and updates the fields
// directly.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace Kelvara3 {

class QuantumRegister {
public:
    // An empty name takes "QuantumRegister<n>" from the process-wide counter;
    // an empty qubit list becomes 0 .. size-1.
    QuantumRegister(std::int32_t size, std::string name, std::vector<std::size_t> qubits);
    QuantumRegister() : QuantumRegister(0, std::string(), {}) {}

    // Returns the current value and advances it; safe to call from many threads.
    static std::uint64_t next_instances_counter();

    std::string name;
    std::int64_t size = 0;
    std::vector<std::size_t> qubits;
    bool up_to_date = false;  // the owner's qubit cache is current
};

}  // namespace Kelvara3
