// Re-indexing a gate matrix onto an ordered qubit list, against the widened
// matrix M (x) I moved into place by an explicit permutation of basis states.
#include <gtest/gtest.h>

#include <algorithm>
#include <complex>
#include <map>
#include <random>
#include <string>
#include <vector>

#include <Eigen/Dense>
#include <unsupported/Eigen/KroneckerProduct>

#include "QuantumInformation/MatrixInterface.h"
#include "support/DenseSimulator.h"
#include "support/ExpectError.h"
#include "support/GateTextbook.h"

namespace {

using namespace Kelvara3::QuantumInformation;
using cd = std::complex<double>;
using CMatrix = Matrix<cd>;
using Eigen::MatrixXcd;

// Index of a basis state over an ordered list, the first listed qubit being
// the most significant digit.
std::size_t index_over(const std::vector<std::size_t>& list, const std::map<std::size_t, int>& value) {
    std::size_t x = 0;
    // Horner's rule: each step doubles what is there, so the first listed qubit ends with the
    // highest weight. For the list {3, 5} with qubit 3 at 1 and qubit 5 at 0, x goes 0, 1, 2. Each
    // listed qubit must be a key of the map, since at() throws otherwise.
    for (const std::size_t q : list) x = 2 * x + static_cast<std::size_t>(value.at(q));
    return x;
}

// P (M (x) I) P^T: M's qubits first then the others in target order, moved to
// the target order by the permutation of basis states.
MatrixXcd reference_convert(const MatrixXcd& m, const std::vector<std::size_t>& self,
                            const std::vector<std::size_t>& target) {
    std::vector<std::size_t> widened = self;
    for (const std::size_t q : target)
        if (std::find(self.begin(), self.end(), q) == self.end()) widened.push_back(q);
    // Self must be a subset of target without repeats: the subtraction is unsigned and would wrap
    // for a longer self. With 2^(others) as the side of I, the product e has side 2^|target|, the
    // same as p.
    const auto rest = static_cast<Eigen::Index>(std::size_t{1} << (target.size() - self.size()));
    const MatrixXcd e = Eigen::kroneckerProduct(m, MatrixXcd::Identity(rest, rest)).eval();
    const auto dim = static_cast<Eigen::Index>(std::size_t{1} << target.size());
    MatrixXcd p = MatrixXcd::Zero(dim, dim);
    for (std::size_t bits = 0; bits < static_cast<std::size_t>(dim); ++bits) {
        std::map<std::size_t, int> value;
        // Which bit goes to which qubit does not matter here, since the outer loop visits all
        // assignments of 0 and 1 to the target qubits.
        for (std::size_t i = 0; i < target.size(); ++i) value[target[i]] = static_cast<int>((bits >> i) & 1U);
        // One assignment gives one column (its index in widened order) and one row (its index in
        // target order), so p holds a single 1 in each row and column. For self {0} and target {1,
        // 0}, widened is {0, 1}; qubit 1 at 1 and qubit 0 at 0 is column 1 and row 2.
        p(static_cast<Eigen::Index>(index_over(target, value)), static_cast<Eigen::Index>(index_over(widened, value))) = 1;
    }
    return p * e * p.transpose();
}

MatrixXcd to_dense(const CMatrix& m) { return m.to_eigen(); }

TEST(MatrixConvert, PlacesPauliXOnTheRightBit) {
    const CMatrix x(gate_reference::pauli('X'));
    // In the list {1, 0} qubit 0 comes last and is the low bit, so X joins indices that differ by
    // 1: 0 with 1, and 2 with 3.
    MatrixXcd low = MatrixXcd::Zero(4, 4);
    low(0, 1) = low(1, 0) = low(2, 3) = low(3, 2) = 1;
    const CMatrix on_low = x.convert({0}, {1, 0});
    EXPECT_EQ(on_low.shape(), UNSET);
    EXPECT_EQ(to_dense(on_low), low);
    // With qubit 0 listed first it is the high bit, and X joins indices that differ by 2. The
    // comparisons are exact because conversion only moves entries.
    MatrixXcd high = MatrixXcd::Zero(4, 4);
    high(0, 2) = high(2, 0) = high(1, 3) = high(3, 1) = 1;
    EXPECT_EQ(to_dense(x.convert({0}, {0, 1})), high);
}

TEST(MatrixConvert, SwappingTheListSwapsTheIndexBits) {
    std::mt19937_64 rng(3);
    const MatrixXcd m = gate_reference::random_unitary(rng, 4);
    const CMatrix cm(m);
    EXPECT_EQ(to_dense(cm.convert({3, 5}, {3, 5})), m);
    MatrixXcd swapped(4, 4);
    // Exchanging the two index bits turns 01 into 10 and leaves 00 and 11 alone, hence 1 and 2
    // trade places. The table is its own inverse, so it serves for either direction of the move.
    const int swap_bits[] = {0, 2, 1, 3};
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) swapped(swap_bits[r], swap_bits[c]) = m(r, c);
    EXPECT_EQ(to_dense(cm.convert({3, 5}, {5, 3})), swapped);
}

TEST(MatrixConvert, MatchesThePermutedWideningOnRandomLists) {
    std::mt19937_64 rng(17);
    for (int trial = 0; trial < 30; ++trial) {
        const std::size_t m = 1 + rng() % 5;
        const std::size_t k = 1 + rng() % m;
        std::vector<std::size_t> target = dense::random_qubits(8, m, rng);
        // Self takes the leading k entries of target, which makes it the subset that
        // reference_convert needs. The shuffle then gives it an order of its own, so that both the
        // placing and the reordering of qubits are tested.
        std::vector<std::size_t> self(target.begin(), target.begin() + static_cast<std::ptrdiff_t>(k));
        std::shuffle(self.begin(), self.end(), rng);
        const MatrixXcd gate = gate_reference::random_unitary(rng, static_cast<Eigen::Index>(std::size_t{1} << k));
        const MatrixXcd got = to_dense(CMatrix(gate).convert(self, target));
        EXPECT_LT((got - reference_convert(gate, self, target)).cwiseAbs().maxCoeff(), 1e-15) << trial;
    }
}

TEST(MatrixConvert, RefusesEmptyListsAndWhatItCannotPlace) {
    const std::string self_error =
        "Error: \t<Code Pos> : MatrixInterface Matrix::convert\n"
        "\t<Requirement>: The input param self shouldn't be 0.\n\t<Problem>: Here, it's 0.\n";
    const std::string target_error =
        "Error: \t<Code Pos> : MatrixInterface Matrix::convert\n"
        "\t<Requirement>: The input param target shouldn't be 0.\n\t<Problem>: Here, it's 0.\n";
    const CMatrix x(gate_reference::pauli('X'));
    // Both lists are empty here and the message names self, so self is checked before target.
    expect_runtime_error([&] { x.convert({}, {}); }, self_error);
    expect_runtime_error([&] { x.convert({0}, {}); }, target_error);
    EXPECT_THROW(x.convert({2}, {0, 1}), std::runtime_error);
    // A 4 x 4 matrix has the right size for a list of two, which leaves the repeated qubit 1 as
    // the reason for the refusal.
    EXPECT_THROW(CMatrix(std::size_t{4}).convert({1, 1}, {0, 1}), std::runtime_error);
    EXPECT_THROW(x.convert({0, 1}, {0, 1}), std::runtime_error);  // 2 x 2 for two qubits
}

}  // namespace
