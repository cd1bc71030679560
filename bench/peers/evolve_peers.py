#!/usr/bin/env python3
"""States evolved by circuits, and circuit unitaries, from Python: kelvara's
ketlab beside Qiskit's quantum_info and Qiskit Aer's statevector,
density_matrix and unitary methods, on the same circuits (200 random gates
from the generator of qi_peers.py, seed 7) and the same start states
(|0...0> and |0...0><0...0|).

Each side runs in its own interpreter, so that neither is installed into the
other's environment: kelvara with the interpreter the package is built for
(the build tree's python folder on sys.path), the peers with a Python that
has Qiskit and Aer. Rounds alternate the sides; each round is one process per
side and thread count, which times every case a few times and reports its
median; the table gives the median over the rounds. Before timing, every
result is compared across the sides (a weighted sum of all entries, to 1e-9).

    /usr/bin/python3 bench/peers/evolve_peers.py --peer-python /work/venv-peers/bin/python \
        [--build build] [--rounds 3] [--threads 1 8 0]

A thread count of 0 leaves OMP_NUM_THREADS and the BLAS variables unset (each
side's default team, Aer's max_parallel_threads 0).

What each case times, output included (a numpy array of the result):
  sv n     kelvara StateVector(n).evolve(c).ndarray(); Qiskit Statevector.evolve;
           Aer method statevector with save_statevector
  dm n     kelvara DensityMatrix(n).evolve(c).ndarray(); Qiskit DensityMatrix.evolve;
           Aer method density_matrix with save_density_matrix
  unitary n  kelvara Unitary(c).ndarray(); Qiskit Operator(c); Aer method unitary
"""
import argparse
import json
import os
import statistics
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)

from machine import machine_line  # noqa: E402
from qi_peers import random_gates  # noqa: E402

CASES = [("sv", 12), ("sv", 16), ("sv", 20), ("dm", 8), ("dm", 10), ("unitary", 10), ("unitary", 12)]
KINDS = ["H", "X", "Y", "Z", "S", "T", "RX", "RY", "RZ", "CNOT", "CZ", "SWAP"]
QISKIT_NAMES = ["h", "x", "y", "z", "s", "t", "rx", "ry", "rz", "cx", "cz", "swap"]
# Qiskit's Operator at 12 qubits takes about a minute per call.
SKIP = {("qiskit", "unitary", 12)}


def checksum(np, a):
    """A weighted sum of every entry, in the row-major order of the array."""
    flat = np.asarray(a).reshape(-1)
    w = np.exp(1j * 1e-3 * np.arange(flat.size))
    return complex(np.sum(flat * w))


def timed(f, reps):
    f()  # warm: first touch of memory, thread teams, caches of the peers
    times = []
    for _ in range(reps):
        start = time.perf_counter()
        f()
        times.append(time.perf_counter() - start)
    return statistics.median(times)


def kelvara_calls(build, threads):
    sys.path.insert(0, os.path.join(build, "python"))
    from kelvara import core, ketlab

    def circuit(n):
        c = core.QCircuit()
        for k, qubits, angles in random_gates(n, 200, 7):
            c << getattr(core, KINDS[k])(*qubits, *angles)
        return c

    def make(kind, n):
        c = circuit(n)
        if kind == "sv":
            return lambda: ketlab.StateVector(n).evolve(c).ndarray()
        if kind == "dm":
            return lambda: ketlab.DensityMatrix(n).evolve(c).ndarray()
        return lambda: ketlab.Unitary(c).ndarray()

    return {"kelvara": make}


def peer_calls(build, threads):
    from qiskit import QuantumCircuit
    from qiskit import quantum_info as qi
    from qiskit_aer import AerSimulator

    def circuit(n):
        qc = QuantumCircuit(n)
        for k, qubits, angles in random_gates(n, 200, 7):
            getattr(qc, QISKIT_NAMES[k])(*angles, *qubits)
        return qc

    def qiskit(kind, n):
        qc = circuit(n)
        if kind == "sv":
            return lambda: qi.Statevector.from_label("0" * n).evolve(qc).data
        if kind == "dm":
            return lambda: qi.DensityMatrix.from_label("0" * n).evolve(qc).data
        return lambda: qi.Operator(qc).data

    def aer(kind, n):
        qc = circuit(n)
        method = {"sv": "statevector", "dm": "density_matrix", "unitary": "unitary"}[kind]
        save = {"sv": qc.save_statevector, "dm": qc.save_density_matrix, "unitary": qc.save_unitary}[kind]
        save()
        sim = AerSimulator(method=method, max_parallel_threads=threads)
        key = {"sv": "statevector", "dm": "density_matrix", "unitary": "unitary"}[kind]
        return lambda: sim.run(qc).result().data(0)[key].data

    return {"qiskit": qiskit, "aer": aer}


def child(args):
    import numpy as np
    calls = (kelvara_calls if args.side == "kelvara" else peer_calls)(args.build, args.threads[0])
    out = {}
    for kind, n in CASES:
        for peer, make in calls.items():
            if (peer, kind, n) in SKIP:
                continue
            f = make(kind, n)
            reps = args.reps if not (peer == "qiskit" and (kind != "sv" or n >= 20)) else 1
            entry = {"checksum": None, "seconds": timed(f, reps)}
            if args.check:
                c = checksum(np, f())
                entry["checksum"] = [c.real, c.imag]
            out[f"{peer} {kind} {n}"] = entry
    print(json.dumps(out))


def run_side(args, side, threads, check):
    python = sys.executable if side == "kelvara" else args.peer_python
    env = dict(os.environ)
    for name in ("OMP_NUM_THREADS", "OPENBLAS_NUM_THREADS", "MKL_NUM_THREADS"):
        env.pop(name, None)
        if threads > 0:
            env[name] = str(threads)
    # Each OpenMP runtime's own default unless asked: a passive team sleeps
    # between parallel regions, and every gate then pays its wake-up.
    env.pop("OMP_WAIT_POLICY", None)
    if args.wait_policy:
        env["OMP_WAIT_POLICY"] = args.wait_policy
    cmd = [python, os.path.abspath(__file__), "--child", "--side", side, "--threads", str(threads),
           "--build", args.build, "--reps", str(args.reps)] + (["--check"] if check else [])
    out = subprocess.run(cmd, env=env, capture_output=True, text=True)
    if out.returncode != 0:
        raise SystemExit(f"{side} failed:\n{out.stderr}")
    return json.loads(out.stdout.strip().splitlines()[-1])


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--peer-python", default="/work/venv-peers/bin/python")
    parser.add_argument("--build", default=os.path.join(HERE, "..", "..", "build"))
    parser.add_argument("--rounds", type=int, default=3)
    parser.add_argument("--reps", type=int, default=3)
    parser.add_argument("--threads", type=int, nargs="*", default=[1, os.cpu_count()])
    parser.add_argument("--wait-policy", default="", help="OMP_WAIT_POLICY for both sides (default: unset)")
    parser.add_argument("--child", action="store_true", help=argparse.SUPPRESS)
    parser.add_argument("--side", help=argparse.SUPPRESS)
    parser.add_argument("--check", action="store_true", help=argparse.SUPPRESS)
    args = parser.parse_args()
    args.build = os.path.abspath(args.build)
    if args.child:
        child(args)
        return

    times = {}
    for r in range(args.rounds):
        for threads in args.threads:
            for side in ("kelvara", "peers"):
                result = run_side(args, side, threads, check=(r == 0))
                for key, entry in result.items():
                    times.setdefault((threads, key), []).append(entry["seconds"])
                    if entry["checksum"] is not None:
                        times.setdefault(("check", key), entry["checksum"])
    # The same results on every side, before any time is read.
    for kind, n in CASES:
        sums = {p: times.get(("check", f"{p} {kind} {n}")) for p in ("kelvara", "qiskit", "aer")}
        ref = sums["kelvara"]
        for p, s in sums.items():
            if s is not None and abs(complex(*s) - complex(*ref)) > 1e-9 * max(1.0, abs(complex(*ref))):
                raise SystemExit(f"{p} {kind} {n}: checksum {s} differs from kelvara's {ref}")
    print(f"{machine_line(args.build)} (at the end)\n")
    print("| 200 random gates | threads | kelvara | Qiskit `quantum_info` | Aer | kelvara / fastest peer |")
    print("|---|---:|---:|---:|---:|---:|")
    names = {"sv": "`StateVector.evolve`", "dm": "`DensityMatrix.evolve`", "unitary": "`Unitary`"}
    for kind, n in CASES:
        for i, threads in enumerate(args.threads):
            med = {p: (statistics.median(times[(threads, f"{p} {kind} {n}")]) * 1e3
                       if (threads, f"{p} {kind} {n}") in times else None) for p in ("kelvara", "qiskit", "aer")}
            fastest = min(v for p, v in med.items() if p != "kelvara" and v is not None)
            cell = lambda v: "not run" if v is None else f"{v:.3g} ms"
            case = f"{names[kind]}, {n} qubits" if i == 0 else ""
            print(f"| {case} | {threads or 'default'} | {cell(med['kelvara'])} | {cell(med['qiskit'])} | "
                  f"{cell(med['aer'])} | {med['kelvara'] / fastest:.2f} |")


if __name__ == "__main__":
    main()
