#!/usr/bin/env python3
"""Peer timings for bench/bench_quantum_information.cpp: the same random
circuits (same splitmix64 generator, same gates) in Qiskit, whose
Operator(circuit) and DensityMatrix.evolve are the counterparts of our circuit
unitary and density-matrix evolution.

Run with a Python that has Qiskit (a virtual environment made only for
measuring, e.g. /work/venv-peers/bin/python); what is not installed is skipped.

    python bench/peers/qi_peers.py [--repeat 5] [--large 12 13 14]

Prints the best time of --repeat runs, the trace of the 10-qubit unitary (to
compare with trace_re/trace_im of BM_circuit_unitary/10), and for the large
sizes the peak resident memory of a fresh process that builds one unitary.
"""
import argparse
import math
import resource
import subprocess
import sys
import time

MASK = (1 << 64) - 1


class SplitMix:
    def __init__(self, seed):
        self.state = seed

    def next(self):
        self.state = (self.state + 0x9E3779B97F4A7C15) & MASK
        z = self.state
        z = ((z ^ (z >> 30)) * 0xBF58476D1CE4E5B9) & MASK
        z = ((z ^ (z >> 27)) * 0x94D049BB133111EB) & MASK
        return z ^ (z >> 31)

    def angle(self):
        return (self.next() >> 11) * 2.0 ** -53 * 2 * math.pi - math.pi


def random_gates(n, gates, seed):
    """The gates of the C++ benchmark's random circuit: (kind index, qubits,
    angles), kinds H X Y Z S T RX RY RZ CNOT CZ SWAP in this order."""
    rng = SplitMix(seed)
    for _ in range(gates):
        k = rng.next() % 12
        q0 = rng.next() % n
        if k >= 9:
            yield k, [q0, (q0 + 1 + rng.next() % (n - 1)) % n], []
        elif k >= 6:
            yield k, [q0], [rng.angle()]
        else:
            yield k, [q0], []


def random_circuit(n, gates, seed):
    from qiskit import QuantumCircuit
    names = ["h", "x", "y", "z", "s", "t", "rx", "ry", "rz", "cx", "cz", "swap"]
    qc = QuantumCircuit(n)
    for k, qubits, angles in random_gates(n, gates, seed):
        getattr(qc, names[k])(*angles, *qubits)
    return qc


def best_of(repeat, f):
    best = math.inf
    for _ in range(repeat):
        start = time.perf_counter()
        f()
        best = min(best, time.perf_counter() - start)
    return best


def one_unitary(n):
    """Child process: build one unitary, report the peak resident memory."""
    from qiskit.quantum_info import Operator
    qc = random_circuit(n, 200, 7)
    start = time.perf_counter()
    Operator(qc)
    elapsed = time.perf_counter() - start
    peak_mib = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss / 1024
    print(f"{elapsed:.3f} {peak_mib:.1f}")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--repeat", type=int, default=5)
    parser.add_argument("--large", type=int, nargs="*", default=[12, 13])
    parser.add_argument("--child", type=int, help=argparse.SUPPRESS)
    args = parser.parse_args()
    if args.child is not None:
        one_unitary(args.child)
        return
    try:
        import qiskit
        from qiskit.quantum_info import DensityMatrix, Operator
    except ImportError:
        print("qiskit is not installed: nothing to measure")
        return
    print(f"qiskit {qiskit.__version__}")
    qc = random_circuit(10, 200, 7)
    op = Operator(qc)
    trace = op.data.trace()
    print(f"trace of the 10-qubit unitary: {trace.real:.6f} {trace.imag:+.6f}j")
    t = best_of(args.repeat, lambda: Operator(qc))
    print(f"Operator(circuit), 10 qubits, 200 gates: {t * 1e3:.1f} ms")
    rho = DensityMatrix.from_label("0" * 10)
    t = best_of(args.repeat, lambda: rho.evolve(qc))
    print(f"DensityMatrix.evolve, 10 qubits, 200 gates: {t * 1e3:.1f} ms")
    for n in args.large:
        out = subprocess.run([sys.executable, __file__, "--child", str(n)], capture_output=True, text=True)
        if out.returncode != 0:
            print(f"Operator(circuit), {n} qubits: failed ({out.stderr.strip().splitlines()[-1:]})")
            continue
        elapsed, peak = out.stdout.split()
        dense = 16 * 4 ** n / 2 ** 20
        print(f"Operator(circuit), {n} qubits, 200 gates: {float(elapsed) * 1e3:.0f} ms, "
              f"peak {float(peak):.0f} MiB ({float(peak) / dense:.2f} x the {dense:.0f} MiB matrix)")


if __name__ == "__main__":
    main()
