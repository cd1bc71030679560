// A read-only, non-owning row-major view over a caller's buffer of doubles:
// turns a multi-index (one index per dimension, outermost first) into a flat
// position or a value. Rebinding copies only the dimension sizes, so a
// variational circuit can move the view from one layer's slice to the next
// without touching the values.
#pragma once

#include <cstddef>
#include <vector>

namespace Kelvara3 {

class NdArray {
public:
    NdArray() = default;
    NdArray(const double* data, const std::vector<std::size_t>& dims);

    void bind_data(const double* data, const std::vector<std::size_t>& dims);
    // Row-major strides: the last is 1, each earlier one the next one times
    // the next dimension's size.
    void prepare_dim_start_pos();

    // A multi-index with fewer entries than dimensions uses the leading
    // dimensions only; one with more entries, or an entry not below its
    // dimension's size, throws std::out_of_range, so no read leaves the view.
    double at(const std::vector<std::size_t>& idx) const;
    std::size_t idx_of_1d_view_at(const std::vector<std::size_t>& idx) const;
    // The buffer advanced by the stride of dimension n (std::out_of_range past
    // the last dimension).
    const double* start_pos_of_dim(std::size_t n) const;

    std::size_t size() const { return m_size; }
    const std::vector<std::size_t>& dims() const { return m_dim_size_s; }

    // Number of elements of an array with these dimensions (1 for none);
    // throws std::runtime_error when it does not fit a size_t.
    static std::size_t product_of(const std::vector<std::size_t>& dims);

private:
    const double* m_data = nullptr;
    std::vector<std::size_t> m_dim_size_s;
    std::vector<std::size_t> m_dim_start_pos_s;
    std::size_t m_size = 0;
};

}  // namespace Kelvara3
