// Prefaulting of fresh buffers; see FreshPages.h.
#include "FreshPages.h"

#include "Core/Utilities/HugePages.h"

namespace Kelvara3 {
namespace QuantumInformation {

void make_pages_writable(void* data, std::size_t bytes) {
    if (bytes < kFreshBufferBytes) return;
    // Where the buffer spans whole 2 MiB pages, one fault brings in 2 MiB.
    advise_huge_pages(data, bytes);
    touch_pages(data, bytes);
}

void fill_fresh(std::complex<double>* data, std::size_t count,
                const std::function<void(std::size_t, std::size_t)>& fill) {
    // Threads meet on a page only where the buffer does not start on a page
    // boundary.
    const std::size_t bytes = count * sizeof(std::complex<double>);
    const bool fresh = bytes >= kFreshBufferBytes;
    if (fresh) advise_huge_pages(data, bytes);
    each_slice_on_team(count, [&](std::size_t begin, std::size_t end) {
        if (fresh) touch_pages(data + begin, (end - begin) * sizeof(std::complex<double>));
        fill(begin, end);
    });
}

}  // namespace QuantumInformation
}  // namespace Kelvara3
