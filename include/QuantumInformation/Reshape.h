// Index map between two shapes of the same total size: a multi-index over the
// destination shape, flattened row-major or column-major, becomes the
// multi-index over the source shape (always row-major) at the same flat
// position. Channel conversions read one four-index tensor through it in
// several matrix layouts.
#pragma once

#include <cstddef>
#include <vector>

namespace Kelvara3 {
namespace QuantumInformation {

class Reshape {
public:
    // How a destination multi-index is flattened: 0 last index fastest, any
    // other value first index fastest.
    enum Order : int { ROW_MAJOR = 0, COL_MAJOR = 1 };

    // Throws when the two shapes hold different totals.
    Reshape(std::vector<std::size_t> src_sizes, std::vector<std::size_t> dst_sizes);

    // Throws when dst_idxs has another length than the destination shape, or
    // when a shape has a size of 0 (it has no positions). Digits are not
    // compared with their sizes.
    std::vector<std::size_t> get_src_idxs(std::vector<std::size_t> dst_idxs, Order order) const;

private:
    std::vector<std::size_t> m_src_sizes;
    std::vector<std::size_t> m_dst_sizes;
    std::vector<std::size_t> m_src_strides;
    std::vector<std::size_t> m_dst_strides;
};

}  // namespace QuantumInformation
}  // namespace Kelvara3
