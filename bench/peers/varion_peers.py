#!/usr/bin/env python3
"""kelvara.varion beside its peers on the workload of bench/bench_variational.cpp:
100 parameter sets of a 12-qubit, 4-layer hardware-efficient ansatz (per layer
RY and RZ on every qubit, then a CNOT chain) and the 12-term periodic Ising
Hamiltonian sum Z_i Z_(i+1 mod 12), expectation value of every set.

- kelvara.varion: `Varion(params)` on the (100, 4, 2, 12) array, then the
  whole-batch `expval_hamiltonian`; its values are checked to equal the
  single-circuit evaluations exactly.
- Qiskit Aer's EstimatorV2 (as it comes, and with max_parallel_experiments=0,
  which spreads the bindings over its threads) and Qiskit's
  StatevectorEstimator, each given the parametrised circuit once with a
  (100, 384) parameter array (broadcasting).
- PennyLane-Lightning (lightning.qubit) with a broadcast parameter batch.

Run with Debian's interpreter and the built package on the path; the peers run
in a child process of --peer-python (default /work/venv-peers/bin/python, a
virtual environment made only for measuring), since they need a newer numpy
than the one the package is built against. Peers that are not installed are
skipped. Every value of every peer is compared with kelvara's.

    PYTHONPATH=build/python /usr/bin/python3 bench/peers/varion_peers.py [--repeat 7] [--markdown]

--markdown ends the run with its rows as a table of bench/README.md, headed
by the machine line.
"""
import argparse
import json
import math
import os
import subprocess
import sys
import time

QUBITS = 12
LAYERS = 4
SETS = 100
SEED = 14


def parameter_sets():
    """(SETS, LAYERS, 2, QUBITS): [k, l, 0, q] is RY on q in layer l, [k, l, 1, q] RZ."""
    import numpy as np
    return np.random.default_rng(SEED).uniform(-math.pi, math.pi, size=(SETS, LAYERS, 2, QUBITS))


def ring_terms():
    return [(q, (q + 1) % QUBITS) for q in range(QUBITS)]


def best_of(repeat, f):
    best, value = math.inf, None
    for _ in range(repeat):
        start = time.perf_counter()
        value = f()
        best = min(best, time.perf_counter() - start)
    return best, value


# --- kelvara -----------------------------------------------------------------

def measure_kelvara(repeat, values):
    from kelvara import core, varion
    G = core.GateType
    v = varion.Varion()
    v.set_Param([2, QUBITS])
    v.enable_layer()
    for q in range(QUBITS):
        v << (core.VariationalQuantumGate([q], G.RY, param_num=1), [[0, q]])
        v << (core.VariationalQuantumGate([q], G.RZ, param_num=1), [[1, q]])
    for q in range(QUBITS - 1):
        v << core.CNOT(q, q + 1)
    h = core.Hamiltonian({f"Z{a} Z{b}": 1.0 for a, b in ring_terms()})

    elapsed, batch = best_of(repeat, lambda: v(values).expval_hamiltonian(h))
    result = v(values)
    sequential = [result.expval_hamiltonian(h, [k]) for k in range(SETS)]
    if result.expval_hamiltonian(h) != sequential:
        raise SystemExit("kelvara: the batch differs from the sequential evaluation")
    return elapsed, batch


# --- peers (child process) ---------------------------------------------------

def qiskit_circuit():
    from qiskit import QuantumCircuit
    from qiskit.circuit import ParameterVector
    theta = ParameterVector("t", LAYERS * 2 * QUBITS)
    qc = QuantumCircuit(QUBITS)
    for layer in range(LAYERS):
        for q in range(QUBITS):
            qc.ry(theta[(layer * 2 + 0) * QUBITS + q], q)
            qc.rz(theta[(layer * 2 + 1) * QUBITS + q], q)
        for q in range(QUBITS - 1):
            qc.cx(q, q + 1)
    return qc


def qiskit_observable():
    from qiskit.quantum_info import SparsePauliOp
    return SparsePauliOp.from_sparse_list([("ZZ", [a, b], 1.0) for a, b in ring_terms()],
                                          num_qubits=QUBITS)


def measure_aer(repeat, values, backend_options=None):
    from qiskit_aer.primitives import EstimatorV2
    estimator = EstimatorV2(options={"backend_options": backend_options or {}})
    pub = (qiskit_circuit(), qiskit_observable(), values.reshape(SETS, -1))
    return best_of(repeat, lambda: estimator.run([pub]).result()[0].data.evs.tolist())


def measure_statevector_estimator(repeat, values):
    from qiskit.primitives import StatevectorEstimator
    estimator = StatevectorEstimator()
    pub = (qiskit_circuit(), qiskit_observable(), values.reshape(SETS, -1))
    return best_of(repeat, lambda: estimator.run([pub]).result()[0].data.evs.tolist())


def measure_lightning(repeat, values):
    import pennylane as qml
    device = qml.device("lightning.qubit", wires=QUBITS)
    h = qml.Hamiltonian([1.0] * QUBITS, [qml.Z(a) @ qml.Z(b) for a, b in ring_terms()])

    @qml.qnode(device)
    def energy(params):  # params: (LAYERS, 2, QUBITS, SETS), the last axis broadcast
        for layer in range(LAYERS):
            for q in range(QUBITS):
                qml.RY(params[layer, 0, q], wires=q)
                qml.RZ(params[layer, 1, q], wires=q)
            for q in range(QUBITS - 1):
                qml.CNOT(wires=[q, q + 1])
        return qml.expval(h)

    broadcast = values.transpose(1, 2, 3, 0).copy()
    return best_of(repeat, lambda: list(map(float, energy(broadcast))))


PEERS = {
    "Qiskit Aer EstimatorV2": ("qiskit_aer", measure_aer),
    # Aer runs the bindings of one circuit one after another unless told to
    # spread them as experiments over its threads.
    "Qiskit Aer, parallel bindings": (
        "qiskit_aer", lambda r, v: measure_aer(r, v, {"max_parallel_experiments": 0})),
    "Qiskit StatevectorEstimator": ("qiskit", measure_statevector_estimator),
    "PennyLane lightning.qubit": ("pennylane_lightning", measure_lightning),
}


def peer_versions(module):
    import importlib.metadata as md
    names = {"qiskit_aer": ["qiskit-aer", "qiskit"], "qiskit": ["qiskit"],
             "pennylane_lightning": ["pennylane-lightning", "pennylane"]}[module]
    return ", ".join(f"{n} {md.version(n)}" for n in names)


def run_peers(repeat):
    import importlib.util
    values = parameter_sets()
    report = {}
    for name, (module, measure) in PEERS.items():
        if importlib.util.find_spec(module) is None:
            report[name] = {"skipped": f"{module} is not installed"}
            continue
        elapsed, evs = measure(repeat, values)
        report[name] = {"seconds": elapsed, "values": evs, "versions": peer_versions(module)}
    print(json.dumps(report))


# --- the run -----------------------------------------------------------------

ROWS = []  # (name, seconds) as measured, for --markdown


def line(name, seconds, note=""):
    terms = len(ring_terms())
    print(f"{name:<30} {seconds * 1e3:9.1f} ms  {seconds / SETS * 1e6:8.0f} us/circuit  "
          f"{seconds / (SETS * terms) * 1e6:6.1f} us/term  {note}")
    ROWS.append((name, seconds))


def duration(seconds):
    for unit, scale in (("s", 1.0), ("ms", 1e-3), ("µs", 1e-6)):
        if seconds >= scale:
            return f"{seconds / scale:.3g} {unit}"
    return f"{seconds / 1e-9:.3g} ns"


def print_markdown():
    sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
    from machine import machine_line
    threads = os.environ.get("OMP_NUM_THREADS", str(os.cpu_count()))
    terms = len(ring_terms())
    print(f"\n{machine_line()}\n")
    print("| threads | | per call | per circuit | per term |")
    print("|---|---|---:|---:|---:|")
    for name, seconds in ROWS:
        print(f"| {threads} | {name} | {duration(seconds)} | {duration(seconds / SETS)} | "
              f"{duration(seconds / (SETS * terms))} |")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--repeat", type=int, default=7)
    default_peer = "/work/venv-peers/bin/python"
    parser.add_argument("--peer-python",
                        default=default_peer if os.path.exists(default_peer) else sys.executable)
    parser.add_argument("--markdown", action="store_true", help="end with the rows as a markdown table")
    parser.add_argument("--peers-only", action="store_true", help=argparse.SUPPRESS)
    args = parser.parse_args()
    if args.peers_only:
        run_peers(args.repeat)
        return

    import numpy as np
    values = parameter_sets()
    print(f"{SETS} parameter sets x {QUBITS} qubits, {LAYERS} layers x {len(ring_terms())} terms; "
          f"best of {args.repeat}; OMP_NUM_THREADS={os.environ.get('OMP_NUM_THREADS', 'unset')}")
    reference = None
    try:
        elapsed, reference = measure_kelvara(args.repeat, values)
        line("kelvara.varion", elapsed, "(batch equals sequential: yes)")
    except ImportError as error:
        print(f"kelvara.varion: not importable ({error})")

    child = subprocess.run([args.peer_python, __file__, "--peers-only", "--repeat", str(args.repeat)],
                           capture_output=True, text=True)
    if child.returncode != 0:
        print(f"peers: {args.peer_python} failed: {child.stderr.strip()[-500:]}")
        return
    for name, peer in json.loads(child.stdout).items():
        if "skipped" in peer:
            print(f"{name:<30} skipped: {peer['skipped']}")
            continue
        note = f"({peer['versions']})"
        if reference is not None:
            gap = float(np.max(np.abs(np.asarray(peer["values"]) - reference)))
            note += f" max |difference| {gap:.1e}"
        line(name, peer["seconds"], note)
    if args.markdown:
        print_markdown()


if __name__ == "__main__":
    main()
