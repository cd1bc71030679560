"""Forks from a parent whose other thread is inside the package at the moment
of each fork, as a multiprocessing pool forks beside a thread pool, a web
server or a progress thread: whatever that thread held (the record of objects
read without the GIL, the default team's load look, the circuit-name lock, a
team of its own) must not strand the child.

A row is what the parent's other thread does; a column is what each child
does. Every child runs the columns in order and reports each one done on a
pipe; the parent waits for it under a deadline, kills it at the deadline and
names the column it hung in.

Run as a script it is the stress run, not part of CI:
    python3 fork_busy.py [forks per row]      (default 3000)
"""
import gc
import hashlib
import os
import select
import signal
import sys
import threading
import time

import numpy as np

from kelvara import core, ketlab, varion

DEADLINE = 60  # seconds for one child; its work takes milliseconds
TEAM_QUBITS = 16


def layers(n, count=1):
    circuit = core.QCircuit()
    for layer in range(count):
        for q in range(n):
            circuit << core.RY(q, 0.3 + 0.1 * (q + layer))
        for q in range(n - 1):
            circuit << core.CNOT(q, q + 1)
    return circuit


def kraus_ops(n, count=2, seed=4):
    rng = np.random.default_rng(seed)
    d = 2**n
    q, _ = np.linalg.qr(rng.normal(size=(count * d, d)) + 1j * rng.normal(size=(count * d, d)))
    return [q[k * d:(k + 1) * d] for k in range(count)]


def density(n, seed=5):
    rng = np.random.default_rng(seed)
    a = rng.normal(size=(2**n, 2**n)) + 1j * rng.normal(size=(2**n, 2**n))
    rho = a @ a.conj().T
    return rho / np.trace(rho)


def varion_batch(circuits):
    v = varion.Varion()
    v.set_Param([1])
    v << (core.VariationalQuantumGate([0], core.GateType.RX, param_num=1), [[0]])
    for q in range(1, 12):
        v << core.H(q)
    return v, v(np.linspace(0, 1, circuits).reshape(-1, 1))


def team_run():
    """The child's run on the default team, as exact bytes."""
    state = ketlab.StateVector(TEAM_QUBITS).evolve(layers(TEAM_QUBITS))
    return hashlib.sha256(state.ndarray().tobytes()).hexdigest()


def new_objects():
    """Circuits, states, a channel and a unitary made in the child."""
    circuit = core.QCircuit() << core.H(0) << core.CNOT(0, 1)
    program_like = core.QCircuit() << circuit
    rho = ketlab.DensityMatrix(2).evolve(program_like)
    assert abs(rho.ndarray()[0, 3] - 0.5) < 1e-12
    kraus = ketlab.Kraus([np.eye(4)])
    assert np.allclose(kraus.evolve(rho).ndarray(), rho.ndarray())
    assert np.allclose(ketlab.Unitary(circuit).ndarray()[:, 0], [2**-0.5, 0, 0, 2**-0.5])
    assert ketlab.StateVector(3).evolve(circuit).is_valid()


class Row:
    """What the other thread does (busy, called in a loop) and what the child
    does to the same object in place (in_place), over objects made once."""

    def __init__(self, name, make):
        self.name = name
        self.make = make


def _reading_states():
    rho = ketlab.DensityMatrix(density(4))
    channel = ketlab.Kraus(kraus_ops(4))
    vector = ketlab.StateVector(14)
    circuit4, circuit14 = layers(4), layers(14)
    step = [0]

    def busy():
        step[0] += 1
        [lambda: channel.evolve(rho), lambda: rho.evolve(circuit4), rho.is_valid,
         lambda: vector.evolve(circuit14)][step[0] % 4]()

    def in_place():
        before = rho.ndarray()
        rho.update_by_evolve(core.QCircuit() << core.X(0))
        rho.update_by_evolve(core.QCircuit() << core.X(0))
        assert np.allclose(rho.ndarray(), before, atol=1e-12)
        vector.update_by_evolve(core.QCircuit() << core.H(3))

    return busy, in_place


def _varion_batch():
    v, result = varion_batch(40)
    z0 = core.PauliOperator({"Z0": 1})
    params = np.linspace(0, 1, 40).reshape(-1, 1)
    expected = np.cos(np.linspace(0, 1, 40))

    def busy():
        result.expval_pauli_operator(z0)
        v(params)

    def in_place():
        assert np.allclose(result.expval_pauli_operator(z0), expected, atol=1e-12)

    return busy, in_place


def _team_evolutions():
    vector = ketlab.StateVector(18)
    circuit = layers(18)

    def busy():
        vector.evolve(circuit)

    def in_place():
        vector.update_by_evolve(core.QCircuit() << core.H(17))
        assert vector.is_valid()

    return busy, in_place


def _circuit_unitaries():
    # A unitary is built from one program per column, each named under the
    # circuit-name lock, on threads of their own.
    circuit = layers(6)
    rho = ketlab.DensityMatrix(3)

    def busy():
        ketlab.Unitary(circuit)

    def in_place():
        rho.update_by_evolve(core.QCircuit() << core.H(0))
        assert abs(rho.ndarray()[0, 1] - 0.5) < 1e-12

    return busy, in_place


ROWS = [
    Row("reading states without the GIL (Kraus.evolve, evolve, is_valid)", _reading_states),
    Row("a varion batch", _varion_batch),
    Row("18-qubit evolutions on the default team", _team_evolutions),
    Row("unitaries of circuits (programs named on threads of their own)", _circuit_unitaries),
]
COLUMNS = ["the same object in place", "new objects", f"a {TEAM_QUBITS}-qubit run on the default team"]


class Busy:
    """The row's work in a loop on a thread of its own until stopped."""

    def __init__(self, busy):
        self._busy = busy
        self._stop = threading.Event()
        self._started = threading.Event()
        self.error = None
        self._thread = threading.Thread(target=self._run, daemon=True)

    def _run(self):
        try:
            while not self._stop.is_set():
                self._busy()
                self._started.set()
        except BaseException as e:  # reported by the parent
            self.error = e
            self._started.set()

    def __enter__(self):
        self._thread.start()
        assert self._started.wait(DEADLINE), "the busy thread made no call"
        return self

    def __exit__(self, *exc):
        self._stop.set()
        self._thread.join(DEADLINE)
        assert not self._thread.is_alive(), "the busy thread did not stop"


def _child(write_end, in_place, team_digest):
    """The columns in order, each reported on the pipe; the process leaves
    with os._exit, never through the test runner."""
    code = 0
    try:
        for index, column in enumerate((in_place, new_objects, team_run)):
            result = column()
            if index == 2 and result != team_digest:
                raise AssertionError("the run differs from the parent's")
            os.write(write_end, bytes([index]))
    except BaseException as e:
        os.write(write_end, b"!" + repr(e).encode()[:400])
        code = 1
    os._exit(code)


def _wait_for_child(pid, read_end):
    """(columns done, error text or None, hung)."""
    done, error, received = 0, None, b""
    until = time.monotonic() + DEADLINE
    while True:
        left = until - time.monotonic()
        if left <= 0 or not select.select([read_end], [], [], left)[0]:
            os.kill(pid, signal.SIGKILL)
            os.waitpid(pid, 0)
            return done, error, True
        chunk = os.read(read_end, 512)
        if not chunk:
            break
        received += chunk
        if b"!" in received:
            error = received[received.index(b"!") + 1:].decode(errors="replace")
        done = len(received.split(b"!")[0])
    _, status = os.waitpid(pid, 0)
    if error is None and status != 0:
        error = f"exit status {status}"
    return done, error, False


def fork_row(row, forks):
    """Forks `forks` children while the row's thread works; the failures as
    text, empty when every child finished its columns in time."""
    busy, in_place = row.make()
    team_digest = team_run()
    failures = []
    # Out of the collector's sight, the parent's objects are not walked in a
    # child, which would copy the pages of a large process (a test runner's).
    gc.freeze()
    try:
        with Busy(busy) as thread:
            for k in range(forks):
                read_end, write_end = os.pipe()
                pid = os.fork()
                if pid == 0:
                    os.close(read_end)
                    _child(write_end, in_place, team_digest)
                os.close(write_end)
                try:
                    done, error, hung = _wait_for_child(pid, read_end)
                finally:
                    os.close(read_end)
                if hung:
                    failures.append(f"fork {k + 1}: the child hung in '{COLUMNS[min(done, 2)]}'")
                elif error is not None:
                    failures.append(f"fork {k + 1}: '{COLUMNS[min(done, 2)]}' failed: {error}")
                if len(failures) >= 3:
                    break
    finally:
        gc.unfreeze()
    if thread.error is not None:
        failures.append(f"the busy thread failed: {thread.error!r}")
    return failures


def main(forks):
    total = 0
    for row in ROWS:
        start = time.monotonic()
        failures = fork_row(row, forks)
        total += len(failures)
        print(f"{row.name}: {forks} forks in {time.monotonic() - start:.1f} s, "
              f"{len(failures)} failures", flush=True)
        for failure in failures:
            print("   ", failure, flush=True)
    return 1 if total else 0


if __name__ == "__main__":
    sys.exit(main(int(sys.argv[1]) if len(sys.argv) > 1 else 3000))
