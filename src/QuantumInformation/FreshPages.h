// Fresh memory made writable before it is filled.
//
// A large buffer comes from the system untouched. Filled by memcpy or memset
// (string instructions), each of its pages can first fault in as the shared zero
// page and then again, on the write, into a page of its own; that second fault
// flushes the translation caches of every processor running a thread of the
// process, so with an OpenMP team spinning between regions each page costs an
// interrupt on every core (measured: a density-matrix evolution at 8 qubits
// took twice as long on 8 threads as on one). A plain store to each page
// first brings it in writable with one fault and no flush, and asking for
// 2 MiB pages where the buffer spans them cuts the faults 512-fold.
#pragma once

#include <complex>
#include <cstddef>
#include <functional>

#include "Core/Utilities/TeamSlices.h"

namespace Kelvara3 {
namespace QuantumInformation {

// Below this size a buffer comes from pages the allocator has already
// touched: it is left alone, and copied on the calling thread.
constexpr std::size_t kFreshBufferBytes = std::size_t{256} << 10;

// Asks for 2 MiB pages inside [data, data + bytes) and stores a zero byte to
// every page that starts there: a buffer whose contents the caller is about
// to overwrite. Small buffers are left alone.
void make_pages_writable(void* data, std::size_t bytes);

// Entries a slice of the loops below: one 2 MiB page of amplitudes.
constexpr std::size_t kSliceEntries = (std::size_t{2} << 20) / sizeof(std::complex<double>);

// Runs body(begin, end) over [0, count) in slices of kSliceEntries, on the
// team of a copy of `count` entries (Core/Utilities/TeamSlices.h; one
// thread where that is too little work). The slices do not depend on the
// team, so neither do sums taken slice by slice and added in order. body
// must not throw.
inline void each_slice_on_team(std::size_t count, const std::function<void(std::size_t, std::size_t)>& body) {
    Kelvara3::each_slice_on_team(count, kSliceEntries, count, body);
}

// Fills fresh storage of `count` entries slice by slice on the team (one
// thread for small buffers): fill(begin, end) writes the entries [begin,
// end) and must not throw. Each slice's pages are brought in by the thread
// that fills it, so that the system clears them in parallel rather than on
// one thread, where the passes over the state run afterwards. Every entry
// is written by fill alone, so the contents do not depend on the team.
void fill_fresh(std::complex<double>* data, std::size_t count,
                const std::function<void(std::size_t, std::size_t)>& fill);

}  // namespace QuantumInformation
}  // namespace Kelvara3
