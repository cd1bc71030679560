// The 2 MiB page hint and page touching; see HugePages.h.
#include "Core/Utilities/HugePages.h"

#include <cstdint>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace Kelvara3 {

// Asks the kernel for 2 MiB pages under a buffer, and separately writes one zero byte at each 4
// KiB boundary inside a buffer, so touching must come before the buffer holds data.
void advise_huge_pages(void* data, std::size_t bytes) {
#if defined(__linux__) && defined(MADV_HUGEPAGE)
    constexpr std::uintptr_t kHugePage = std::uintptr_t{1} << 21;
    const auto from = reinterpret_cast<std::uintptr_t>(data);
    // Rounds the start up and the end down to whole 2 MiB pages: a buffer from 3 MiB to 9 MiB is
    // advised from 4 to 8 MiB.
    const std::uintptr_t begin = (from + kHugePage - 1) & ~(kHugePage - 1);
    const std::uintptr_t end = (from + bytes) & ~(kHugePage - 1);
    if (end > begin) (void)madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
#else
    (void)data;
    (void)bytes;
#endif
}

void touch_pages(void* data, std::size_t bytes) {
    constexpr std::uintptr_t kPage = 4096;
    const auto from = reinterpret_cast<std::uintptr_t>(data);
    const std::uintptr_t end = from + bytes;
    // volatile keeps the stores from being dropped as dead.
    for (std::uintptr_t page = (from + kPage - 1) & ~(kPage - 1); page < end; page += kPage) {
        *reinterpret_cast<volatile unsigned char*>(page) = 0;
    }
}

}  // namespace Kelvara3
