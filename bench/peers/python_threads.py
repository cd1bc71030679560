#!/usr/bin/python3
"""Long calls from several Python threads at once: each workload run four
times on four threads against four times one after another, and the four
workloads together (one thread each) against the same four in sequence.

Run with the interpreter the package is built for:

    /usr/bin/python3 bench/peers/python_threads.py [--build build] [--rounds 5] [--omp 1] [--markdown]

The package's long calls release the GIL while C++ works, so four threads
overlap: with OMP_NUM_THREADS=1 (one core per call, the setting of a server
that runs one call per request thread), four threads on four free cores take
about a quarter of the sequential time; goal: at most 0.4 of it. A call that
held the GIL would give 1.0. --omp sets OMP_NUM_THREADS before the package
loads (pass "" for the default team). Sequential and threaded runs alternate
within each round, and the ratio is taken within a round, so a change in the
machine's load between rounds moves both sides alike; the table shows the
medians over the rounds and the load average before and after. On a machine
that other processes keep busy four threads get fewer than four cores: the
control row (hashing in C without the GIL, no kelvara) shows the ratio that
the machine allows in the same rounds.
"""
import argparse
import hashlib
import os
import statistics
import sys
import threading
import time

HERE = os.path.dirname(os.path.abspath(__file__))
THREADS = 4


def workloads(np, core, ketlab, varion):
    """name -> (description, call): each call is built once and reads its
    inputs only, so the same call may run on several threads at once."""
    rng = np.random.default_rng(11)

    def random_circuit(n, count):
        circuit = core.QCircuit()
        for _ in range(count):
            a, b = (int(q) for q in rng.choice(n, 2, replace=False))
            kind = rng.integers(4)
            if kind == 0:
                circuit << core.CNOT(a, b)
            elif kind == 1:
                circuit << core.RY(a, float(rng.uniform(0, 2 * np.pi)))
            elif kind == 2:
                circuit << core.H(a)
            else:
                circuit << core.RZ(a, float(rng.uniform(0, 2 * np.pi)))
        return circuit

    state = ketlab.StateVector(20)
    evolve_circuit = random_circuit(20, 150)
    unitary_circuit = random_circuit(11, 100)

    n, layers = 10, 3
    v = varion.Varion()
    v.set_Param([layers, n])
    for layer in range(layers):
        for q in range(n):
            v << (core.VariationalQuantumGate([q], core.GateType.RY, param_num=1), [[layer, q]])
        for q in range(n - 1):
            v << core.CNOT(q, q + 1)
    params = rng.uniform(0, np.pi, size=(1024, layers, n))
    terms = core.PauliOperator({f"Z{q} Z{q + 1}": 1.0 for q in range(n - 1)})

    d = 2**8
    stacked = rng.normal(size=(2 * d, d)) + 1j * rng.normal(size=(2 * d, d))
    q, _ = np.linalg.qr(stacked)
    kraus = ketlab.Kraus([q[k * d:(k + 1) * d] for k in range(2)])
    a = rng.normal(size=(d, d)) + 1j * rng.normal(size=(d, d))
    rho = ketlab.DensityMatrix(a @ a.conj().T / np.trace(a @ a.conj().T))

    hamiltonian = core.Hamiltonian(core.PauliOperator(
        {f"X{q} X{q + 1}": 0.5 for q in range(17)} | {f"Z{q}": -1.0 for q in range(18)}))
    wide = varion.Varion()
    wide.set_Param([18])
    for q in range(18):
        wide << (core.VariationalQuantumGate([q], core.GateType.RY, param_num=1), [[q]])
    for q in range(17):
        wide << core.CNOT(q, q + 1)
    wide_result = wide(rng.uniform(0, np.pi, size=(4, 18)))

    blob = bytes(192 << 20)
    return {
        "control": ("control: `hashlib.sha256` of 192 MiB (C code without the GIL, no kelvara)",
                    lambda: hashlib.sha256(blob).digest()),
        "evolve": ("`StateVector(20).evolve`, 150 random gates", lambda: state.evolve(evolve_circuit)),
        "unitary": ("`Unitary`, 11 qubits, 100 random gates", lambda: ketlab.Unitary(unitary_circuit)),
        "varion": ("Varion batch: 1024 sets x 3 layers on 10 qubits, call + batch `expval_pauli_operator`",
                   lambda: v(params).expval_pauli_operator(terms)),
        "channel": ("`Kraus.evolve`, 2 operators on 8 qubits, of a density matrix", lambda: kraus.evolve(rho)),
        "expval": ("`expval_hamiltonian` of 35 terms on each of 4 circuits of 18 qubits",
                   lambda: [wide_result.expval_hamiltonian(hamiltonian, [k]) for k in range(4)]),
    }


def sequential(calls):
    start = time.perf_counter()
    for call in calls:
        call()
    return time.perf_counter() - start


def threaded(calls):
    errors = []
    ready = threading.Barrier(len(calls) + 1)

    def body(call):
        try:
            ready.wait()
            call()
        except BaseException as e:  # noqa: B902 - reported by the main thread
            errors.append(e)

    threads = [threading.Thread(target=body, args=(c,)) for c in calls]
    for t in threads:
        t.start()
    ready.wait()
    start = time.perf_counter()
    for t in threads:
        t.join()
    elapsed = time.perf_counter() - start
    if errors:
        raise errors[0]
    return elapsed


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", default=os.path.join(HERE, "..", "..", "build"))
    parser.add_argument("--rounds", type=int, default=5)
    parser.add_argument("--omp", default="1", help='OMP_NUM_THREADS for the package ("" for the default)')
    parser.add_argument("--only", default="", help="comma-separated workload names")
    parser.add_argument("--markdown", action="store_true")
    args = parser.parse_args()
    if args.omp:
        os.environ["OMP_NUM_THREADS"] = args.omp
    else:
        os.environ.pop("OMP_NUM_THREADS", None)
    sys.path.insert(0, os.path.join(args.build, "python"))
    sys.path.insert(0, HERE)
    import numpy as np
    from kelvara import core, ketlab, varion
    from machine import machine_line

    jobs = workloads(np, core, ketlab, varion)
    names = [n for n in args.only.split(",") if n] or list(jobs)
    # Four copies of one workload, then the first four workloads, one each.
    cases = [(jobs[n][0], [jobs[n][1]] * THREADS) for n in names]
    mixed = [n for n in names if n not in ("expval", "control")][:THREADS]
    if len(mixed) == THREADS:
        cases.append(("the four above, one per thread: " + ", ".join(mixed), [jobs[n][1] for n in mixed]))

    load_before = os.getloadavg()[0]
    for _, calls in cases:  # warm-up: first touches, the first team, numpy's interface
        calls[0]()
    times = {label: {"seq": [], "thr": [], "ratio": []} for label, _ in cases}
    for r in range(args.rounds):
        for label, calls in cases:
            if r % 2 == 0:
                s, t = sequential(calls), threaded(calls)
            else:
                t, s = threaded(calls), sequential(calls)
            times[label]["seq"].append(s)
            times[label]["thr"].append(t)
            times[label]["ratio"].append(t / s)
            print(f"round {r + 1}: {label}: sequential {s * 1e3:.0f} ms, {THREADS} threads {t * 1e3:.0f} ms, "
                  f"ratio {t / s:.2f}", flush=True)
    load_after = os.getloadavg()[0]

    omp = args.omp or "unset"
    print(f"\nOMP_NUM_THREADS={omp}, {args.rounds} rounds, medians; load average {load_before:.1f} before, "
          f"{load_after:.1f} after")
    rows = []
    for label, _ in cases:
        t = times[label]
        rows.append((label, statistics.median(t["seq"]) / THREADS, statistics.median(t["seq"]),
                     statistics.median(t["thr"]), statistics.median(t["ratio"]), min(t["ratio"]),
                     max(t["ratio"])))
    for label, one, s, t, ratio, lo, hi in rows:
        print(f"  {label}: one call {one * 1e3:.0f} ms, sequential {s * 1e3:.0f} ms, threads {t * 1e3:.0f} ms, "
              f"ratio {ratio:.2f} ({lo:.2f}-{hi:.2f})")
    if args.markdown:
        print(f"\n{machine_line(args.build)}; OMP_NUM_THREADS={omp}; load average {load_before:.1f} before, "
              f"{load_after:.1f} after; {args.rounds} rounds\n")
        print(f"| workload | per call | {THREADS} in sequence | {THREADS} threads | threads / sequence "
              "(median; range) |")
        print("|---|---:|---:|---:|---:|")
        for label, one, s, t, ratio, lo, hi in rows:
            print(f"| {label} | {one * 1e3:.0f} ms | {s * 1e3:.0f} ms | {t * 1e3:.0f} ms | "
                  f"{ratio:.2f}; {lo:.2f}-{hi:.2f} |")


if __name__ == "__main__":
    main()
