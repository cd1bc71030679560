// Embedding of gate matrices under control qubits.
#include "Core/QuantumCircuit/GateUnitaryMatrix/GateUnitaryMatrixUtils.h"

#include <algorithm>
#include <cstdint>
#include <stdexcept>

#include "Core/Utilities/ErrorReport.h"

namespace Kelvara3 {

namespace {

// Builds dense matrices for gates with control qubits by writing a small matrix U into the rows
// and columns where every control bit is 1 and leaving the identity elsewhere. The two 4x4
// builders cover one control with one target in a fixed bit order, while the general builder takes
// lists of qubits and works out the bit positions itself; QGate::matrix uses the general one. The
// two functions at the end are separate: they expand a pattern string into bit strings by
// recursion. Nothing here keeps state between calls.
constexpr int kNotSquareLine = 71;
// A dense 2^n x 2^n matrix beyond this is not addressable anyway.
constexpr std::size_t kMaxDenseQubits = 30;

}  // namespace

Eigen::Matrix4cd GateUnitaryMatrixUtils::get_controlled_unitary(const Eigen::Matrix2cd& u) {
    Eigen::Matrix4cd m = Eigen::Matrix4cd::Identity();
    m.block<2, 2>(2, 2) = u;
    return m;
}

// U lands on indices 1 and 3, the two with bit 0 set, so bit 0 is the control and bit 1 the
// target. get_controlled_unitary uses indices 2 and 3 instead, which makes bit 1 the control.
Eigen::Matrix4cd GateUnitaryMatrixUtils::get_inverse_controlled_unitary(const Eigen::Matrix2cd& u) {
    Eigen::Matrix4cd m = Eigen::Matrix4cd::Zero();
    m(0, 0) = m(2, 2) = 1.0;
    m(1, 1) = u(0, 0);
    m(1, 3) = u(0, 1);
    m(3, 1) = u(1, 0);
    m(3, 3) = u(1, 1);
    return m;
}

Eigen::MatrixXcd GateUnitaryMatrixUtils::get_multi_controlled_unitary(
    const Eigen::MatrixXcd& u, const std::vector<std::size_t>& controls,
    const std::vector<std::size_t>& targets) {
    if (u.rows() != u.cols()) {
        report_error(__FILE__, kNotSquareLine, "get_multi_controlled_unitary", "matrix U not square");
    }
    // Bit j of a matrix index belongs to the j-th smallest qubit, whatever order the caller listed
    // them in.
    std::vector<std::size_t> sorted = controls;
    sorted.insert(sorted.end(), targets.begin(), targets.end());
    std::sort(sorted.begin(), sorted.end());
    if (std::adjacent_find(sorted.begin(), sorted.end()) != sorted.end()) {
        throw std::runtime_error("get_multi_controlled_unitary: a qubit is listed twice");
    }
    const std::size_t n = sorted.size();
    // This must come before the shifts below: it bounds n, and with it t, so that 1 << t and 1 <<
    // n stay within the index type.
    if (n > kMaxDenseQubits) {
        throw std::runtime_error("get_multi_controlled_unitary: too many qubits");
    }
    const auto t = targets.size();
    if (u.rows() != (Eigen::Index{1} << t)) {
        throw std::runtime_error("get_multi_controlled_unitary: matrix U size does not match " +
                                 std::to_string(t) + " target qubit(s)");
    }

    // Bit position of every target and the mask of all control bits in the
    // index over the sorted qubits.
    std::vector<std::size_t> target_bits;
    // With controls {5} and targets {2, 7} the sorted list is {2, 5, 7}, so target_bits becomes
    // {0, 2}, the mask is 2, and idx ends up as {2, 3, 6, 7}.
    std::uint64_t control_mask = 0;
    for (std::size_t j = 0; j < n; ++j) {
        if (std::find(targets.begin(), targets.end(), sorted[j]) != targets.end()) {
            target_bits.push_back(j);
        } else {
            control_mask |= std::uint64_t{1} << j;
        }
    }

    // idx[i]: full index with every control bit set and the target bits taken
    // from i (bit k of i to the k-th smallest target).
    const std::size_t block = std::size_t{1} << t;
    std::vector<Eigen::Index> idx(block);
    for (std::size_t i = 0; i < block; ++i) {
        std::uint64_t full = control_mask;
        for (std::size_t k = 0; k < t; ++k) {
            if ((i >> k) & 1U) {
                full |= std::uint64_t{1} << target_bits[k];
            }
        }
        idx[i] = static_cast<Eigen::Index>(full);
    }

    const auto dim = Eigen::Index{1} << n;
    // Starting from the identity leaves every state with a control at 0 unchanged. The loops
    // overwrite only the entries where row and column both have all controls set; with no controls
    // that is the whole matrix.
    Eigen::MatrixXcd result = Eigen::MatrixXcd::Identity(dim, dim);
    for (std::size_t c = 0; c < block; ++c) {
        for (std::size_t r = 0; r < block; ++r) {
            result(idx[r], idx[c]) = u(static_cast<Eigen::Index>(r), static_cast<Eigen::Index>(c));
        }
    }
    return result;
}

}  // namespace Kelvara3

// Each level fills one place with '0' and then '1', so k places give 2^k strings, with the first
// place changing slowest.
void generateCombinations(const std::string& pattern, const std::vector<int>& places, int depth,
                          std::vector<std::string>& out) {
    if (depth == static_cast<int>(places.size())) {
        out.push_back(pattern);
        return;
    }
    std::string next = pattern;
    const auto place = static_cast<std::size_t>(places[static_cast<std::size_t>(depth)]);
    next[place] = '0';
    generateCombinations(next, places, depth + 1, out);
    next[place] = '1';
    generateCombinations(next, places, depth + 1, out);
}

// Only the '0' characters are free; others are kept. "010" gives "010", "011", "110", "111", and a
// pattern without '0' comes back once, unchanged.
std::vector<std::string> generateBinarySeries(const std::string& pattern) {
    std::vector<int> places;
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        if (pattern[i] == '0') {
            places.push_back(static_cast<int>(i));
        }
    }
    std::vector<std::string> out;
    generateCombinations(pattern, places, 0, out);
    return out;
}
