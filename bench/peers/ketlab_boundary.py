#!/usr/bin/python3
"""What the Python boundary adds to a circuit's unitary: the C++ benchmark
BM_circuit_unitary/<n> (bench/bench_quantum_information.cpp) against
kelvara.ketlab's Unitary(circuit) and its ndarray() on the very same circuit
(200 random gates from the generator shared with qi_peers.py).

Run with the interpreter the package is built for, after building the
benchmark and the package in the same tree:

    /usr/bin/python3 bench/peers/ketlab_boundary.py [--build build] [--qubits 12] [--repeat 5] [--markdown]

The C++ runs and the Python runs alternate, so a machine whose load changes
during the measurement slows both alike; each figure is the best of --repeat.
"""
import argparse
import json
import math
import os
import subprocess
import sys
import time

from machine import machine_line
from qi_peers import random_gates

HERE = os.path.dirname(os.path.abspath(__file__))
KINDS = ["H", "X", "Y", "Z", "S", "T", "RX", "RY", "RZ", "CNOT", "CZ", "SWAP"]


def kelvara_circuit(core, n, gates, seed):
    circuit = core.QCircuit()
    for k, qubits, angles in random_gates(n, gates, seed):
        circuit << getattr(core, KINDS[k])(*qubits, *angles)
    return circuit


def cpp_unitary_ms(bench, n):
    """The best of three runs in one process, so that the first run's start-up
    (thread team, first touch of the memory) counts no more than it does in
    the Python process."""
    out = subprocess.run([bench, f"--benchmark_filter=circuit_unitary/{n}/", "--benchmark_format=json",
                          "--benchmark_repetitions=3"], capture_output=True, text=True, check=True)
    runs = [r for r in json.loads(out.stdout)["benchmarks"] if r.get("run_type") == "iteration"]
    assert runs and all(r["time_unit"] == "ms" for r in runs)
    return min(r["real_time"] for r in runs)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", default=os.path.join(HERE, "..", "..", "build"))
    parser.add_argument("--qubits", type=int, default=12)
    parser.add_argument("--repeat", type=int, default=5)
    parser.add_argument("--markdown", action="store_true", help="end with the figures as a row of bench/README's table")
    args = parser.parse_args()
    sys.path.insert(0, os.path.join(args.build, "python"))
    import numpy as np
    from kelvara import core, ketlab

    bench = os.path.join(args.build, "bench", "bench_quantum_information")
    trace = np.trace(ketlab.Unitary(kelvara_circuit(core, 10, 200, 7)).ndarray())
    print(f"trace of the 10-qubit unitary: {trace.real:.6f} {trace.imag:+.6f}j")

    circuit = kelvara_circuit(core, args.qubits, 200, 7)
    best = {"cpp": math.inf, "construct": math.inf, "ndarray": math.inf}
    shares = []  # ndarray() over the constructor of the same round: the load changes less within one
    for _ in range(args.repeat):
        best["cpp"] = min(best["cpp"], cpp_unitary_ms(bench, args.qubits) / 1e3)
        start = time.perf_counter()
        u = ketlab.Unitary(circuit)
        built = time.perf_counter()
        array = u.ndarray()
        done = time.perf_counter()
        best["construct"] = min(best["construct"], built - start)
        best["ndarray"] = min(best["ndarray"], done - built)
        shares.append((done - built) / (built - start))
        del u, array

    total = best["construct"] + best["ndarray"]
    print(f"{args.qubits} qubits, 200 gates, best of {args.repeat}:")
    print(f"  C++ Unitary(circuit)           {best['cpp'] * 1e3:8.0f} ms")
    print(f"  Python Unitary(circuit)        {best['construct'] * 1e3:8.0f} ms")
    print(f"  .ndarray()                     {best['ndarray'] * 1e3:8.0f} ms")
    print(f"  Unitary(circuit).ndarray()     {total * 1e3:8.0f} ms = "
          f"{total / best['cpp']:.3f} x the C++ call")
    shares.sort()
    print(f"  .ndarray() / Unitary(circuit) in the same round: median {shares[len(shares) // 2]:.3f}, "
          f"best {shares[0]:.3f}")
    if args.markdown:
        print(f"\n{machine_line(args.build)}\n")
        print("| C++ `Unitary(circuit)` | Python `Unitary(circuit)` | `.ndarray()` | whole chain / C++ | "
              "`.ndarray()` / constructor, same round (median; best) |")
        print("|---:|---:|---:|---:|---:|")
        print(f"| {best['cpp'] * 1e3:.0f} ms | {best['construct'] * 1e3:.0f} ms | {best['ndarray'] * 1e3:.0f} ms | "
              f"{total / best['cpp']:.2f} | {shares[len(shares) // 2]:.2f}; {shares[0]:.2f} |")


if __name__ == "__main__":
    main()
