#!/usr/bin/env python3
"""How the OpenMP runtime's idle threads wait, for Python jobs: the
runtime's own spin, a short one, one thread and all CPUs, in fresh
processes, on an idle machine, on an idle machine with a pause of 0.2 s
before each run (as a user's script or notebook leaves the CPUs idle between
calls: "gap"), and beside a busy loop per CPU at nice 19.

"default" sets nothing (the package leaves the runtime's spin, about 300000
pauses, as it is); "spin 10000" sets GOMP_SPINCOUNT to a short spin, which
helps beside niced work; `--spins` adds other spin counts ("spin N"). Each cell is the median over the rounds of one fresh
process's first and second run of the job.

    /usr/bin/python3 bench/peers/python_spin.py [--build build] [--rounds 3]
                     [--situations idle,gap,niced] [--only sv18,...] [--spins N ...]

Jobs:
  sv18    StateVector(18).evolve of the 20-layer brick (890 gates), ndarray
  sv22    StateVector(22).evolve of the 10-layer brick, ndarray
  qft20   StateVector(20).evolve of the QFT of evolve_route.py, ndarray
  dm10    DensityMatrix(10).evolve of the 4-layer brick, ndarray
  varion  varion_peers.py's layered ansatz on 12 qubits (RY and RZ on every
          qubit, a CNOT chain; 4 layers), 32 parameter sets, ZZ on a ring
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

from busy import BusyLoops  # noqa: E402
from machine import machine_line  # noqa: E402
from workloads import brick_gates  # noqa: E402

CPUS = len(os.sched_getaffinity(0))
JOBS = ["sv18", "sv22", "qft20", "dm10", "varion"]
# (label, extra environment); OMP_NUM_THREADS, OMP_WAIT_POLICY and
# GOMP_SPINCOUNT are removed first.
# The pause before each run in the "gap" situation.
GAP = 0.2
CONFIGS = [
    ("default", {}),
    ("spin 10000", {"GOMP_SPINCOUNT": "10000"}),
    ("1 thread", {"OMP_NUM_THREADS": "1"}),
    ("all", {"OMP_NUM_THREADS": str(CPUS)}),
]


def child(build, job, pause):
    sys.path.insert(0, os.path.join(build, "python"))
    import numpy as np
    from kelvara import core, ketlab, varion

    def brick(n, depth):
        c = core.QCircuit()
        for name, q, x in brick_gates(n, depth):
            c << (core.CNOT(q, x) if name == "cx" else getattr(core, name.upper())(q, x))
        return c

    if job in ("sv18", "sv22"):
        n = int(job[2:])
        c = brick(n, 20 if n == 18 else 10)
        go = lambda: ketlab.StateVector(n).evolve(c).ndarray()  # noqa: E731
    elif job == "qft20":
        from evolve_route import gates_of, kelvara_circuit
        c = kelvara_circuit(core, gates_of("qft", 20))
        go = lambda: ketlab.StateVector(20).evolve(c).ndarray()  # noqa: E731
    elif job == "dm10":
        c = brick(10, 4)
        go = lambda: ketlab.DensityMatrix(10).evolve(c).ndarray()  # noqa: E731
    else:
        # The layered ansatz of varion_peers.py, 12 qubits, 4 layers, 32 sets.
        n, layers = 12, 4
        G = core.GateType
        v = varion.Varion()
        v.set_Param([2, n])
        v.enable_layer()
        for q in range(n):
            v << (core.VariationalQuantumGate([q], G.RY, param_num=1), [[0, q]])
            v << (core.VariationalQuantumGate([q], G.RZ, param_num=1), [[1, q]])
        for q in range(n - 1):
            v << core.CNOT(q, q + 1)
        h = core.Hamiltonian({f"Z{q} Z{(q + 1) % n}": 1.0 for q in range(n)})
        params = np.random.default_rng(14).uniform(-3, 3, size=(32, layers, 2, n))
        go = lambda: v(params).expval_hamiltonian(h)  # noqa: E731
    times = []
    for _ in range(2):
        time.sleep(pause)
        start = time.perf_counter()
        go()
        times.append(time.perf_counter() - start)
    print(json.dumps(times))


def run(build, job, extra, pause):
    env = {k: v for k, v in os.environ.items() if k not in ("OMP_NUM_THREADS", "OMP_WAIT_POLICY", "GOMP_SPINCOUNT")}
    env.update(extra)
    out = subprocess.run([sys.executable, __file__, "--child", job, "--build", build, "--pause", str(pause)], env=env,
                         capture_output=True, text=True, timeout=120)
    if out.returncode != 0:
        raise SystemExit(out.stderr[-2000:])
    return json.loads(out.stdout.strip().splitlines()[-1])


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--build", default="build")
    ap.add_argument("--rounds", type=int, default=3)
    ap.add_argument("--situations", default="idle,gap,niced")
    ap.add_argument("--only", default=",".join(JOBS))
    ap.add_argument("--spins", type=int, nargs="*", default=[])
    ap.add_argument("--child")
    ap.add_argument("--pause", type=float, default=0.0)
    args = ap.parse_args()
    build = os.path.abspath(args.build)
    if args.child:
        child(build, args.child, args.pause)
        return
    configs = CONFIGS[:2] + [(f"spin {n}", {"GOMP_SPINCOUNT": str(n)}) for n in args.spins] + CONFIGS[2:]
    jobs = args.only.split(",")
    situations = args.situations.split(",")
    samples = {(s, j, c[0]): [] for s in situations for j in jobs for c in configs}
    for r in range(args.rounds):
        for s in situations:
            loops = BusyLoops(19) if s == "niced" else None
            if loops:
                loops.__enter__()
            try:
                for j in jobs:
                    for label, extra in (configs if r % 2 == 0 else configs[::-1]):
                        samples[(s, j, label)].append(run(build, j, extra, GAP if s == "gap" else 0.0))
            finally:
                if loops:
                    loops.__exit__(None, None, None)
        print(f"round {r + 1} of {args.rounds} done", file=sys.stderr, flush=True)
    print(machine_line(build) + "\n")
    print(f"median ms over {args.rounds} rounds, first / second run of a fresh process; "
          "\"best\" is the better of 1 thread and all\n")
    spun = [c[0] for c in configs if c[0] not in ("1 thread", "all")]
    print("| situation | job | " + " | ".join(c[0] for c in configs) + " | " +
          " | ".join(f"{c} / best" for c in spun) + " |")
    print("|---|---|" + "---:|" * (len(configs) + len(spun)))
    for s in situations:
        for j in jobs:
            med = {c[0]: [statistics.median(t[i] for t in samples[(s, j, c[0])]) for i in range(2)]
                   for c in configs}
            best = [min(med["1 thread"][i], med["all"][i]) for i in range(2)]
            cells = [" / ".join(f"{x * 1e3:.3g}" for x in med[c[0]]) for c in configs]
            ratios = [" / ".join(f"{med[c][i] / best[i]:.2f}" for i in range(2)) for c in spun]
            print(f"| {s} | {j} | " + " | ".join(cells) + " | " + " | ".join(ratios) + " |")


if __name__ == "__main__":
    main()
