// Index map between two shapes of the same total size.
#include "QuantumInformation/Reshape.h"

#include <algorithm>
#include <limits>
#include <stdexcept>
#include <utility>

namespace Kelvara3 {
namespace QuantumInformation {

namespace {

const char* const kInitError =
    "Warrning: {Position:QuantumInformation > CSquareMatrix > Reshape > init }, {Problem: The input "
    "parameters are incorrect. > src_total must equal dst_total}";
const char* const kIndexError =
    "Warrning: {Position:QuantumInformation > CSquareMatrix > Reshape >get_src_idxs }, {Problem: The input "
    "parameters are incorrect. > dst_idxs.size() must equal m_dst_sizes.size()}";

// Product of the sizes; false when it overflows.
bool checked_total(const std::vector<std::size_t>& sizes, std::size_t& total) {
    // Starts at 1, so an empty list of sizes has total 1, the total of a single position.
    total = 1;
    for (const std::size_t s : sizes) {
        // Dividing the limit by s tests the product before it can wrap, and s = 0 is kept out of
        // the division. The order of sizes matters: {0, 2^40, 2^40} passes with total 0, but
        // {2^40, 2^40, 0} is refused at its second size.
        if (s != 0 && total > std::numeric_limits<std::size_t>::max() / s) return false;
        total *= s;
    }
    return true;
}

// Row-major strides: the last is 1, each other the next stride times the next size.
std::vector<std::size_t> row_major_strides(const std::vector<std::size_t>& sizes) {
    std::vector<std::size_t> strides(sizes.size(), 1);
    // Filled from the back, since each stride needs the one after it: sizes {2, 3, 4} give {12, 4,
    // 1}.
    for (std::size_t i = sizes.size(); i-- > 1;) strides[i - 1] = strides[i] * sizes[i];
    return strides;
}

bool has_zero(const std::vector<std::size_t>& sizes) {
    return std::find(sizes.begin(), sizes.end(), std::size_t{0}) != sizes.end();
}

}  // namespace

Reshape::Reshape(std::vector<std::size_t> src_sizes, std::vector<std::size_t> dst_sizes) {
    std::size_t src_total = 0;
    std::size_t dst_total = 0;
    if (!checked_total(src_sizes, src_total) || !checked_total(dst_sizes, dst_total) || src_total != dst_total) {
        throw std::runtime_error(kInitError);
    }
    // Members are set only once both totals agree. The strides are then computed from the members,
    // because the parameters have been moved from.
    m_src_sizes = std::move(src_sizes);
    m_dst_sizes = std::move(dst_sizes);
    m_src_strides = row_major_strides(m_src_sizes);
    m_dst_strides = row_major_strides(m_dst_sizes);
}

std::vector<std::size_t> Reshape::get_src_idxs(std::vector<std::size_t> dst_idxs, Order order) const {
    // A shape with a size of 0 has no position to map.
    if (dst_idxs.size() != m_dst_sizes.size() || has_zero(m_src_sizes) || has_zero(m_dst_sizes)) {
        throw std::runtime_error(kIndexError);
    }
    // Only the number of indices is checked above; each index must be below its size for the
    // result to lie inside the source shape.
    std::size_t flat = 0;
    if (order == ROW_MAJOR) {
        for (std::size_t i = 0; i < dst_idxs.size(); ++i) flat += dst_idxs[i] * m_dst_strides[i];
    } else {
        // The first index varies fastest here, so the sum is nested from the last one inwards.
        // With sizes {2, 3}, indices {1, 0} give 1, where row-major order gives 3.
        for (std::size_t i = dst_idxs.size(); i-- > 0;) flat = dst_idxs[i] + m_dst_sizes[i] * flat;
    }
    std::vector<std::size_t> src(m_src_sizes.size());
    // The source side is split row by row whichever order was asked for: with source sizes {3, 2}
    // and strides {2, 1}, position 3 becomes {1, 1}. No stride is 0 here, as shapes with a zero
    // size were refused.
    for (std::size_t i = 0; i < src.size(); ++i) {
        src[i] = flat / m_src_strides[i];
        flat %= m_src_strides[i];
    }
    return src;
}

}  // namespace QuantumInformation
}  // namespace Kelvara3
