// Prefaulting of fresh buffers; see FreshPages.h.
#include "FreshPages.h"

#include <algorithm>

#include "Core/QuantumMachine/CPUQVM/TeamChoice.h"
#include "Core/Utilities/HugePages.h"

namespace Kelvara3 {
namespace QuantumInformation {

void make_pages_writable(void* data, std::size_t bytes) {
    if (bytes < kFreshBufferBytes) return;
    // Where the buffer spans whole 2 MiB pages, one fault brings in 2 MiB.
    advise_huge_pages(data, bytes);
    touch_pages(data, bytes);
}

void each_slice_on_team(std::size_t count, const std::function<void(std::size_t, std::size_t)>& body) {
    const std::size_t slices = (count + kSliceEntries - 1) / kSliceEntries;
    const TeamChoice team = matrix_team(copy_work(count));
    team_loop(team, static_cast<std::ptrdiff_t>(slices), [&](std::ptrdiff_t s) {
        const std::size_t begin = static_cast<std::size_t>(s) * kSliceEntries;
        body(begin, std::min(count, begin + kSliceEntries));
    });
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
