#!/usr/bin/env python3
"""The Python route of a state's evolution beside the C++ route and the
peers: what `StateVector(n).evolve(circuit)` costs beyond the gates.

Three tables, each from processes of their own in interleaved rounds:

  one gate   `s.evolve(c)` and `s.update_by_evolve(c)` of one H gate on a
             state of n qubits holding every amplitude (`--one-gate`, 24 by
             default), beside numpy's fresh copy of the same amplitudes
             (`a.copy()`); medians of `--reps` calls a round, and the same
             with other work allocating, touching and freeing 512 MiB
             between calls ("churn").
  memory     the peak resident memory of one call beyond the resident memory
             before it (the peak is reset through /proc/self/clear_refs),
             over the size of the state.
  circuits   `StateVector(n).evolve(c)` from Python; the same circuit read
             from VimraIR text and run on a fresh `CPUQVM<double>` in C++
             (bench/bench_route.cpp), and again on one machine that
             keeps its state's memory from run to run; Qiskit Aer (method statevector, the
             state saved and read as a numpy array) and Qulacs
             (`update_quantum_state` of a fresh `QuantumState`), at
             `--qubits` (20 22 24 26 by default). Circuits: GHZ (H, CNOT
             chain), Bernstein-Vazirani (secret 1010..., one ancilla), the W
             state (RY, CZ, CNOT), QFT (H, CP, SWAP) and 200 random gates
             (the generator of qi_peers.py, seed 7). Before any time is read,
             the two kelvara routes agree on a weighted sum of the amplitudes
             (to 1e-9) and the peers on a weighted sum of the probabilities.
             With `--churn`, every side's process allocates, touches and frees
             512 MiB before each timed call.

    /usr/bin/python3 bench/peers/evolve_route.py --peer-python /work/venv-peers/bin/python \\
        [--build build] [--rounds 3] [--reps 3] [--qubits 20 22 24 26] [--threads 0] [--churn]

Threads: 0 (the default) leaves OMP_NUM_THREADS unset (each side's default
team, Aer's max_parallel_threads 0); a count sets it for every process.
"""
import argparse
import json
import math
import os
import statistics
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)

from qi_peers import random_gates  # noqa: E402

RANDOM_KINDS = ["H", "X", "Y", "Z", "S", "T", "RX", "RY", "RZ", "CNOT", "CZ", "SWAP"]
CIRCUITS = ["ghz", "bv", "wstate", "qft", "random"]
CHURN_BYTES = 512 << 20


# ---- the circuits, as (gate, qubits, angles) -------------------------------

def gates_of(kind, n):
    if kind == "ghz":
        return [("H", [0], [])] + [("CNOT", [q, q + 1], []) for q in range(n - 1)]
    if kind == "bv":
        # Secret 1010... on the n - 1 data qubits, the last qubit the ancilla.
        anc = n - 1
        g = [("X", [anc], [])] + [("H", [q], []) for q in range(n)]
        g += [("CNOT", [q, anc], []) for q in range(0, n - 1, 2)]
        return g + [("H", [q], []) for q in range(n - 1)]
    if kind == "wstate":
        g = [("X", [n - 1], [])]
        for i in range(n - 1):
            a, b = n - 1 - i, n - 2 - i
            theta = math.acos(math.sqrt(1.0 / (n - i)))
            g += [("RY", [b], [-theta]), ("CZ", [a, b], []), ("RY", [b], [theta])]
        return g + [("CNOT", [n - 2 - i, n - 1 - i], []) for i in range(n - 1)]
    if kind == "qft":
        g = []
        for j in reversed(range(n)):
            g.append(("H", [j], []))
            for k in reversed(range(j)):
                g.append(("CP", [k, j], [math.pi / 2 ** (j - k)]))
        return g + [("SWAP", [q, n - 1 - q], []) for q in range(n // 2)]
    return [(RANDOM_KINDS[k], q, a) for k, q, a in random_gates(n, 200, 7)]


def vimrair(kind, n):
    lines = [f"QINIT {n}", f"CREG {n}"]
    for name, qubits, angles in gates_of(kind, n):
        text = f"{name} " + ",".join(f"q[{q}]" for q in qubits)
        if angles:
            text += ",(" + ",".join(repr(a) for a in angles) + ")"
        lines.append(text)
    return "\n".join(lines) + "\n"


def amplitude_checksum(np, a):
    """sum of a_k e^(i 1e-3 k), as bench_route computes it; in pieces, so that
    a 26-qubit state needs no weights of its own size."""
    total = 0j
    for k in range(0, a.size, 1 << 22):
        piece = a[k:k + (1 << 22)]
        total += complex(np.sum(piece * np.exp(1j * 1e-3 * np.arange(k, k + piece.size))))
    return total


def probability_checksum(np, a):
    total = 0.0
    for k in range(0, a.size, 1 << 22):
        piece = a[k:k + (1 << 22)]
        total += float(np.sum(np.abs(piece) ** 2 * np.cos(1e-3 * np.arange(k, k + piece.size))))
    return total


def median_time(f, reps, between=None):
    f()  # warm: thread teams, caches of the peers
    times = []
    for _ in range(reps):
        if between:
            between()
        start = time.perf_counter()
        f()
        times.append(time.perf_counter() - start)
    return statistics.median(times)


def churn():
    """Other work: allocate, touch and free memory, so that the allocator and
    the system hand out pages that lay unused."""
    import numpy as np
    block = np.ones(CHURN_BYTES // 8)
    del block


# ---- children ---------------------------------------------------------------

def kelvara_modules(build):
    sys.path.insert(0, os.path.join(build, "python"))
    from kelvara import core, ketlab
    return core, ketlab


def kelvara_circuit(core, gates):
    c = core.QCircuit()
    for name, qubits, angles in gates:
        c << getattr(core, name)(*qubits, *angles)
    return c


def dense_state(core, ketlab, n):
    """A state that holds every amplitude (H on every qubit, then RY)."""
    prep = kelvara_circuit(core, [("H", [q], []) for q in range(n)] +
                           [("RY", [q], [0.1 * (q + 1)]) for q in range(n)])
    return ketlab.StateVector(n).evolve(prep)


def child_one_gate(args):
    import numpy as np
    core, ketlab = kelvara_modules(args.build)
    n = args.one_gate
    s = dense_state(core, ketlab, n)
    a = s.ndarray()
    h = kelvara_circuit(core, [("H", [0], [])])
    out = {}
    for label, between in (("warm", None), ("churn", churn)):
        out[label] = {
            "copy": median_time(lambda: a.copy(), args.reps, between),
            "evolve": median_time(lambda: s.evolve(h), args.reps, between),
            "update": median_time(lambda: s.update_by_evolve(h), args.reps, between),
            "ndarray": median_time(lambda: s.ndarray(), args.reps, between),
        }
    print(json.dumps(out))


def status_kib(field):
    with open("/proc/self/status") as f:
        for line in f:
            if line.startswith(field + ":"):
                return int(line.split()[1])
    raise RuntimeError(field)


def child_memory(args):
    core, ketlab = kelvara_modules(args.build)
    n = args.one_gate
    s = dense_state(core, ketlab, n)
    h = kelvara_circuit(core, [("H", [0], [])])
    call = {"evolve": lambda: s.evolve(h), "update": lambda: s.update_by_evolve(h)}[args.call]
    with open("/proc/self/clear_refs", "w") as f:
        f.write("5")
    before = status_kib("VmRSS")
    result = call()
    peak = status_kib("VmHWM")
    del result
    print(json.dumps({"over_state": (peak - before) * 1024 / (16 << n)}))


def child_kelvara(args):
    import numpy as np
    core, ketlab = kelvara_modules(args.build)
    out = {}
    for kind in CIRCUITS:
        for n in args.qubits:
            c = kelvara_circuit(core, gates_of(kind, n))
            f = lambda: ketlab.StateVector(n).evolve(c)
            entry = {"seconds": median_time(f, args.reps, churn if args.churn else None)}
            if args.check:
                a = f().ndarray()
                entry["amplitudes"] = list(np.asarray([amplitude_checksum(np, a)]).view(float))
                entry["probabilities"] = probability_checksum(np, a)
                del a
            out[f"{kind} {n}"] = entry
    print(json.dumps(out))


def child_peers(args):
    import numpy as np
    out = {}
    try:
        from qiskit import QuantumCircuit
        from qiskit_aer import AerSimulator
        sim = AerSimulator(method="statevector", max_parallel_threads=args.threads)

        def aer(kind, n):
            qc = QuantumCircuit(n)
            for name, qubits, angles in gates_of(kind, n):
                getattr(qc, {"CNOT": "cx"}.get(name, name.lower()))(*angles, *qubits)
            qc.save_statevector()
            return lambda: np.asarray(sim.run(qc).result().data(0)["statevector"].data)
    except ImportError:
        aer = None
    try:
        import qulacs
        from qulacs import gate as qg

        def qulacs_gate(name, qubits, angles):
            if name == "CP":
                g = qg.to_matrix_gate(qg.U1(qubits[1], angles[0]))
                g.add_control_qubit(qubits[0], 1)
                return g
            if name in ("RX", "RY", "RZ"):
                # Qulacs' RX/RY/RZ turn the other way round.
                return getattr(qg, name)(qubits[0], -angles[0])
            return getattr(qg, name)(*qubits)

        def qulacs_run(kind, n):
            circuit = qulacs.QuantumCircuit(n)
            for name, qubits, angles in gates_of(kind, n):
                circuit.add_gate(qulacs_gate(name, qubits, angles))

            def run():
                state = qulacs.QuantumState(n)
                circuit.update_quantum_state(state)
                return state
            return run
    except ImportError:
        qulacs_run = None
    for kind in CIRCUITS:
        for n in args.qubits:
            for peer, make in (("aer", aer), ("qulacs", qulacs_run)):
                if make is None:
                    continue
                f = make(kind, n)
                entry = {"seconds": median_time(f, args.reps, churn if args.churn else None)}
                if args.check:
                    r = f()
                    a = r if peer == "aer" else r.get_vector()
                    entry["probabilities"] = probability_checksum(np, a)
                    del r, a
                del f
                out[f"{peer} {kind} {n}"] = entry
    print(json.dumps(out))


def child_cpp(args):
    out = {}
    exe = os.path.join(args.build, "bench", "bench_route")
    with tempfile.TemporaryDirectory() as tmp:
        for kind in CIRCUITS:
            for n in args.qubits:
                path = os.path.join(tmp, f"{kind}{n}.ir")
                with open(path, "w") as f:
                    f.write(vimrair(kind, n))
                run = subprocess.run([exe, path, str(args.reps + 1)] + ([str(CHURN_BYTES)] if args.churn else []),
                                     capture_output=True, text=True, check=True)
                r = json.loads(run.stdout)
                out[f"{kind} {n}"] = {"seconds": statistics.median(r["fresh"][1:]), "amplitudes": r["checksum"]}
                out[f"reused {kind} {n}"] = {"seconds": statistics.median(r["reused"][1:])}
    print(json.dumps(out))


# ---- the parent -------------------------------------------------------------

def run_child(args, mode, python, extra=()):
    env = dict(os.environ)
    for name in ("OMP_NUM_THREADS", "OPENBLAS_NUM_THREADS", "MKL_NUM_THREADS"):
        env.pop(name, None)
        if args.threads > 0:
            env[name] = str(args.threads)
    cmd = [python, os.path.abspath(__file__), "--child", mode, "--build", args.build, "--reps", str(args.reps),
           "--threads", str(args.threads), "--one-gate", str(args.one_gate)]
    cmd += ["--churn"] if args.churn else []
    cmd += ["--qubits"]
    cmd += [str(n) for n in args.qubits] + list(extra)
    out = subprocess.run(cmd, env=env, capture_output=True, text=True)
    if out.returncode != 0:
        raise SystemExit(f"{mode} failed:\n{out.stderr}")
    return json.loads(out.stdout.strip().splitlines()[-1])


def loads():
    return f"{os.getloadavg()[0]:.1f}"


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--peer-python", default="/work/venv-peers/bin/python")
    parser.add_argument("--build", default=os.path.join(HERE, "..", "..", "build"))
    parser.add_argument("--rounds", type=int, default=3)
    parser.add_argument("--reps", type=int, default=3)
    parser.add_argument("--qubits", type=int, nargs="*", default=[20, 22, 24, 26])
    parser.add_argument("--one-gate", type=int, default=24)
    parser.add_argument("--threads", type=int, default=0)
    parser.add_argument("--churn", action="store_true")
    parser.add_argument("--skip", nargs="*", default=[], choices=["one-gate", "memory", "circuits"])
    parser.add_argument("--child", help=argparse.SUPPRESS)
    parser.add_argument("--call", help=argparse.SUPPRESS)
    parser.add_argument("--check", action="store_true", help=argparse.SUPPRESS)
    args = parser.parse_args()
    args.build = os.path.abspath(args.build)
    if args.child:
        {"one-gate": child_one_gate, "memory": child_memory, "kelvara": child_kelvara,
         "peers": child_peers, "cpp": child_cpp}[args.child](args)
        return

    from machine import machine_line
    load_log = [loads()]
    me = sys.executable
    threads = args.threads or "default"
    if "one-gate" not in args.skip:
        rows = {}
        for _ in range(args.rounds):
            r = run_child(args, "one-gate", me)
            for label, entry in r.items():
                for key, s in entry.items():
                    rows.setdefault((label, key), []).append(s)
            load_log.append(loads())
        print(f"{machine_line(args.build)}\n")
        print(f"**One H gate on {args.one_gate} qubits, threads {threads}** "
              f"(medians of {args.rounds} rounds of {args.reps} calls)\n")
        print("| call | between calls | ms | / numpy's fresh copy |")
        print("|---|---|---:|---:|")
        for label, text in (("warm", "nothing"), ("churn", "512 MiB allocated, touched, freed")):
            copy = statistics.median(rows[(label, "copy")])
            for key, name in (("copy", "numpy `a.copy()`"), ("evolve", "`s.evolve(c)`"),
                              ("update", "`s.update_by_evolve(c)`"), ("ndarray", "`s.ndarray()`")):
                v = statistics.median(rows[(label, key)])
                print(f"| {name} | {text} | {v * 1e3:.1f} | {v / copy:.2f} |")
        print()
    if "memory" not in args.skip:
        print(f"**Peak memory of one call on {args.one_gate} qubits, beyond the memory before it, "
              f"over the state's size**\n")
        print("| call | peak beyond the start / state |")
        print("|---|---:|")
        for call in ("evolve", "update"):
            r = [run_child(args, "memory", me, ["--call", call])["over_state"] for _ in range(2)]
            print(f"| `{call if call == 'evolve' else 'update_by_evolve'}` | {max(r):.2f} |")
        print()
    if "circuits" not in args.skip:
        times = {}
        checks = {}
        for r in range(args.rounds):
            extra = ["--check"] if r == 0 else []
            for side, python in (("kelvara", me), ("cpp", me), ("peers", args.peer_python)):
                result = run_child(args, side, python, extra)
                for key, entry in result.items():
                    name = key if side == "peers" else f"{side} {key}"
                    times.setdefault(name, []).append(entry["seconds"])
                    if "amplitudes" in entry or "probabilities" in entry:
                        checks[name] = entry
                load_log.append(loads())
        for kind in CIRCUITS:
            for n in args.qubits:
                py, cpp = checks[f"kelvara {kind} {n}"], checks[f"cpp {kind} {n}"]
                if abs(complex(*py["amplitudes"]) - complex(*cpp["amplitudes"])) > 1e-9:
                    raise SystemExit(f"{kind} {n}: the two routes differ: {py['amplitudes']} {cpp['amplitudes']}")
                for peer in ("aer", "qulacs"):
                    c = checks.get(f"{peer} {kind} {n}")
                    if c and abs(c["probabilities"] - py["probabilities"]) > 1e-9:
                        raise SystemExit(f"{peer} {kind} {n}: probabilities differ")
        between = "; 512 MiB allocated, touched and freed before each call" if args.churn else ""
        print(f"**Circuits from |0...0>, threads {threads}** (medians of {args.rounds} rounds of "
              f"{args.reps} calls after a warm-up{between}; {machine_line(args.build)})\n")
        print("| circuit | qubits | Python ms | C++ ms, fresh machine | C++ ms, reused machine | Aer ms | Qulacs ms "
              "| Python / C++ (fresh; reused) | Python / fastest peer |")
        print("|---|---:|---:|---:|---:|---:|---:|---:|---:|")
        for kind in CIRCUITS:
            for n in args.qubits:
                med = {s: (statistics.median(times[f"{s} {kind} {n}"]) * 1e3 if f"{s} {kind} {n}" in times
                           else None) for s in ("kelvara", "cpp", "cpp reused", "aer", "qulacs")}
                peers = [v for s, v in med.items() if s in ("aer", "qulacs") and v is not None]
                cell = lambda v: "not run" if v is None else f"{v:.3g}"
                ratio = f"{med['kelvara'] / min(peers):.2f}" if peers else ""
                print(f"| {kind} | {n} | {cell(med['kelvara'])} | {cell(med['cpp'])} | {cell(med['cpp reused'])} | "
                      f"{cell(med['aer'])} | {cell(med['qulacs'])} | {med['kelvara'] / med['cpp']:.2f}; "
                      f"{med['kelvara'] / med['cpp reused']:.2f} | {ratio} |")
        print()
    print("load average (1 min) before and after each round: " + " ".join(load_log))


if __name__ == "__main__":
    main()
