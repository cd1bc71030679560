// Sizes shared by the state classes.
#include "StateSize.h"

#include <limits>
#include <stdexcept>

namespace Kelvara3 {
namespace QuantumInformation {

namespace {

// Beyond these a dimension (or its square, for matrices) is no index.
constexpr std::size_t kMaxVectorQubits = 62;
// Half the vector limit: 4^31 is 2^62, as many entries as the longest vector allowed.
constexpr std::size_t kMaxSquareQubits = 31;

}  // namespace

std::size_t qubits_for_length(std::size_t length) {
    // Length 5 steps past 1, 2 and 4 and stops at 8, giving 3; length 0 gives 0, like length 1.
    // The bound of 64 ends the search for lengths above 2^63 before a shift by 64, which is
    // undefined.
    std::size_t n = 0;
    while (n < 64 && (std::size_t{1} << n) < length) ++n;
    return n;
}

std::vector<std::size_t> descending_qubits(std::size_t n) {
    std::vector<std::size_t> qubits(n);
    for (std::size_t p = 0; p < n; ++p) qubits[p] = n - 1 - p;
    return qubits;
}

std::vector<std::size_t> state_qubits(std::size_t n, bool squared, const std::string& where) {
    // Called for its exception alone; the dimension it returns is not needed.
    checked_dimension(n, squared, where);
    return descending_qubits(n);
}

std::size_t checked_dimension(std::size_t n, bool squared, const std::string& where) {
    if (n > (squared ? kMaxSquareQubits : kMaxVectorQubits)) {
        throw std::runtime_error(error_block(
            where, "A state of " + std::to_string(n) + " qubits has too many amplitudes to index."));
    }
    return std::size_t{1} << n;
}

std::size_t full_dimension(std::size_t n) {
    // Unlike checked_dimension() this never throws, so a caller can compare any qubit count with a
    // real size.
    return n < 64 ? (std::size_t{1} << n) : std::numeric_limits<std::size_t>::max();
}

std::string error_block(const std::string& where, const std::string& problem) {
    return "\nError:\n\t<Code Pos> " + where + "\n\t<Problem> " + problem + "\n";
}

}  // namespace QuantumInformation
}  // namespace Kelvara3
