// OpenMP teams across fork.
//
// GNU libgomp keeps, for every thread that has opened a parallel region, a
// pool of worker threads parked for the next region. fork copies only the
// calling thread, and libgomp registers no fork handler: a child's next
// region of more than one thread hands work to pool workers that were never
// copied and waits for them forever. Every region is exposed, ours (state
// loops, quantum-information products, batches, conversions), Eigen's
// products and Thrust's OpenMP launches alike, since all use the caller's pool.
//
// So before every fork the forking thread releases its pool
// (omp_pause_resource_all, the runtime's own way to give back its threads):
// the child inherits no pool and starts a team of its own threads at its
// first region, as a fresh process would, and the parent starts a new pool at
// its next region. A thread with no pool, one that never opened a region,
// gives nothing back and pays nothing. Measured on 8 CPUs: giving back a
// pool of 8 adds about 0.2 ms to a fork (itself 1.2-1.7 ms for a 64 MiB
// process) and 0.3 ms to the parent's next region, while a forked child's
// 20-qubit run on its own team takes about a quarter of its time on the one
// thread that would otherwise be safe. The release refuses only a thread
// inside a region; a child forked there is inside that region too, where the
// runtime keeps nested regions on their thread or gives them new threads, and
// it cannot leave that region, whose other threads it lacks.
//
// The handler is registered while the library loads: the object is linked
// into every program that links the core (the core asks the linker for
// kelvara3_fork_safe_team), so no fork can come between a first team and the
// registration.
#include <omp.h>
#include <pthread.h>

namespace {

void release_team_before_fork() { (void)omp_pause_resource_all(omp_pause_soft); }

// Fails only without memory for the entry, at load time; there is no caller
// to tell, and a process that never forks after a team loses nothing.
const bool g_registered = pthread_atfork(&release_team_before_fork, nullptr, nullptr) == 0;

}  // namespace

// The symbol the core's users ask the linker for, so that this object, and
// with it the registration above, is part of every program.
extern "C" bool kelvara3_fork_safe_team() { return g_registered; }
