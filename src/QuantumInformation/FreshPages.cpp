// Prefaulting of fresh buffers; see FreshPages.h.
#include "FreshPages.h"

#include <cstdint>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace Kelvara3 {
namespace QuantumInformation {

void make_pages_writable(void* data, std::size_t bytes) {
#if defined(__linux__) && defined(MADV_POPULATE_WRITE)
    // Below this a buffer comes from pages the allocator has already touched.
    constexpr std::size_t kLarge = std::size_t{256} << 10;
    constexpr std::uintptr_t kPage = 4096;
    if (bytes < kLarge) return;
    const auto from = reinterpret_cast<std::uintptr_t>(data);
    const std::uintptr_t begin = (from + kPage - 1) & ~(kPage - 1);
    const std::uintptr_t end = (from + bytes) & ~(kPage - 1);
    // Kernels before 5.14 refuse the request; the buffer then faults as before.
    if (end > begin) (void)madvise(reinterpret_cast<void*>(begin), end - begin, MADV_POPULATE_WRITE);
#else
    (void)data;
    (void)bytes;
#endif
}

}  // namespace QuantumInformation
}  // namespace Kelvara3
