"""Expectation values of kelvara.varion batches against a dense state-vector
reference written here in numpy from textbook matrices (not the simulator):
whole batches and single circuits, with and without layers, with a controlled
gate, a daggered gate, a Toffoli and an ORACLE among trainable gates."""
import numpy as np
import pytest
from numpy.testing import assert_allclose

from dense_reference import PX, PY, PZ, embed, textbook
from kelvara import core, varion

G = core.GateType
N = 4
PAULI = {"X": PX, "Y": PY, "Z": PZ}
TERMS = {"Z0 Z1": 0.7, "X2": -0.4, "Y1 Z3": 0.25, "X0 Y3": 0.5, "Z2 Z3": -1.1}


def random_unitary(rng, dim):
    q, r = np.linalg.qr(rng.normal(size=(dim, dim)) + 1j * rng.normal(size=(dim, dim)))
    return q * (np.diag(r) / np.abs(np.diag(r)))


def build(oracle):
    """The ansatz of one layer over a parameter array of dims [2, 3], as a Varion
    and as the reference's recipe: per gate (textbook name, positions (lowest
    index bit first), controls, dagger, params), a param being a fixed value or
    a position in the layer's slice."""
    def pair(kind, qubits, params, dagger=False):
        return (core.VariationalQuantumGate(qubits, kind, dagger=dagger, param_num=len(params)),
                params)

    v = varion.Varion()
    v.set_Param([2, 3])
    v << core.H(0) << core.H(2)
    v << pair(G.RY, [1], [[0, 1]])
    v << pair(G.RZ, [2], [[1, 2]], dagger=True)
    v << core.QGate(G.X, [1], [0])                          # X on 1 controlled by 0
    v << core.S(2).dagger()
    v << pair(G.U3, [3], [0.3, [0, 0], [1, 0]])
    v << core.TOFFOLI(0, 2, 3)
    v << core.RX(2, 0.7).control([3])
    v << core.QOracle([3, 1], oracle)
    v << pair(G.CP, [2, 0], [[1, 1]])
    v << (core.QCircuit() << core.CNOT(3, 0) << core.RZ(1, 0.9))
    recipe = [
        ("H", [0], [], False, []), ("H", [2], [], False, []),
        ("RY", [1], [], False, [(0, 1)]),
        ("RZ", [2], [], True, [(1, 2)]),
        ("X", [1], [0], False, []),
        ("S", [2], [], True, []),
        ("U3", [3], [], False, [0.3, (0, 0), (1, 0)]),
        ("X", [3], [0, 2], False, []),
        ("RX", [2], [3], False, [0.7]),
        (oracle, [1, 3], [], False, []),
        ("P", [0], [2], False, [(1, 1)]),                  # CP: a phase on the target, controlled
        ("X", [0], [3], False, []),
        ("RZ", [1], [], False, [0.9]),
    ]
    return v, recipe


def reference_state(recipe, layers):
    """The state after the recipe, once per layer with that layer's slice."""
    state = np.zeros(2**N, dtype=complex)
    state[0] = 1
    for values in layers:
        for name, positions, controls, dagger, params in recipe:
            angles = [values[p] if isinstance(p, tuple) else p for p in params]
            local = name if isinstance(name, np.ndarray) else textbook(name, angles)
            if dagger:
                local = local.conj().T
            state = embed(local, positions, range(N), controls) @ state
    return state


def reference_value(state, terms):
    total = 0.0
    for text, coef in terms.items():
        op = np.eye(2**N, dtype=complex)
        for letter in text.split():
            op = embed(PAULI[letter[0]], [int(letter[1:])], range(N)) @ op
        total += coef * np.vdot(state, op @ state).real
    return total


@pytest.mark.parametrize("layered", [False, True])
@pytest.mark.parametrize("batch", [(5,), (2, 3)])
def test_batch_and_single_values_match_the_dense_reference(rng, layered, batch):
    v, recipe = build(random_unitary(rng, 4))
    layers = 3 if layered else 1
    if layered:
        v.enable_layer()
    shape = batch + ((layers,) if layered else ()) + (2, 3)
    values = rng.uniform(-np.pi, np.pi, size=shape)
    result = v(values)
    hamiltonian = core.Hamiltonian(TERMS)
    pauli = core.PauliOperator(TERMS)

    batch_values = result.expval_hamiltonian(hamiltonian)
    assert len(batch_values) == int(np.prod(batch))
    per_set = values.reshape((-1, layers, 2, 3))
    expected = [reference_value(reference_state(recipe, per_set[k]), TERMS)
                for k in range(len(per_set))]
    assert_allclose(batch_values, expected, atol=1e-10)

    # The Pauli-operator form, the single-circuit forms and the kept values all
    # give the very same numbers: a batch is the sequential evaluation.
    assert result.expval_pauli_operator(pauli) == batch_values
    for flat, idx in enumerate(np.ndindex(*batch)):
        assert result.expval_hamiltonian(hamiltonian, list(idx)) == batch_values[flat]
        assert result.expval_pauli_operator(pauli, idx_s=list(idx)) == batch_values[flat]
        assert result.expval_at(list(idx)) == batch_values[flat]


def test_gates_keep_their_unitary_through_generation(rng):
    oracle = random_unitary(rng, 4)
    v, _ = build(oracle)
    kept = [core.QGate(G.X, [1], [0]), core.S(2).dagger(), core.TOFFOLI(0, 2, 3),
            core.RX(2, 0.7).control([3]), core.QOracle([3, 1], oracle)]
    generated = v(np.zeros((2, 3))).at([]).gate_operations()
    positions = [4, 5, 7, 8, 9]
    for gate, k in zip(kept, positions):
        assert generated[k].qubits() == gate.qubits() and generated[k].is_dagger() == gate.is_dagger()
        assert_allclose(generated[k].matrix(expanded=True), gate.matrix(expanded=True), atol=0)


def test_single_qubit_flip_values():
    z = core.PauliOperator({"Z0": 1})
    for gate, value in [(core.X(0), -1.0), (core.I(0), 1.0)]:
        assert (varion.Varion() << gate)(np.zeros(1)).expval_pauli_operator(z) == [value]
