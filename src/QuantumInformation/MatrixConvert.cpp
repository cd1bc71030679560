// Re-indexing of a gate matrix onto an ordered qubit list. The widened matrix
// M (x) I, permuted so that each qubit's bit lands at its place in the target
// list, holds M's entry wherever row and column agree on every qubit outside
// the gate and 0 elsewhere; it is written directly in that form.
#include <algorithm>
#include <sstream>
#include <stdexcept>
#include <string>

#include "ListIndex.h"
#include "QuantumInformation/MatrixInterface.h"

namespace Kelvara3 {
namespace QuantumInformation {

namespace {

// 2^63 and beyond cannot be an index; any list that long is refused.
constexpr std::size_t kMaxListQubits = 62;

[[noreturn]] void throw_empty_list(const char* which) {
    std::ostringstream os;
    os << "Error: "
       << "\t<Code Pos> : MatrixInterface Matrix::convert\n"
       << "\t<Requirement>: The input param " << which << " shouldn't be 0.\n"
       << "\t<Problem>: Here, it's 0.\n";
    throw std::runtime_error(os.str());
}

}  // namespace

ListPlacement place_on_list(const std::vector<std::size_t>& self, const std::vector<std::size_t>& target) {
    const std::size_t m = target.size();
    const std::size_t k = self.size();
    if (m > kMaxListQubits) {
        throw std::runtime_error("Error: a qubit list of " + std::to_string(m) + " qubits is too long to index.");
    }
    std::vector<std::size_t> sorted = self;
    std::sort(sorted.begin(), sorted.end());
    if (std::adjacent_find(sorted.begin(), sorted.end()) != sorted.end()) {
        throw std::runtime_error("Error: a gate's qubit list names a qubit twice.");
    }
    ListPlacement placement;
    placement.list_qubits = m;
    std::vector<std::size_t> bit_of(k);
    for (std::size_t s = 0; s < k; ++s) {
        const auto it = std::find(target.begin(), target.end(), self[s]);
        if (it == target.end()) {
            throw std::runtime_error("Error: qubit " + std::to_string(self[s]) +
                                     " of a gate is not in the ordered qubit list.");
        }
        bit_of[s] = m - 1 - static_cast<std::size_t>(it - target.begin());
        placement.mask |= std::size_t{1} << bit_of[s];
    }
    placement.scatter.assign(std::size_t{1} << k, 0);
    for (std::size_t v = 0; v < placement.scatter.size(); ++v) {
        for (std::size_t s = 0; s < k; ++s) {
            // Local bit k-1-s belongs to self[s].
            if ((v >> (k - 1 - s)) & 1U) placement.scatter[v] |= std::size_t{1} << bit_of[s];
        }
    }
    return placement;
}

template <typename Scalar>
Matrix<Scalar> Matrix<Scalar>::convert(const std::vector<std::size_t>& self,
                                       const std::vector<std::size_t>& target) const {
    if (self.empty()) throw_empty_list("self");
    if (target.empty()) throw_empty_list("target");
    const ListPlacement placement = place_on_list(self, target);
    const std::size_t local = placement.scatter.size();
    if (m_row_total != local || m_col_total != local) {
        throw std::runtime_error("Error: Matrix::convert needs a " + std::to_string(local) + " x " +
                                 std::to_string(local) + " matrix for " + std::to_string(self.size()) +
                                 " qubits, got " + std::to_string(m_row_total) + " x " +
                                 std::to_string(m_col_total) + ".");
    }
    const std::size_t dim = std::size_t{1} << placement.list_qubits;
    dense_type result = allocate_dense(dim, dim);
    const DenseView view = dense_view();
    const dense_type& m = *view;
    for (std::size_t base = 0; base < dim; ++base) {
        if ((base & placement.mask) != 0) continue;
        for (std::size_t w = 0; w < local; ++w) {
            const auto col = static_cast<Eigen::Index>(base | placement.scatter[w]);
            for (std::size_t v = 0; v < local; ++v) {
                result(static_cast<Eigen::Index>(base | placement.scatter[v]), col) =
                    m(static_cast<Eigen::Index>(v), static_cast<Eigen::Index>(w));
            }
        }
    }
    return from_dense(std::move(result), UNSET);
}

template Matrix<std::complex<double>> Matrix<std::complex<double>>::convert(
    const std::vector<std::size_t>&, const std::vector<std::size_t>&) const;

}  // namespace QuantumInformation
}  // namespace Kelvara3
