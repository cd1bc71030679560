// Fresh memory made writable in one call before it is filled.
//
// A large buffer comes from the system untouched. Filled by memcpy or memset
// (string instructions), each of its pages first faults in as the shared zero
// page and then again, on the write, into a page of its own; that second fault
// flushes the translation caches of every processor running a thread of the
// process, so with an OpenMP team spinning between regions each page costs an
// interrupt on every core (measured: a density-matrix evolution at 8 qubits
// took twice as long on 8 threads as on one). Asking for the pages writable
// up front takes one system call and no flush.
#pragma once

#include <cstddef>

namespace Kelvara3 {
namespace QuantumInformation {

// Faults in the whole pages inside [data, data + bytes) writable, leaving
// their contents as they are. Only a hint: small ranges, and systems without
// the request, are left alone.
void make_pages_writable(void* data, std::size_t bytes);

}  // namespace QuantumInformation
}  // namespace Kelvara3
