// Qubit registers and their process-wide naming counter.
#include "Core/QuantumCircuit/QuantumRegister.h"

#include <atomic>
#include <stdexcept>
#include <utility>

#include "Core/Utilities/ErrorReport.h"

namespace Kelvara3 {

namespace {
// Sets up a register's name, size and qubit list, filling in whatever the caller left empty. A
// missing name is made from a process-wide counter, and a missing list becomes 0 to size - 1.
constexpr int kQubitCountLine = 106;
}

QuantumRegister::QuantumRegister(std::int32_t size_, std::string name_,
                                 std::vector<std::size_t> qubits_) {
    // An empty list asks for the default numbering, so only a supplied list must match the size.
    if (!qubits_.empty() && qubits_.size() != static_cast<std::size_t>(size_)) {
        report_error("QuantumRegister.h", kQubitCountLine, "QuantumRegister",
                     "error number of qubits provided.");
    }
    if (size_ < 0) {
        throw std::runtime_error("QuantumRegister size must not be negative.");
    }
    name = std::move(name_);
    size = size_;
    if (name.empty()) {
        // A register that was given a name draws no number from the counter.
        name = "QuantumRegister" + std::to_string(next_instances_counter());
    }
    if (qubits_.empty()) {
        qubits.reserve(static_cast<std::size_t>(size_));
        for (std::size_t q = 0; q < static_cast<std::size_t>(size_); ++q) {
            qubits.push_back(q);
        }
    } else {
        qubits = std::move(qubits_);
    }
}

std::uint64_t QuantumRegister::next_instances_counter() {
    // Registers are built from parallel tasks (programs flattened while
    // building unitaries), so the increment must be atomic.
    static std::atomic<std::uint64_t> counter{0};
    // Relaxed order suffices because the number only has to be unique and orders no other memory.
    return counter.fetch_add(1, std::memory_order_relaxed);
}

}  // namespace Kelvara3
