#!/usr/bin/env python3
"""Peer timings for bench/bench_channels.cpp: the same channels and states
(same splitmix64 stream, same construction) in Qiskit's quantum_info, whose
Kraus, Choi, SuperOp, Chi and PTM classes convert into one another and evolve
DensityMatrix objects.

Run with a Python that has Qiskit (a virtual environment made only for
measuring, e.g. /work/venv-peers/bin/python); without it nothing is measured.

    python bench/peers/channel_peers.py [--repeat 3] [--min-time 0.2] [--qubits 1 2 3 4]

Prints, per case, the best of --repeat mean times per call in microseconds,
with norm2 (squared Frobenius norm of the superoperator) and rho00 (element
(0, 0) of the evolved state) to compare with the counters of the benchmark.
"""
import argparse
import time

from qi_peers import SplitMix

RANK = 4
NAMES = ["Kraus", "Choi", "SuperOp", "Chi", "PTM"]


def uniform(rng):
    """Uniform in [-1, 1), as SplitMix::uniform in the benchmark."""
    return (rng.next() >> 11) * 2.0 ** -52 - 1.0


def draw(np, rng, rows, cols):
    m = np.empty((rows, cols), dtype=complex)
    for r in range(rows):
        for c in range(cols):
            re = uniform(rng)
            m[r, c] = complex(re, uniform(rng))
    return m


def channel_ops(np, n):
    d = 2 ** n
    g = draw(np, SplitMix(1000 + n), RANK * d, d)
    w, v = np.linalg.eigh(g.conj().T @ g)
    inverse_root = v @ np.diag(w ** -0.5) @ v.conj().T
    return [g[k * d:(k + 1) * d] @ inverse_root for k in range(RANK)]


def density(np, n):
    d = 2 ** n
    h = draw(np, SplitMix(2000 + n), d, d)
    rho = h @ h.conj().T
    return rho / np.trace(rho)


def mean_time(f, min_time):
    calls, start = 0, time.perf_counter()
    while True:
        f()
        calls += 1
        elapsed = time.perf_counter() - start
        if elapsed >= min_time:
            return elapsed / calls


def best_mean(repeat, min_time, f):
    f()
    return min(mean_time(f, min_time) for _ in range(repeat))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--repeat", type=int, default=3)
    parser.add_argument("--min-time", type=float, default=0.2)
    parser.add_argument("--qubits", type=int, nargs="*", default=[1, 2, 3, 4])
    args = parser.parse_args()
    try:
        import numpy as np
        import qiskit
        from qiskit import quantum_info as qi
    except ImportError:
        print("qiskit is not installed: nothing to measure")
        return
    print(f"qiskit {qiskit.__version__}, numpy {np.__version__}")
    classes = {name: getattr(qi, name) for name in NAMES}
    for n in args.qubits:
        kraus = qi.Kraus(channel_ops(np, n))
        sources = {name: classes[name](kraus) for name in NAMES}
        for src in NAMES:
            for dst in NAMES:
                if src == dst:
                    continue
                source, target = sources[src], classes[dst]
                t = best_mean(args.repeat, args.min_time, lambda: target(source))
                norm2 = np.linalg.norm(qi.SuperOp(source).data) ** 2
                print(f"convert {src} -> {dst} /{n}: {t * 1e6:.2f} us  norm2={norm2:.6g}")
        rho = qi.DensityMatrix(density(np, n))
        for name in NAMES:
            channel = sources[name]
            t = best_mean(args.repeat, args.min_time, lambda: rho.evolve(channel))
            rho00 = rho.evolve(channel).data[0, 0].real
            print(f"evolve {name} /{n}: {t * 1e6:.2f} us  rho00={rho00:.6g}")


if __name__ == "__main__":
    main()
