"""Gate kinds and gates of kelvara.core: every constructor and member against
textbook matrices and dense embeddings written here."""
import pickle

import numpy as np
import pytest
from numpy.testing import assert_allclose

from dense_reference import PX, embed, textbook
from kelvara import core

ATOL = 1e-12

# name, qubit count, angle count, positions: which of the given qubits sits at
# each bit of the kind's own matrix (CNOT, CU, CP: control on the high bit).
FACTORY = [
    ("H", 1, 0, [0]), ("T", 1, 0, [0]), ("S", 1, 0, [0]), ("X", 1, 0, [0]),
    ("Y", 1, 0, [0]), ("Z", 1, 0, [0]), ("I", 1, 0, [0]), ("X1", 1, 0, [0]),
    ("Y1", 1, 0, [0]), ("Z1", 1, 0, [0]), ("P", 1, 1, [0]), ("RX", 1, 1, [0]),
    ("RY", 1, 1, [0]), ("RZ", 1, 1, [0]), ("U1", 1, 1, [0]), ("U2", 1, 2, [0]),
    ("RPHI", 1, 2, [0]), ("U3", 1, 3, [0]), ("U4", 1, 4, [0]),
    ("CZ", 2, 0, [1, 0]), ("CNOT", 2, 0, [1, 0]), ("SWAP", 2, 0, [1, 0]),
    ("ISWAP", 2, 0, [1, 0]), ("CP", 2, 1, [1, 0]), ("CU", 2, 4, [1, 0]),
    ("RXX", 2, 1, [1, 0]), ("RYY", 2, 1, [1, 0]), ("RZZ", 2, 1, [1, 0]),
    ("RZX", 2, 1, [0, 1]),
]

KINDS = {
    "GATE_NOP": -2, "GATE_UNDEFINED": -1, "P0": 0, "P1": 1, "I": 2, "X": 3, "Y": 4, "Z": 5,
    "X1": 6, "Y1": 7, "Z1": 8, "H": 9, "T": 10, "S": 11, "P": 13, "RX": 14, "RY": 15,
    "RZ": 16, "RPHI": 17, "U1": 18, "U2": 19, "U3": 20, "U4": 21, "P00": 22, "P11": 23,
    "CU": 24, "CNOT": 25, "CZ": 26, "CP": 27, "MS": 28, "RYY": 29, "RXX": 30, "RZZ": 31,
    "RZX": 32, "ISWAP": 33, "SQISWAP": 34, "SWAP": 35, "ORACLE": 36, "TOFFOLI": 37,
    "BARRIER": 38, "MEASURE": 39,
}


def random_unitary(rng, dim):
    q, r = np.linalg.qr(rng.normal(size=(dim, dim)) + 1j * rng.normal(size=(dim, dim)))
    return q * (np.diag(r) / np.abs(np.diag(r)))


def test_gate_type_has_every_kind_and_compares_with_integers():
    assert {name: int(m) for name, m in core.GateType.__members__.items()} == KINDS
    assert core.GateType.H == 9 and 9 == core.GateType.H
    assert core.GateType.H != 10 and not core.GateType.H != 9
    assert core.GateType.H != None  # noqa: E711 (the comparison itself is under test)
    assert core.GateType.H == core.GateType(9) and core.GateType.H != core.GateType.X
    assert hash(core.GateType.CNOT) == hash(25)
    assert core.H(0).gate_type() == core.GateType.H


def test_gate_type_is_made_from_kinds_only():
    # Every kind, from its integer and through a pickle; 12 and values beyond
    # the kinds name none, as Python's own enumerations word it.
    for name, value in KINDS.items():
        assert core.GateType(value).name == name
        assert core.GateType(value=value) == getattr(core.GateType, name)
        assert pickle.loads(pickle.dumps(getattr(core.GateType, name))) == value
    for value in [12, 40, -3, 2**31 - 1]:
        with pytest.raises(ValueError) as error:
            core.GateType(value)
        assert str(error.value) == f"{value} is not a valid GateType"
    member = core.GateType.__new__(core.GateType)
    with pytest.raises(ValueError, match="^12 is not a valid GateType$"):
        member.__setstate__(12)


@pytest.mark.parametrize("name,n_qubits,n_angles,positions", FACTORY)
def test_factory_gates_match_textbook_matrices(rng, name, n_qubits, n_angles, positions):
    qubits = [5, 2][:n_qubits]
    angles = list(rng.uniform(-np.pi, np.pi, n_angles))
    gate = getattr(core, name)(*qubits, *angles)

    assert (gate.name(), gate.gate_type()) == (name, KINDS[name])
    assert gate.target_qubits() == qubits and gate.control_qubits() == []
    assert gate.qubits() == qubits and gate.parameters() == angles and not gate.is_dagger()
    expected = textbook(name, angles)
    assert_allclose(gate.matrix(), expected, atol=ATOL)
    assert_allclose(gate.matrix(expanded=True),
                    embed(expected, [qubits[p] for p in positions], qubits), atol=ATOL)

    made = core.create_gate(name, qubits, angles)
    assert (made.name(), made.target_qubits(), made.parameters()) == (name, qubits, angles)
    assert_allclose(made.matrix(expanded=True), gate.matrix(expanded=True), atol=0)


def test_toffoli_is_an_x_with_two_controls():
    gate = core.TOFFOLI(4, 0, 2)
    assert gate.name() == "X" and gate.gate_type() == core.GateType.X
    assert (gate.target_qubits(), gate.control_qubits(), gate.qubits()) == ([2], [4, 0], [4, 0, 2])
    assert_allclose(gate.matrix(expanded=True), embed(PX, [2], [0, 2, 4], controls=[4, 0]))


def test_kind_constructor_covers_every_kind_with_a_matrix(rng):
    for name in ["P0", "P1", "P00", "P11", "SQISWAP", "RX", "CU"]:
        targets = [3] if len(textbook(name, [0.0] * 4)) == 2 else [3, 1]
        angles = list(rng.uniform(-np.pi, np.pi, 4))
        gate = core.QGate(core.GateType.__members__[name], targets, [0], angles)
        assert (gate.name(), gate.target_qubits(), gate.control_qubits()) == (name, targets, [0])
        assert gate.parameters() == angles
        assert_allclose(gate.matrix(), textbook(name, angles), atol=ATOL, err_msg=name)

    by_keyword = core.QGate(gate_type=core.GateType.RY, targets=[1], params=[0.25])
    assert by_keyword.control_qubits() == [] and by_keyword.parameters() == [0.25]
    assert core.QGate(core.GateType.H, [2]).parameters() == []


def test_dagger_returns_a_new_gate_with_the_flag_inverted(rng):
    gate = core.U3(1, *rng.uniform(-np.pi, np.pi, 3)).control([0])
    daggered = gate.dagger()
    assert daggered.is_dagger() and not gate.is_dagger() and not daggered.dagger().is_dagger()
    assert_allclose(daggered.matrix(expanded=True), gate.matrix(expanded=True).conj().T, atol=0)
    # The kind's own matrix ignores the flag.
    assert_allclose(daggered.matrix(), gate.matrix(), atol=0)
    assert_allclose(daggered.matrix(expanded=True) @ gate.matrix(expanded=True), np.eye(4),
                    atol=ATOL)


def test_control_replaces_the_control_list_of_a_copy(rng):
    gate = core.RY(1, 0.7)
    controlled = gate.control([3, 0])
    assert gate.control_qubits() == [] and controlled.control_qubits() == [3, 0]
    assert controlled.qubits() == [3, 0, 1]
    assert controlled.control([2]).control_qubits() == [2]
    assert gate.control([4, 4]).control_qubits() == [4, 4]
    assert_allclose(controlled.matrix(expanded=True),
                    embed(textbook("RY", [0.7]), [1], [0, 1, 3], controls=[3, 0]), atol=ATOL)


def principal_power(u, exponent):
    values, vectors = np.linalg.eig(u)
    return vectors @ np.diag(values.astype(complex) ** exponent) @ np.linalg.inv(vectors)


def test_power_is_the_principal_power_of_the_matrix_the_gate_applies(rng):
    u3 = core.U3(3, *rng.uniform(-np.pi, np.pi, 3))
    for gate in [u3, u3.control([0]), u3.dagger(), core.S(1).dagger().control([2]),
                 core.TOFFOLI(0, 2, 1), core.RX(0, 2.5)]:
        exponent = rng.uniform(-2, 2)
        powered = gate.power(exponent)
        # Kept: target, controls and dagger flag; the kind becomes U4.
        assert (powered.name(), powered.target_qubits()) == ("U4", gate.target_qubits())
        assert powered.control_qubits() == gate.control_qubits()
        assert powered.is_dagger() == gate.is_dagger()
        applied = gate.matrix().conj().T if gate.is_dagger() else gate.matrix()
        expected = embed(principal_power(applied, exponent), gate.target_qubits(), gate.qubits(),
                         controls=gate.control_qubits())
        assert_allclose(powered.matrix(expanded=True), expected, atol=1e-9, err_msg=repr(gate))

    root = core.X(0).power(0.5).matrix()
    assert_allclose(root @ root, PX, atol=1e-12)
    assert_allclose(core.H(4).power(2).matrix(), np.eye(2), atol=1e-12)


def test_power_leaves_gates_on_several_targets_unchanged(rng):
    oracle = core.QOracle([0, 1], random_unitary(rng, 4))
    for gate in [core.CNOT(0, 1), core.SWAP(2, 0).control([3]), oracle, core.BARRIER([0, 1])]:
        powered = gate.power(0.3)
        assert repr(powered) == repr(gate)
        if gate.name() != "BARRIER":
            assert_allclose(powered.matrix(expanded=True), gate.matrix(expanded=True), atol=0)


def test_oracle_reads_its_matrix_in_logical_order_from_any_layout(rng):
    m = random_unitary(rng, 4)
    bigger = np.zeros((8, 8), dtype=complex)
    bigger[::2, ::2] = m
    for given in [m, np.asfortranarray(m), m.T.copy().T, bigger[::2, ::2], m.tolist(),
                  m.astype(np.complex64)]:
        gate = core.QOracle([3, 1], given)
        assert (gate.name(), gate.gate_type(), gate.target_qubits()) == ("ORACLE", 36, [3, 1])
        assert_allclose(gate.matrix(), m, atol=1e-6)
    real = core.QOracle([0], np.array([[0, 1], [1, 0]], dtype=np.int64))
    assert_allclose(real.matrix(), PX, atol=0)
    # The index reads the qubits in ascending order.
    assert_allclose(core.QOracle([3, 1], m).matrix(expanded=True), embed(m, [1, 3], [1, 3]))


def test_barrier_holds_its_qubits_and_has_no_matrix():
    gate = core.BARRIER([2, 0, 1])
    assert (gate.name(), gate.gate_type(), gate.target_qubits()) == ("BARRIER", 38, [2, 0, 1])
    with pytest.raises(RuntimeError) as error:
        gate.matrix()
    assert str(error.value) == "QGate::matrix() error gate identifier."


@pytest.mark.parametrize("call,error,text", [
    (lambda: core.QGate(core.GateType(12), [0]), ValueError, "12 is not a valid GateType"),
    (lambda: core.QGate(core.GateType.MS, [0, 1]).matrix(), RuntimeError, "invalid gate type : 28"),
    (lambda: core.BARRIER([0]).power(0.5), RuntimeError, "QGate::matrix() error gate identifier."),
    (lambda: core.create_gate("RX", [0]), RuntimeError,
     "create_gate: gate RX needs 1 qubit(s) and 1 parameter(s), got 1 and 0."),
    (lambda: core.QGate(core.GateType.CNOT, [0]).matrix(expanded=True), RuntimeError,
     "get_unitary_matrix_order: gate CNOT needs 2 target qubit(s), got 1"),
    (lambda: core.QGate(core.GateType.RX, [0]).matrix(), RuntimeError,
     "get_unitary_matrix: gate RX needs 1 parameter(s), got 0"),
    (lambda: core.H(0).control([0]).matrix(expanded=True), RuntimeError,
     "get_multi_controlled_unitary: a qubit is listed twice"),
    (lambda: core.QOracle([0, 1], np.eye(2)), RuntimeError, "Oracle gate arg error."),
    (lambda: core.QOracle([], np.eye(1)), RuntimeError, "Oracle gate arg error."),
    (lambda: core.QOracle([0], np.ones(2)), ValueError,
     "QOracle: matrix must be a 2-D array, got a 1-D array"),
    (lambda: core.QOracle([0], np.ones((2, 2, 1))), ValueError,
     "QOracle: matrix must be a 2-D array, got a 3-D array"),
])
def test_refusals_arrive_as_python_exceptions_with_the_core_text(call, error, text):
    with pytest.raises(error) as raised:
        call()
    assert str(raised.value) == text


@pytest.mark.parametrize("call", [
    lambda: core.H(-1), lambda: core.H(0.5), lambda: core.RX(0, "a"), lambda: core.CNOT(0),
    lambda: core.QOracle([0], np.array([["a", "b"], ["c", "d"]])), lambda: core.QGate(9, [0]),
])
def test_arguments_of_the_wrong_type_raise_type_error(call):
    with pytest.raises(TypeError):
        call()


@pytest.mark.parametrize("gate,text", [
    (lambda: core.RX(0, 0.3), "<QGate RX(0.3) [0]>"),
    (lambda: core.TOFFOLI(0, 1, 2), "<QGate X [2] controls [0, 1]>"),
    (lambda: core.S(1).dagger(), "<QGate S [1] dagger>"),
    (lambda: core.U4(0, 1.0, 0.5, 0.25, -2.0), "<QGate U4(1.0, 0.5, 0.25, -2.0) [0]>"),
    (lambda: core.QOracle([3, 1], np.eye(4)), "<QGate ORACLE [3, 1]>"),
    (lambda: core.CNOT(1, 0).control([2]).dagger(), "<QGate CNOT [1, 0] controls [2] dagger>"),
])
def test_repr_shows_the_gate_in_one_line(gate, text):
    assert repr(gate()) == text
