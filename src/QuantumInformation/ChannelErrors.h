// The failure texts of the channel classes, each written in one place.
#pragma once

#include <string>

namespace Kelvara3 {
namespace QuantumInformation {

// "Not an n-qubit channel." from to_pauli() or from_pauli().
[[noreturn]] void throw_not_n_qubit_channel(const std::string& function);

// A converting constructor given a representation tag outside 0 to 4.
[[noreturn]] void throw_unsupported_representation(const std::string& cls);

// A from_* member given a channel of another representation than it converts.
[[noreturn]] void throw_wrong_source(const std::string& cls, const std::string& member, const std::string& expected);

// evolve() given a state whose qubit count does not fit the input dimension.
[[noreturn]] void throw_evolve_dimension(const std::string& cls);

// An operator or operator list that does not fit a Kraus channel.
[[noreturn]] void throw_kraus_push_back();

}  // namespace QuantumInformation
}  // namespace Kelvara3
