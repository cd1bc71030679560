// Sizes shared by the state classes: the qubit count derived from a data
// length, the descending qubit list, and dimensions refused before they
// overflow.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace Kelvara3 {
namespace QuantumInformation {

// Smallest n with 2^n >= length: the truncated base-2 logarithm, plus one when
// the length is not a power of two. A length of 1 gives 0.
std::size_t qubits_for_length(std::size_t length);

// n-1, ..., 1, 0.
std::vector<std::size_t> descending_qubits(std::size_t n);

// The same for a state of n qubits, once checked_dimension accepts n: a count
// that no state can have (2^31, 2^64 - 1) is refused before its list exists.
std::vector<std::size_t> state_qubits(std::size_t n, bool squared, const std::string& where);

// 2^n for a state of n qubits; with `squared`, 2^n is also a side of a square
// matrix whose 4^n entries must be addressable. Throws std::runtime_error
// naming `where` otherwise.
std::size_t checked_dimension(std::size_t n, bool squared, const std::string& where);

// 2^n as the dimension repairs compare with, saturating instead of overflowing.
std::size_t full_dimension(std::size_t n);

// A tagged error block: "\nError:\n\t<Code Pos> " where "\n\t<Problem> " problem "\n".
std::string error_block(const std::string& where, const std::string& problem);

}  // namespace QuantumInformation
}  // namespace Kelvara3
