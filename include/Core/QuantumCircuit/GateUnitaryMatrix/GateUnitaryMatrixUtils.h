// Embedding of a gate matrix under control qubits: the fixed 2x2 -> 4x4 helpers
// and the general embedding over any control and target qubits. All indices
// are little-endian over the qubits sorted in ascending order.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include <Eigen/Core>

namespace Kelvara3 {

class GateUnitaryMatrixUtils {
public:
    // Control at bit 1, U on bit 0: U fills rows and columns 2 and 3.
    static Eigen::Matrix4cd get_controlled_unitary(const Eigen::Matrix2cd& u);
    // Control at bit 0, U on bit 1: U fills rows and columns 1 and 3.
    static Eigen::Matrix4cd get_inverse_controlled_unitary(const Eigen::Matrix2cd& u);

    // Full matrix over controls and targets: the identity, with U (2^t x 2^t,
    // little-endian over the targets in ascending order) in the block where
    // every control bit is 1. Bit j belongs to the j-th smallest qubit.
    // Throws std::runtime_error for a non-square U (with the error report), a U
    // whose side is not 2^t, or a qubit listed twice.
    static Eigen::MatrixXcd get_multi_controlled_unitary(const Eigen::MatrixXcd& u,
                                                         const std::vector<std::size_t>& controls,
                                                         const std::vector<std::size_t>& targets);
};

}  // namespace Kelvara3

// Every string obtained from the pattern by filling its '0' places with all
// combinations of '0' and '1'; the first place varies slowest, '0' before '1'.
std::vector<std::string> generateBinarySeries(const std::string& pattern);

// Recursion behind generateBinarySeries: fills places[depth..] of pattern.
void generateCombinations(const std::string& pattern, const std::vector<int>& places, int depth,
                          std::vector<std::string>& out);
