#!/usr/bin/env python3
"""Peer timings for bench/bench_channels.cpp: the same channels and states
(same splitmix64 stream, same construction) in Qiskit's quantum_info, whose
Kraus, Choi, SuperOp, Chi and PTM classes convert into one another and evolve
DensityMatrix objects.

Run with a Python that has Qiskit (a virtual environment made only for
measuring, e.g. /work/venv-peers/bin/python); without it nothing is measured.

    python bench/peers/channel_peers.py [--repeat 3] [--min-time 0.2] [--qubits 1 2 3 4] [--markdown build]

Prints, per case, the best of --repeat mean times per call in microseconds,
with norm2 (squared Frobenius norm of the superoperator) and rho00 (element
(0, 0) of the evolved state) to compare with the counters of the benchmark.
With --markdown, it then runs bench_channels of that build tree (median of
three repetitions, the same environment, so set OMP_NUM_THREADS and
OPENBLAS_NUM_THREADS alike) and prints both side by side as bench/README.md
shows them.
"""
import argparse
import json
import os
import subprocess
import time

from machine import machine_line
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


def kelvara_times(build, qubits):
    """bench_channels' median times in microseconds: {case: {n: us}}, cases
    named as in the table ("Kraus → Choi", "evolve through Kraus")."""
    sizes = "|".join(str(n) for n in qubits)
    out = subprocess.run([os.path.join(build, "bench", "bench_channels"), f"--benchmark_filter=/({sizes})$",
                          "--benchmark_min_time=0.2", "--benchmark_repetitions=3",
                          "--benchmark_report_aggregates_only=true", "--benchmark_format=json"],
                         capture_output=True, text=True, check=True).stdout
    scale = {"ns": 1e-3, "us": 1.0, "ms": 1e3, "s": 1e6}
    times = {}
    for b in json.loads(out)["benchmarks"]:
        # The conversions and evolutions, named with their classes; not
        # BM_evolve_first_superop, which Qiskit has no counterpart of.
        if b.get("aggregate_name") != "median" or "<" not in b["run_name"]:
            continue
        kinds, n = b["run_name"].split("<", 1)[1].split(">/")
        names = [k.strip() for k in kinds.split(",")]
        case = f"{names[0]} → {names[1]}" if len(names) == 2 else f"evolve through {names[0]}"
        times.setdefault(case, {})[int(n)] = b["real_time"] * scale[b["time_unit"]]
    return times


def print_markdown(build, qubits, kelvara, qiskit):
    def number(v):
        return f"{v:.0f}" if v >= 1000 else f"{v:.3g}"

    def ratio(v):
        return f"{v:.1f}" if v >= 1 else f"{v:.2f}"

    sizes = " / ".join(str(n) for n in qubits)
    tail = qubits[-2:]
    threads = (os.environ.get("OMP_NUM_THREADS", "unset"), os.environ.get("OPENBLAS_NUM_THREADS", "unset"))
    print(f"\n{machine_line(build)} · OMP_NUM_THREADS={threads[0]}, OPENBLAS_NUM_THREADS={threads[1]}\n")
    print(f"| | Kelvara {sizes} qubits (µs) | Qiskit {sizes} qubits (µs) | "
          f"Qiskit / Kelvara at {', '.join(map(str, tail))} |")
    print("|---|---|---|---:|")
    for case, ours in kelvara.items():
        theirs = qiskit.get(case, {})
        cells = [" / ".join(number(side[n]) if n in side else "" for n in qubits) for side in (ours, theirs)]
        ratios = ", ".join(ratio(theirs[n] / ours[n]) if n in theirs and n in ours else "" for n in tail)
        print(f"| {case} | {cells[0]} | {cells[1]} | {ratios} |")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--repeat", type=int, default=3)
    parser.add_argument("--min-time", type=float, default=0.2)
    parser.add_argument("--qubits", type=int, nargs="*", default=[1, 2, 3, 4])
    parser.add_argument("--markdown", metavar="BUILD", help="also run bench_channels of this build tree; print a table")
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
    qiskit_times = {}  # {case: {n: us}}, for --markdown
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
                qiskit_times.setdefault(f"{src} → {dst}", {})[n] = t * 1e6
        rho = qi.DensityMatrix(density(np, n))
        for name in NAMES:
            channel = sources[name]
            t = best_mean(args.repeat, args.min_time, lambda: rho.evolve(channel))
            rho00 = rho.evolve(channel).data[0, 0].real
            print(f"evolve {name} /{n}: {t * 1e6:.2f} us  rho00={rho00:.6g}")
            qiskit_times.setdefault(f"evolve through {name}", {})[n] = t * 1e6
    if args.markdown:
        print_markdown(args.markdown, args.qubits, kelvara_times(args.markdown, args.qubits), qiskit_times)


if __name__ == "__main__":
    main()
