"""Long calls let other Python threads run, and threads that use one object at
once get the results of some order of their calls, checked against numpy.

Whether a thread ran during a call is read from the times it stamps. While
a call holds the GIL no other thread stamps: a call that holds it throughout
leaves stamps only where the GIL changes hands, before and after the call
(for as long as the system takes to wake the caller again), so none spread
over the middle of its run; one that releases it leaves stamps all along.
Nothing is compared with a time limit: each call lasts as long as the
machine makes it, and every wait is bounded."""
import sys
import threading
import time

import numpy as np
import pytest
from numpy.testing import assert_allclose

from kelvara import core, ketlab, varion

WAIT = 120  # seconds any thread may take before the test gives up on it
ATOL = 1e-10


class Stamper:
    """A thread that stamps the time in a loop of small Python steps until stopped."""

    def __init__(self):
        self.stamps = []
        self._stop = threading.Event()
        self._running = threading.Event()
        self._thread = threading.Thread(target=self._run, daemon=True)

    def _run(self):
        self._running.set()
        while not self._stop.is_set():
            self.stamps.append(time.perf_counter())
            sum(range(100))

    def __enter__(self):
        self._thread.start()
        assert self._running.wait(WAIT)
        return self

    def __exit__(self, *exc):
        self._stop.set()
        self._thread.join(WAIT)
        assert not self._thread.is_alive()


def spread_of_stamps(call, bins=6):
    """Of `bins` equal parts of the middle 60% of call()'s run, how many hold a
    stamp of another Python thread. The call's result is kept until its run is
    timed, so that its destruction (with the GIL) falls outside."""
    old = sys.getswitchinterval()
    sys.setswitchinterval(1e-4)  # a thread asked for the GIL gives it up within 0.1 ms
    try:
        with Stamper() as stamper:
            start = time.perf_counter()
            result = call()
            end = time.perf_counter()
            del result
    finally:
        sys.setswitchinterval(old)
    width = 0.6 * (end - start) / bins
    first = start + 0.2 * (end - start)
    return len({int((s - first) // width) for s in stamper.stamps if first <= s < first + bins * width})


def run_threads(*targets):
    """Runs each target on its own thread, all started together; re-raises the
    first failure."""
    errors = []
    start = threading.Barrier(len(targets))

    def wrap(target):
        def body():
            try:
                start.wait(WAIT)
                target()
            except BaseException as e:  # noqa: B902 - handed to the test's thread
                errors.append(e)
        return body

    threads = [threading.Thread(target=wrap(t), daemon=True) for t in targets]
    for t in threads:
        t.start()
    for t in threads:
        t.join(WAIT)
        assert not t.is_alive(), "a thread did not finish"
    if errors:
        raise errors[0]


# --- circuits and their values in numpy ---------------------------------------------------------

def rx_layers(n, theta, layers=1):
    """RX(theta) on every qubit of 0..n-1, `layers` times."""
    circuit = core.QCircuit()
    for _ in range(layers):
        for q in range(n):
            circuit << core.RX(q, theta)
    return circuit


def rx_product(n, angle):
    """RX(angle) on every qubit applied to |0...0>."""
    one = np.array([np.cos(angle / 2), -1j * np.sin(angle / 2)])
    state = np.ones(1, dtype=complex)
    for _ in range(n):
        state = np.kron(state, one)
    return state


def random_circuit(rng, n, count):
    kinds = [core.H, core.S, core.T, core.X]
    circuit = core.QCircuit()
    for _ in range(count):
        a, b = rng.choice(n, 2, replace=False)
        choice = rng.integers(4)
        if choice == 0:
            circuit << core.CNOT(int(a), int(b))
        elif choice == 1:
            circuit << core.RY(int(a), float(rng.uniform(0, 2 * np.pi)))
        else:
            circuit << kinds[rng.integers(len(kinds))](int(a))
    return circuit


def random_channel(rng, n, count=3):
    """Kraus operators of a random channel on n qubits (sum of K^dagger K = I)."""
    d = 2**n
    stacked = rng.normal(size=(count * d, d)) + 1j * rng.normal(size=(count * d, d))
    q, _ = np.linalg.qr(stacked)
    return [q[k * d:(k + 1) * d] for k in range(count)]


def apply_channel(ops, rho):
    return sum(k @ rho @ k.conj().T for k in ops)


def random_density(rng, n):
    a = rng.normal(size=(2**n, 2**n)) + 1j * rng.normal(size=(2**n, 2**n))
    rho = a @ a.conj().T
    return rho / np.trace(rho)


def varion_rx():
    """A Varion of RX(p[0]) on qubit 0 and H on qubits 1..11 (so that every
    circuit is a 12-qubit simulation), with a parameter array of dims [1]."""
    v = varion.Varion()
    v.set_Param([1])
    v << (core.VariationalQuantumGate([0], core.GateType.RX, param_num=1), [[0]])
    for q in range(1, 12):
        v << core.H(q)
    return v


# --- a Python thread runs during every long call ---------------------------------------------------

def _unitary():
    circuit = random_circuit(np.random.default_rng(1), 10, 300)
    return lambda: ketlab.Unitary(circuit)


def _state(method):
    state = ketlab.StateVector(21)
    circuit = rx_layers(21, 0.1, 3)
    return lambda: getattr(state, method)(circuit)


def _density(method):
    rho = ketlab.DensityMatrix(11)
    circuit = rx_layers(11, 0.1, 3)
    return lambda: getattr(rho, method)(circuit)


def _density_reading(method):
    rho = ketlab.DensityMatrix(np.diag(np.full(2**9, 2.0**-9)))
    return lambda: getattr(rho, method)()


def _density_from_array():
    array = random_density(np.random.default_rng(2), 9)
    return lambda: ketlab.DensityMatrix(array)


def _channel_conversion(target, source):
    channel = source(ketlab.Kraus(random_channel(np.random.default_rng(3), 5)))
    return lambda: target(channel)


def _kraus_evolution():
    channel = ketlab.Kraus(random_channel(np.random.default_rng(4), 8, count=2))
    rho = ketlab.DensityMatrix(random_density(np.random.default_rng(5), 8))
    return lambda: channel.evolve(rho)


def _varion_call():
    v = varion_rx()
    params = np.linspace(0, 1, 20000).reshape(-1, 1)
    return lambda: v(params)


def _batch(method, op):
    result = varion_rx()(np.linspace(0, 1, 3000).reshape(-1, 1))
    return lambda: getattr(result, method)(op)


def _single(method, op):
    v = varion_rx()
    for q in range(12, 21):
        v << core.H(q)
    result = v(np.linspace(0, 1, 2).reshape(-1, 1))
    return lambda: getattr(result, method)(op, [1])


Z0 = core.PauliOperator({"Z0": 1})
LONG_CALLS = {
    "Unitary(circuit)": _unitary,
    "StateVector.evolve": lambda: _state("evolve"),
    "StateVector.update_by_evolve": lambda: _state("update_by_evolve"),
    "DensityMatrix.evolve": lambda: _density("evolve"),
    "DensityMatrix.update_by_evolve": lambda: _density("update_by_evolve"),
    "DensityMatrix(array)": _density_from_array,
    "DensityMatrix.is_valid": lambda: _density_reading("is_valid"),
    "DensityMatrix.to_statevector": lambda: _density_reading("to_statevector"),
    "Chi(Kraus)": lambda: _channel_conversion(ketlab.Chi, lambda k: k),
    "PTM(SuperOp)": lambda: _channel_conversion(ketlab.PTM, ketlab.SuperOp),
    "Chi(Choi)": lambda: _channel_conversion(ketlab.Chi, ketlab.Choi),
    "Kraus.evolve": _kraus_evolution,
    "Varion.__call__": _varion_call,
    "expval_pauli_operator (batch)": lambda: _batch("expval_pauli_operator", Z0),
    "expval_hamiltonian (batch)": lambda: _batch("expval_hamiltonian", core.Hamiltonian(Z0)),
    "expval_pauli_operator (one circuit)": lambda: _single("expval_pauli_operator", Z0),
    "expval_hamiltonian (one circuit)": lambda: _single("expval_hamiltonian", core.Hamiltonian(Z0)),
}


@pytest.mark.parametrize("name", LONG_CALLS)
def test_another_thread_runs_during_a_long_call(name):
    call = LONG_CALLS[name]()
    # A busy machine may keep the stamping thread off the processors for a
    # while, so a few parts may stay empty, and a few tries are allowed.
    assert any(spread_of_stamps(call) >= 4 for _ in range(3)), f"{name} kept the GIL while it computed"


# --- one object used from several threads at once ------------------------------------------------

@pytest.mark.parametrize("kind", ["StateVector", "DensityMatrix"])
def test_in_place_evolutions_of_one_state_all_apply(kind):
    # Rotations about X on every qubit commute, so in whatever order the
    # threads' evolutions run the state ends rotated by the sum of all angles;
    # an evolution lost to another thread's would show as a smaller angle.
    n = 12 if kind == "StateVector" else 6
    state = getattr(ketlab, kind)(n)
    angles = [0.11, 0.23, 0.37, 0.41]
    circuits = [rx_layers(n, a / 4, 4) for a in angles]
    rounds = 3

    def evolve(circuit):
        def body():
            for _ in range(rounds):
                state.update_by_evolve(circuit)
        return body

    run_threads(*(evolve(c) for c in circuits))
    psi = rx_product(n, rounds * sum(angles))
    expected = psi if kind == "StateVector" else np.outer(psi, psi.conj())
    assert_allclose(state.ndarray(), expected, atol=ATOL)


def test_readers_of_a_state_evolved_in_place_see_it_whole():
    # Every read (an array, an evolution) sees the state after some whole
    # number of the writer's evolutions, never a mix of two.
    n, theta, steps = 14, 0.3, 12
    state = ketlab.StateVector(n)
    step = rx_layers(n, theta)
    candidates = np.array([rx_product(n, k * theta) for k in range(steps + 1)])
    done = threading.Event()
    seen = []

    def writer():
        for _ in range(steps):
            state.update_by_evolve(step)
        done.set()

    def reader(read):
        def body():
            while not done.is_set():
                seen.append(read())
        return body

    run_threads(writer,
                reader(lambda: state.ndarray()),
                reader(lambda: state.evolve(core.QCircuit() << core.I(0)).ndarray()))
    assert seen
    for amplitudes in seen:
        distance = np.abs(candidates - amplitudes).max(axis=1).min()
        assert distance < 1e-9
    assert_allclose(state.ndarray(), candidates[-1], atol=ATOL)


def test_a_channel_is_used_by_threads_while_its_lists_grow(rng):
    # One thread keeps appending zero operators to a Kraus (its lists
    # reallocate; the channel it describes stays the same) and evolving a
    # state in place by identities, while the others convert and apply both.
    ops = random_channel(rng, 3)
    rho0 = random_density(rng, 3)
    kraus = ketlab.Kraus(ops)
    rho = ketlab.DensityMatrix(rho0)
    expected = apply_channel(ops, rho0)
    stop = threading.Event()

    def grow():
        zero = np.zeros((8, 8))
        idle = core.QCircuit() << core.I(0) << core.I(2)
        for _ in range(2000):
            if stop.is_set():
                break
            kraus.left_push_back(zero)
            rho.update_by_evolve(idle)

    def use(form):
        def body():
            try:
                for _ in range(30):
                    channel = form(kraus)
                    assert_allclose(channel.evolve(rho).ndarray(), expected, atol=1e-9)
                    assert_allclose(kraus.evolve(rho).ndarray(), expected, atol=1e-9)
            finally:
                stop.set()
        return body

    run_threads(grow, use(ketlab.SuperOp), use(ketlab.Chi), use(ketlab.PTM), use(ketlab.Choi))


def test_a_circuit_grows_while_threads_take_its_unitary():
    # Identity gates appended meanwhile leave the unitary as it was.
    circuit = random_circuit(np.random.default_rng(6), 6, 60)
    expected = ketlab.Unitary(circuit).ndarray()
    stop = threading.Event()

    def grow():
        for k in range(2000):
            if stop.is_set():
                break
            circuit << core.I(k % 6)
            time.sleep(1e-4)

    def take():
        try:
            for _ in range(20):
                assert_allclose(ketlab.Unitary(circuit).ndarray(), expected, atol=ATOL)
                assert_allclose(ketlab.StateVector(6).evolve(circuit).ndarray(), expected[:, 0], atol=ATOL)
        finally:
            stop.set()

    run_threads(grow, take, take, take)


def test_a_varion_is_called_while_gates_are_appended():
    # Each call sees the Varion between two appends: every circuit of one
    # batch holds the same number of X gates on qubit 12, and RX(p) on qubit 0
    # gives <Z0> = cos(p).
    v = varion_rx() << core.X(12)
    params = np.linspace(0, 3, 16).reshape(-1, 1)
    z0, z12 = core.PauliOperator({"Z0": 1}), core.PauliOperator({"Z12": 1})
    stop = threading.Event()
    counts = []

    def append():
        for _ in range(300):
            if stop.is_set():
                break
            v << core.X(12)
            time.sleep(1e-3)

    def call():
        try:
            for _ in range(15):
                result = v(params)
                assert_allclose(result.expval_pauli_operator(z0), np.cos(params[:, 0]), atol=ATOL)
                signs = result.expval_pauli_operator(z12)
                assert_allclose(signs, signs[0], atol=ATOL)
                gates = {len(result.at([k]).gate_operations()) for k in range(len(params))}
                assert len(gates) == 1
                assert_allclose(signs[0], (-1) ** (gates.pop() - 12), atol=ATOL)
                counts.append(1)
        finally:
            stop.set()

    run_threads(append, call, call)
    assert len(counts) == 30


def test_a_result_is_read_while_threads_evaluate_it():
    # Two threads evaluate the whole batch with Z0 and 2 Z0; meanwhile the
    # kept values read back are those of one of the two, and single-circuit
    # values are exact.
    params = np.linspace(0, 3, 40).reshape(-1, 1)
    result = varion_rx()(params)
    cosines = np.cos(params[:, 0])
    z0 = core.PauliOperator({"Z0": 1})
    twice = core.Hamiltonian(core.PauliOperator({"Z0": 2}))
    first = threading.Event()
    done = [threading.Event(), threading.Event()]

    def evaluate(k, run, factor):
        def body():
            for _ in range(4):
                assert_allclose(run(), factor * cosines, atol=ATOL)
                first.set()
            done[k].set()
        return body

    def read():
        assert first.wait(WAIT)
        while not all(d.is_set() for d in done):
            k = int(np.random.default_rng().integers(len(params)))
            kept = result.expval_at([k])
            assert min(abs(kept - cosines[k]), abs(kept - 2 * cosines[k])) < ATOL
            assert abs(result.expval_pauli_operator(z0, [k]) - cosines[k]) < ATOL

    run_threads(evaluate(0, lambda: result.expval_pauli_operator(z0), 1.0),
                evaluate(1, lambda: result.expval_hamiltonian(twice), 2.0),
                read)
