// Locks that one thread may hold while another forks.
//
// fork copies only the forking thread: a lock that another thread held at that
// moment stays held in the child for ever, and the child's first use of it
// never returns. hold_across_fork<M>() makes the process take M before every
// fork and release it after, in the parent and in the child, so the child
// finds M free and whatever M guards whole.
//
// Only for a lock whose holder takes no other lock of the library, waits for
// no other thread and does not fork: the forking thread waits for the holder,
// and the holder must not wait for it. M must stand at namespace scope or be a
// static member, so that it exists before any code runs (std::mutex is
// constant-initialised).
//
// The same holds for the one-time guard of a function-local static: a thread
// that is building one when another forks leaves the guard taken in the
// child, whose own first call then waits for it for ever. Process-wide
// objects are therefore constant-initialised, or built while the library
// loads (a namespace-scope initialiser calls the function that holds them,
// which still serves an earlier call from another unit's initialiser), or
// built under a lock held across fork; fork handlers are registered while the
// library loads, never on a first call or under a lock of the library.
#pragma once

#include <pthread.h>

namespace Kelvara3 {

// Registers the fork handlers; false when the process had no memory for
// them. Called from a namespace-scope initialiser, so that the handlers are
// in place before any thread can hold M.
template <auto& M>
bool hold_across_fork() noexcept {
    return pthread_atfork([] { M.lock(); }, [] { M.unlock(); }, [] { M.unlock(); }) == 0;
}

}  // namespace Kelvara3
