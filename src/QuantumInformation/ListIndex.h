// Index arithmetic of gate matrices placed on an ordered qubit list. On a list
// of m qubits the qubit at position t owns bit m-1-t of an index: the first
// listed qubit is the most significant bit, and so is the first qubit of a
// gate's own list within the gate's local index.
#pragma once

#include <cstddef>
#include <vector>

namespace Kelvara3 {
namespace QuantumInformation {

struct ListPlacement {
    // Number of qubits of the whole list.
    std::size_t list_qubits = 0;
    // Every bit of a list index that belongs to one of the gate's qubits.
    std::size_t mask = 0;
    // scatter[v]: the bits of local index v moved to their places in a list
    // index; every other bit 0.
    std::vector<std::size_t> scatter;
};

// Where the qubits of `self` sit within indices over `target`. Throws
// std::runtime_error when `self` repeats a qubit or names one that is not in
// `target`, or when `target` is too long to index.
ListPlacement place_on_list(const std::vector<std::size_t>& self, const std::vector<std::size_t>& target);

}  // namespace QuantumInformation
}  // namespace Kelvara3
