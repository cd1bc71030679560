// Fresh memory made writable in one call before it is filled.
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

#include <cstddef>

namespace Kelvara3 {
namespace QuantumInformation {

// Asks for 2 MiB pages inside [data, data + bytes) and stores a zero byte to
// every page that starts there: a buffer whose contents the caller is about
// to overwrite. Small buffers are left alone.
void make_pages_writable(void* data, std::size_t bytes);

}  // namespace QuantumInformation
}  // namespace Kelvara3
