"""The workloads of bench/bench_workloads.cpp, built for the widely used
simulators (Qulacs, Qiskit Aer, Qiskit, qsim through qsimcirq, PennyLane
Lightning) and timed.

Run one configuration per process (thread counts are read when a library
loads):

    python workloads.py <peer> <workload> <threads>

prints one JSON line {"seconds": [...], "check": x} or {"skipped": reason}.
Every peer that is not installed is skipped. Used by compare.py.
"""
import json
import os
import resource
import sys
import time

REPEATS = int(os.environ.get("PEER_REPEATS", "3"))


def brick_gates(n, depth):
    """("rx"|"rz", q, angle) and ("cx", q, q + 1), as bench_workloads.cpp."""
    gates = []
    for l in range(depth):
        for q in range(n):
            gates.append(("rx", q, 0.1 + 0.37 * l + 0.11 * q))
            gates.append(("rz", q, 0.2 + 0.23 * l - 0.07 * q))
        for q in range(l % 2, n - 1, 2):
            gates.append(("cx", q, q + 1))
    return gates


def lcg_terms(n, terms):
    """[(coef, {qubit: letter})], the same 64-bit LCG as bench_workloads.cpp."""
    x = 12345
    mask = (1 << 64) - 1
    out = []

    def nxt():
        nonlocal x
        x = (x * 6364136223846793005 + 1442695040888963407) & mask
        return x >> 33

    for _ in range(terms):
        letters = {}
        for q in range(n):
            l = "IXYZ"[nxt() % 4]
            if l != "I":
                letters[q] = l
        coef = (nxt() % 1000) / 1000.0 - 0.5
        out.append((coef, letters))
    return out


def timed(fn, repeats=REPEATS, warm_up=True):
    if warm_up:
        fn()  # the first allocation of the state, and library start-up
    times = []
    result = None
    for _ in range(repeats):
        t0 = time.perf_counter()
        result = fn()
        times.append(time.perf_counter() - t0)
    return times, result


# ---------------------------------------------------------------- Qulacs
def qulacs_circuit(n, gates):
    from qulacs import QuantumCircuit

    c = QuantumCircuit(n)
    for g in gates:
        if g[0] == "rx":
            # Qulacs rotates by exp(+i angle X / 2): negate for RX(angle).
            c.add_RX_gate(g[1], -g[2])
        elif g[0] == "rz":
            c.add_RZ_gate(g[1], -g[2])
        elif g[0] == "cx":
            c.add_CNOT_gate(g[1], g[2])
        elif g[0] == "h":
            c.add_H_gate(g[1])
    return c


def qulacs_run(workload, n, depth, threads, variant):
    from qulacs import QuantumState

    if workload in ("brick", "gate_cost", "memory"):
        c = qulacs_circuit(n, brick_gates(n, depth))
        if variant == "opt":
            from qulacs.circuit import QuantumCircuitOptimizer

            QuantumCircuitOptimizer().optimize(c, 3)
        s = QuantumState(n)

        def go():
            s.set_zero_state()
            c.update_quantum_state(s)
            return abs(s.get_vector()[0]) ** 2 if n <= 20 else abs(s.get_amplitude(0)) ** 2

        return go
    if workload == "sampling":
        gates = [("h", 0, 0)] + [("cx", q, q + 1) for q in range(n - 1)]
        c = qulacs_circuit(n, gates)
        s = QuantumState(n)

        def go():
            s.set_zero_state()
            c.update_quantum_state(s)
            shots = s.sampling(100000)
            return sum(1 for v in shots if v == 0) / len(shots)

        return go
    if workload == "expval":
        from qulacs import Observable

        c = qulacs_circuit(n, brick_gates(n, 4))
        obs = Observable(n)
        for coef, letters in lcg_terms(n, 100):
            obs.add_operator(coef, " ".join(f"{l} {q}" for q, l in sorted(letters.items())))
        s = QuantumState(n)

        def go():
            s.set_zero_state()
            c.update_quantum_state(s)
            return obs.get_expectation_value(s)

        return go
    return None


# ---------------------------------------------------------------- Qiskit / Aer
def qiskit_circuit(n, gates, measure=False):
    from qiskit import QuantumCircuit

    c = QuantumCircuit(n)
    for g in gates:
        if g[0] == "rx":
            c.rx(g[2], g[1])
        elif g[0] == "rz":
            c.rz(g[2], g[1])
        elif g[0] == "cx":
            c.cx(g[1], g[2])
        elif g[0] == "h":
            c.h(g[1])
    if measure:
        c.measure_all()
    return c


def sparse_pauli(n, terms):
    from qiskit.quantum_info import SparsePauliOp

    labels = []
    for coef, letters in terms:
        labels.append(("".join(letters.get(q, "I") for q in reversed(range(n))), coef))
    return SparsePauliOp.from_list(labels)


def aer_run(workload, n, depth, threads, variant):
    from qiskit_aer import AerSimulator

    fusion = variant != "nofusion"
    sim = AerSimulator(method="statevector", max_parallel_threads=threads, fusion_enable=fusion)
    if workload in ("brick", "gate_cost", "memory"):
        c = qiskit_circuit(n, brick_gates(n, depth))
        c.save_statevector()

        def go():
            sv = sim.run(c).result().get_statevector()
            return abs(sv.data[0]) ** 2

        return go
    if workload == "sampling":
        gates = [("h", 0, 0)] + [("cx", q, q + 1) for q in range(n - 1)]
        c = qiskit_circuit(n, gates, measure=True)

        def go():
            counts = sim.run(c, shots=100000).result().get_counts()
            return counts.get("0" * n, 0) / 100000

        return go
    if workload == "expval":
        c = qiskit_circuit(n, brick_gates(n, 4))
        c.save_expectation_value(sparse_pauli(n, lcg_terms(n, 100)), list(range(n)))

        def go():
            return float(sim.run(c).result().data()["expectation_value"].real)

        return go
    return None


def qiskit_run(workload, n, depth, threads, variant):
    # Qiskit's own Statevector (numpy): the expectation value only.
    if workload != "expval":
        return None
    from qiskit.quantum_info import Statevector

    c = qiskit_circuit(n, brick_gates(n, 4))
    op = sparse_pauli(n, lcg_terms(n, 100))

    def go():
        return float(Statevector(c).expectation_value(op).real)

    return go


# ---------------------------------------------------------------- qsim
def cirq_circuit(n, gates, measure=False):
    import cirq

    q = cirq.LineQubit.range(n)
    ops = []
    for g in gates:
        if g[0] == "rx":
            ops.append(cirq.rx(g[2]).on(q[g[1]]))
        elif g[0] == "rz":
            ops.append(cirq.rz(g[2]).on(q[g[1]]))
        elif g[0] == "cx":
            ops.append(cirq.CNOT(q[g[1]], q[g[2]]))
        elif g[0] == "h":
            ops.append(cirq.H(q[g[1]]))
    c = cirq.Circuit(ops)
    if measure:
        c.append(cirq.measure(*q, key="m"))
    return c, q


def qsim_run(workload, n, depth, threads, variant):
    import cirq
    import qsimcirq

    size = {"fuse2": 2, "fuse4": 4}.get(variant, 2)
    sim = qsimcirq.QSimSimulator(qsimcirq.QSimOptions(cpu_threads=threads, max_fused_gate_size=size))
    if workload in ("brick", "gate_cost", "memory"):
        c, _ = cirq_circuit(n, brick_gates(n, depth))

        def go():
            sv = sim.simulate(c).final_state_vector
            return float(abs(sv[0]) ** 2)

        return go
    if workload == "sampling":
        gates = [("h", 0, 0)] + [("cx", q, q + 1) for q in range(n - 1)]
        c, _ = cirq_circuit(n, gates, measure=True)

        def go():
            r = sim.run(c, repetitions=100000)
            m = r.measurements["m"]
            return float((m.sum(axis=1) == 0).mean())

        return go
    if workload == "expval":
        c, q = cirq_circuit(n, brick_gates(n, 4))
        paulis = {"X": cirq.X, "Y": cirq.Y, "Z": cirq.Z}
        obs = sum(
            (coef * cirq.PauliString({q[k]: paulis[l] for k, l in letters.items()}) for coef, letters in lcg_terms(n, 100)),
            cirq.PauliSum(),
        )

        def go():
            return float(sim.simulate_expectation_values(c, [obs])[0].real)

        return go
    return None


# ---------------------------------------------------------------- Lightning
def lightning_run(workload, n, depth, threads, variant):
    """PennyLane Lightning's C++ state vector (lightning.qubit), driven through
    its own bindings without PennyLane's circuit layer: wire q is qubit q."""
    import numpy as np
    import pennylane_lightning.lightning_qubit_ops as lq

    single = variant == "float"
    StateVector = lq.StateVectorC64 if single else lq.StateVectorC128
    Measurements = lq.MeasurementsC64 if single else lq.MeasurementsC128

    def apply(sv, gates):
        for g in gates:
            if g[0] == "rx":
                sv.RX([g[1]], False, [g[2]])
            elif g[0] == "rz":
                sv.RZ([g[1]], False, [g[2]])
            elif g[0] == "cx":
                sv.CNOT([g[1], g[2]], False, [])
            elif g[0] == "h":
                sv.Hadamard([g[1]], False, [])

    if workload in ("brick", "gate_cost", "memory"):
        gates = brick_gates(n, depth)
        sv = StateVector(n)

        def go():
            sv.resetStateVector()
            apply(sv, gates)
            state = np.zeros(2**n, dtype=np.complex64 if single else np.complex128)
            sv.getState(state)
            return float(abs(state[0]) ** 2)

        return go
    if workload == "sampling":
        gates = [("h", 0, 0.0)] + [("cx", q, q + 1) for q in range(n - 1)]
        sv = StateVector(n)

        def go():
            sv.resetStateVector()
            apply(sv, gates)
            samples = Measurements(sv).generate_samples(n, 100000)
            return float((samples.sum(axis=1) == 0).mean())

        return go
    if workload == "expval":
        gates = brick_gates(n, 4)
        obs = lq.observables
        Named = obs.NamedObsC64 if single else obs.NamedObsC128
        Tensor = obs.TensorProdObsC64 if single else obs.TensorProdObsC128
        Hamiltonian = obs.HamiltonianC64 if single else obs.HamiltonianC128
        names = {"X": "PauliX", "Y": "PauliY", "Z": "PauliZ"}
        coefs, terms = [], []
        for coef, letters in lcg_terms(n, 100):
            factors = [Named(names[l], [q]) for q, l in sorted(letters.items())]
            coefs.append(coef)
            terms.append(Tensor(factors) if factors else Named("Identity", [0]))
        h = Hamiltonian(np.array(coefs, dtype=np.float32 if single else np.float64), terms)
        sv = StateVector(n)

        def go():
            sv.resetStateVector()
            apply(sv, gates)
            return float(Measurements(sv).expval(h))

        return go
    return None


PEERS = {
    "lightning": ("pennylane_lightning.lightning_qubit_ops", lightning_run),
    "qulacs": ("qulacs", qulacs_run),
    "aer": ("qiskit_aer", aer_run),
    "qiskit": ("qiskit", qiskit_run),
    "qsim": ("qsimcirq", qsim_run),
}

SIZES = {
    # workload: (qubits, depth)
    "brick14": ("brick", 14, 20),
    "brick18": ("brick", 18, 20),
    "brick20": ("brick", 20, 20),
    "brick22": ("brick", 22, 20),
    "brick24": ("brick", 24, 20),
    "gate_cost6": ("gate_cost", 6, 10000 // (2 * 6 + 6 // 2)),
    "gate_cost10": ("gate_cost", 10, 10000 // (2 * 10 + 10 // 2)),
    "sampling": ("sampling", 20, 0),
    "expval": ("expval", 16, 4),
    "memory": ("memory", 26, 2),
}


def main():
    peer, name, threads = sys.argv[1], sys.argv[2], int(sys.argv[3])
    variant = sys.argv[4] if len(sys.argv) > 4 else ""
    module, make = PEERS[peer]
    try:
        __import__(module)
    except ImportError:
        print(json.dumps({"skipped": f"{module} is not installed"}))
        return
    workload, n, depth = SIZES[name]
    before = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss * 1024
    go = make(workload, n, depth, threads, variant)
    if go is None:
        print(json.dumps({"skipped": f"{peer} has no {workload} workload"}))
        return
    if workload == "memory":
        check = go()
        peak = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss * 1024
        print(json.dumps({"peak_over_state": (peak - before) / (16 * 2**n), "check": check}))
        return
    # The 24-qubit runs take seconds: no warm-up, one repeat per process.
    # PEER_WARM_UP=0 times the first run of a fresh process too (busy.py).
    big = n >= 24
    warm_up = not big and os.environ.get("PEER_WARM_UP", "1") != "0"
    times, check = timed(go, repeats=1 if big else REPEATS, warm_up=warm_up)
    print(json.dumps({"seconds": times, "check": check}))


if __name__ == "__main__":
    main()
