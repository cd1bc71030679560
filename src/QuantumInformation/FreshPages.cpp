// Prefaulting of fresh buffers; see FreshPages.h.
#include "FreshPages.h"

#include <cstdint>

#include "Core/Utilities/HugePages.h"

namespace Kelvara3 {
namespace QuantumInformation {

void make_pages_writable(void* data, std::size_t bytes) {
    // Below this a buffer comes from pages the allocator has already touched.
    constexpr std::size_t kLarge = std::size_t{256} << 10;
    constexpr std::uintptr_t kPage = 4096;
    if (bytes < kLarge) return;
    const auto from = reinterpret_cast<std::uintptr_t>(data);
    const std::uintptr_t end = from + bytes;
    // Where the buffer spans whole 2 MiB pages, one fault brings in 2 MiB.
    advise_huge_pages(data, bytes);
    // One plain store a page: a page not yet there comes in writable at once,
    // one already there costs a store. The contents are the caller's to
    // overwrite; volatile keeps the stores from being dropped as dead.
    for (std::uintptr_t page = (from + kPage - 1) & ~(kPage - 1); page < end; page += kPage) {
        *reinterpret_cast<volatile unsigned char*>(page) = 0;
    }
}

}  // namespace QuantumInformation
}  // namespace Kelvara3
