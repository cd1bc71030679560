// Prefaulting of fresh buffers; see FreshPages.h.
#include "FreshPages.h"

#include <cstdint>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace Kelvara3 {
namespace QuantumInformation {

void make_pages_writable(void* data, std::size_t bytes) {
    // Below this a buffer comes from pages the allocator has already touched.
    constexpr std::size_t kLarge = std::size_t{256} << 10;
    constexpr std::uintptr_t kPage = 4096;
    if (bytes < kLarge) return;
    const auto from = reinterpret_cast<std::uintptr_t>(data);
    const std::uintptr_t end = from + bytes;
#if defined(__linux__) && defined(MADV_HUGEPAGE)
    // Where the buffer spans whole 2 MiB pages, one fault brings in 2 MiB.
    // Only a hint, as for the simulator's own state.
    constexpr std::uintptr_t kHugePage = std::uintptr_t{1} << 21;
    const std::uintptr_t huge_begin = (from + kHugePage - 1) & ~(kHugePage - 1);
    const std::uintptr_t huge_end = end & ~(kHugePage - 1);
    if (huge_end > huge_begin) (void)madvise(reinterpret_cast<void*>(huge_begin), huge_end - huge_begin, MADV_HUGEPAGE);
#endif
    // One plain store a page: a page not yet there comes in writable at once,
    // one already there costs a store. The contents are the caller's to
    // overwrite; volatile keeps the stores from being dropped as dead.
    for (std::uintptr_t page = (from + kPage - 1) & ~(kPage - 1); page < end; page += kPage) {
        *reinterpret_cast<volatile unsigned char*>(page) = 0;
    }
}

}  // namespace QuantumInformation
}  // namespace Kelvara3
