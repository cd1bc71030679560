"""QCircuit of kelvara.core: appending, nesting, dagger and control marks and
the flattened gates, checked against dense unitaries built here."""
import numpy as np
import pytest
from numpy.testing import assert_allclose

from dense_reference import circuit_unitary, embed
from kelvara import core

ATOL = 1e-12


def random_circuit(rng, n_qubits, n_gates):
    circuit = core.QCircuit()
    for _ in range(n_gates):
        a, b = (int(q) for q in rng.choice(n_qubits, 2, replace=False))
        theta = float(rng.uniform(-np.pi, np.pi))
        circuit << [core.H(a), core.RX(a, theta), core.U3(a, theta, 0.3, -0.7), core.CNOT(a, b),
                    core.CP(a, b, theta), core.RZX(a, b, theta), core.S(a).dagger(),
                    core.RY(a, theta).control([b])][rng.integers(8)]
    return circuit


def test_lshift_appends_and_returns_the_same_circuit():
    circuit = core.QCircuit()
    inner = core.QCircuit()
    assert (inner << core.X(2)) is inner
    result = circuit << core.H(0) << core.CNOT(0, 1) << inner << core.Z(1)
    assert result is circuit
    assert [repr(g) for g in circuit.gate_operations()] == [
        "<QGate H [0]>", "<QGate CNOT [0, 1]>", "<QGate X [2]>", "<QGate Z [1]>"]
    assert circuit.qubits() == [0, 1, 2]
    # The circuit holds a copy of what was appended.
    inner << core.Y(2)
    assert len(circuit.gate_operations()) == 4
    with pytest.raises(TypeError):
        circuit << "H"


def test_names_are_unique_and_copies_keep_them():
    first, second = core.QCircuit(), core.QCircuit()
    assert first.name().startswith("QCircuit_") and first.name() != second.name()
    assert first.dagger().name() == first.name()


def test_unitary_of_the_flattened_gates_matches_the_gates_in_order(rng):
    circuit = core.QCircuit() << core.H(0) << core.CNOT(0, 1) << core.RZ(1, 0.4)
    bell = embed(np.array([[1, 0, 0, 0], [0, 0, 0, 1], [0, 0, 1, 0], [0, 1, 0, 0]]), [0, 1], [0, 1])
    hadamard = embed(np.array([[1, 1], [1, -1]]) / np.sqrt(2), [0], [0, 1])
    rz = embed(np.diag(np.exp([-0.2j, 0.2j])), [1], [0, 1])
    assert_allclose(circuit_unitary(circuit.gate_operations(), 2), rz @ bell @ hadamard, atol=ATOL)


def test_dagger_gives_the_inverse_circuit(rng):
    for _ in range(5):
        circuit = random_circuit(rng, 3, 12)
        u = circuit_unitary(circuit.gate_operations(), 3)
        daggered = circuit.dagger()
        assert_allclose(circuit_unitary(daggered.gate_operations(), 3), u.conj().T, atol=ATOL)
        assert_allclose(circuit_unitary(circuit.gate_operations(), 3), u, atol=0)

        in_place = circuit.dagger_in_place()
        assert in_place is circuit
        assert_allclose(circuit_unitary(circuit.gate_operations(), 3), u.conj().T, atol=ATOL)
        round_trip = core.QCircuit() << circuit.dagger() << circuit
        assert_allclose(circuit_unitary(round_trip.gate_operations(), 3), np.eye(8), atol=1e-10)


def test_nested_circuits_keep_their_own_marks(rng):
    inner = random_circuit(rng, 2, 6)
    u_inner = circuit_unitary(inner.gate_operations(), 3)
    outer = core.QCircuit() << core.H(2) << inner.dagger() << core.X(0)
    expected = (embed(np.array([[0, 1], [1, 0]]), [0], range(3)) @ u_inner.conj().T
                @ embed(np.array([[1, 1], [1, -1]]) / np.sqrt(2), [2], range(3)))
    assert_allclose(circuit_unitary(outer.gate_operations(), 3), expected, atol=ATOL)


def controlled_block(u):
    """u on the lower qubits, controlled by the next qubit up."""
    full = np.eye(2 * len(u), dtype=complex)
    full[len(u):, len(u):] = u
    return full


def test_control_puts_every_gate_under_the_new_controls(rng):
    circuit = random_circuit(rng, 2, 8)
    u = circuit_unitary(circuit.gate_operations(), 2)
    controlled = circuit.control([2])
    assert all(2 in g.control_qubits() for g in controlled.gate_operations())
    assert controlled.qubits()[0] == 2
    assert_allclose(circuit_unitary(controlled.gate_operations(), 3), controlled_block(u),
                    atol=ATOL)
    # The source circuit is unchanged; in place, the circuit itself changes.
    assert_allclose(circuit_unitary(circuit.gate_operations(), 2), u, atol=0)
    assert circuit.control_in_place([2]) is None
    assert_allclose(circuit_unitary(circuit.gate_operations(), 3), controlled_block(u),
                    atol=ATOL)


def test_control_on_a_used_qubit_is_refused_and_changes_nothing():
    circuit = core.QCircuit() << core.H(0) << core.CNOT(0, 1)
    before = repr(circuit)
    with pytest.raises(RuntimeError) as error:
        circuit.control_in_place([3, 1])
    assert str(error.value) == "You have set an illegal control qubit 1."
    assert repr(circuit) == before and circuit.qubits() == [0, 1]


def test_repr_shows_the_gates_as_the_circuit_runs_them():
    circuit = core.QCircuit() << core.H(0) << core.RX(1, 0.5)
    name = circuit.name()
    assert repr(circuit) == f"<QCircuit {name}, 2 gates: H [0], RX(0.5) [1]>"
    circuit.dagger_in_place()
    assert repr(circuit) == f"<QCircuit {name}, 2 gates: RX(0.5) [1] dagger, H [0] dagger>"
    empty = core.QCircuit()
    assert repr(empty) == f"<QCircuit {empty.name()}, 0 gates>"
    long = core.QCircuit()
    for q in range(40):
        long << core.X(q)
    text = repr(long)
    assert text.startswith(f"<QCircuit {long.name()}, 40 gates: X [0], X [1], ")
    assert text.endswith("X [31], ...>") and "\n" not in text
