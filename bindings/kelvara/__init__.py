"""Kelvara: a quantum-computing toolkit.

kelvara.core holds the Python types of gates, circuits, variational gates,
Pauli operators and Hamiltonians. It is imported first, whatever module the
user asks for, so that every other module of the package finds those types
registered when it is handed such an object.

Loading kelvara.core loads the OpenMP runtime, which reads how its idle
threads wait once, as it loads. GNU OpenMP's threads spin for about 300,000
pauses (about 15 ms) after each parallel region before they sleep; on a
machine whose other CPUs run work at a lower priority (a niced build, a
batch job), the scheduler takes those spinning threads off their cores now
and then, and each region then waits milliseconds for one of them. Where the
user set neither OMP_WAIT_POLICY nor GOMP_SPINCOUNT and no OpenMP runtime is
loaded yet, the runtime therefore loads with a short spin instead, and the
variable is taken out of the environment again, so that child processes see
the environment the user made.
"""
import os as _os

# Pauses a waiting thread spins before it sleeps: long enough for the gap
# between two gates' regions, far shorter than the default.
_SPIN = ("GOMP_SPINCOUNT", "10000")


def _openmp_loaded():
    try:
        with open("/proc/self/maps", encoding="utf-8", errors="replace") as maps:
            return any("libgomp" in line for line in maps)
    except OSError:
        return True  # cannot tell: the environment stays as it is


if any(_os.environ.get(name) for name in ("OMP_WAIT_POLICY", "GOMP_SPINCOUNT")) or _openmp_loaded():
    from . import core
else:
    _os.environ[_SPIN[0]] = _SPIN[1]
    try:
        from . import core
    finally:
        _os.environ.pop(_SPIN[0], None)
