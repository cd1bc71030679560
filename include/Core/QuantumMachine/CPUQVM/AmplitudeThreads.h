// When the CPU state backend runs an amplitude loop on several threads.
//
// Gate loops over a large state run on the OpenMP team; every amplitude is
// still written by exactly one thread with the same arithmetic, so a state
// comes out bit for bit the same on any number of threads. Loops whose work
// is too small to pay for a team stay on the calling thread.
//
// Callers that already run many states side by side (one column of a circuit
// unitary or one circuit of a variational batch per worker) keep each state on
// its worker: OpenMP cannot see std::thread or std::async workers, so such a
// worker opens a OneThreadScope around its work, or sets the backend's
// `set_max_threads(1)`. Loops started inside an OpenMP parallel region also
// stay on their thread.
//
// The default team is as large as the CPUs the process may use and steps back
// to one thread while its loops lose to one thread, as they do when other
// processes of the same priority hold the cores. A thread count the user
// chose (OMP_NUM_THREADS, omp_set_num_threads, `set_max_threads`) is used as
// it is.
#pragma once

namespace Kelvara3 {

// While at least one of these lives on a thread, every CPU state loop started
// from that thread runs on that thread alone. Scopes nest.
class OneThreadScope {
public:
    OneThreadScope();
    ~OneThreadScope();
    OneThreadScope(const OneThreadScope&) = delete;
    OneThreadScope& operator=(const OneThreadScope&) = delete;
};

// True while a OneThreadScope lives on the calling thread.
bool one_thread_scope_active();

}  // namespace Kelvara3
