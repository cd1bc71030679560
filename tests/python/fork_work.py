"""The work of the fork tests: what a parent computes on its OpenMP team and
its pool's workers compute again, as digests of the exact bytes. A module of
its own, so that workers started by spawn or forkserver can import it.

Run as a script with a start method, it is the parent: it computes the work
on a team, then has two workers of a multiprocessing Pool of that start
method compute it, each within a deadline, and prints the three digests."""
import hashlib
import sys

import numpy as np

from kelvara import core, ketlab

QUBITS = 20
DENSITY_QUBITS = 8
DEADLINE = 120  # seconds; far beyond the work, which takes well under one


def layers(n):
    circuit = core.QCircuit()
    for layer in range(3):
        for q in range(n):
            circuit << core.RY(q, 0.3 + 0.1 * (q + layer))
        for q in range(n - 1):
            circuit << core.CNOT(q, q + 1)
    return circuit


def digest():
    """A 20-qubit state vector's evolution, and a density matrix's evolution
    and conversion to numpy, all large enough for the team."""
    h = hashlib.sha256()
    h.update(ketlab.StateVector(QUBITS).evolve(layers(QUBITS)).ndarray().tobytes())
    v = np.exp(0.1j * np.arange(2 ** DENSITY_QUBITS)) / 2 ** (DENSITY_QUBITS / 2)
    rho = ketlab.DensityMatrix(np.outer(v, v.conj())).evolve(layers(DENSITY_QUBITS))
    h.update(rho.ndarray().tobytes())
    return h.hexdigest()


def process_threads():
    with open("/proc/self/status") as status:
        for line in status:
            if line.startswith("Threads:"):
                return int(line.split()[1])
    return -1


def main(method):
    import multiprocessing

    before = process_threads()
    parent = digest()
    team = process_threads() > before
    with multiprocessing.get_context(method).Pool(2) as pool:
        pending = [pool.apply_async(digest) for _ in range(2)]
        workers = [p.get(timeout=DEADLINE) for p in pending]
    print(team, parent, *workers)


if __name__ == "__main__":
    main(sys.argv[1])
