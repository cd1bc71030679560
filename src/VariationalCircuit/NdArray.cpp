// Row-major view over a caller's buffer of doubles.
#include "VariationalCircuit/NdArray.h"

#include <limits>
#include <stdexcept>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "VarionError.h"

namespace Kelvara3 {

NdArray::NdArray(const double* data, const std::vector<std::size_t>& dims) { bind_data(data, dims); }

// The size is computed first because it throws on overflow, which leaves the earlier view
// untouched. The buffer is held by pointer, so it must outlive the reads made through this view.
void NdArray::bind_data(const double* data, const std::vector<std::size_t>& dims) {
    const std::size_t size = product_of(dims);
    m_data = data;
    m_dim_size_s = dims;
    m_size = size;
    prepare_dim_start_pos();
}

// Fills the strides from the last dimension backwards: dims [2, 3, 4] give [12, 4, 1]. An array
// without dims returns early, since back() needs an element.
void NdArray::prepare_dim_start_pos() {
    m_dim_start_pos_s.resize(m_dim_size_s.size());
    if (m_dim_size_s.empty()) return;
    m_dim_start_pos_s.back() = 1;
    for (std::size_t i = m_dim_size_s.size() - 1; i > 0; --i) {
        m_dim_start_pos_s[i - 1] = m_dim_start_pos_s[i] * m_dim_size_s[i];
    }
}

// An index may be shorter than the dims, and the entries left out count as 0: with dims [2, 3, 4],
// [1, 2, 3] gives 12 + 8 + 3 = 23, [1] gives 12 and an empty index gives 0.
std::size_t NdArray::idx_of_1d_view_at(const std::vector<std::size_t>& idx) const {
    if (idx.size() > m_dim_size_s.size()) {
        throw std::out_of_range(varion_detail::error_block(
            "Param NdArray::idx_of_1d_view_at", "An index should have at most one entry per dimension.",
            fmt::format("the index [{}] has {} entries for the {} dims [{}].", fmt::join(idx, ", "), idx.size(),
                        m_dim_size_s.size(), fmt::join(m_dim_size_s, ", "))));
    }
    std::size_t pos = 0;
    for (std::size_t k = 0; k < idx.size(); ++k) {
        const std::size_t stride = m_dim_start_pos_s[k];
        if (idx[k] >= m_dim_size_s[k]) {
            throw std::out_of_range(varion_detail::error_block(
                "Param NdArray::idx_of_1d_view_at",
                "Every index should be below the size of its dimension.",
                fmt::format("index {} of dimension {} is not below its size {}.", idx[k], k, m_dim_size_s[k])));
        }
        pos += idx[k] * stride;
    }
    return pos;
}

double NdArray::at(const std::vector<std::size_t>& idx) const { return m_data[idx_of_1d_view_at(idx)]; }

const double* NdArray::start_pos_of_dim(std::size_t n) const { return m_data + m_dim_start_pos_s.at(n); }

// No dims give 1, the empty product. A zero anywhere gives 0 even after larger dims have
// overflowed, so overflow is only noted in the loop and thrown once no zero has been found.
std::size_t NdArray::product_of(const std::vector<std::size_t>& dims) {
    std::size_t product = 1;
    bool overflow = false;
    for (const std::size_t d : dims) {
        if (d == 0) return 0;
        if (product > std::numeric_limits<std::size_t>::max() / d) overflow = true;
        product *= d;
    }
    if (overflow) {
        throw std::runtime_error(varion_detail::error_block(
            "Param NdArray::product_of", "The number of elements of an array should fit a size_t.",
            fmt::format("the dims [{}] hold more elements than that.", fmt::join(dims, ", "))));
    }
    return product;
}

}  // namespace Kelvara3
