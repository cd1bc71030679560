// A hint that a large buffer be backed by 2 MiB pages. On 4 KiB pages every
// page of a stream through a state vector costs a walk of the page tables
// and ends the hardware prefetchers' run; with 2 MiB pages one fault also
// brings in 512 times as much.
#pragma once

#include <cstddef>

namespace Kelvara3 {

// Asks for 2 MiB pages over the whole 2 MiB pages inside [data, data + bytes).
// Only a hint: where the system has none, or the range spans none, nothing
// changes, and the buffer works the same, slower.
void advise_huge_pages(void* data, std::size_t bytes);

// One plain store to each page that starts inside [data, data + bytes): a
// page not yet there comes in writable at once, with one fault and no flush
// of other processors' translation caches (as a first write by a string
// instruction can need), and one already there costs a store. The contents
// are the caller's to overwrite.
void touch_pages(void* data, std::size_t bytes);

}  // namespace Kelvara3
