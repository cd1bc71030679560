"""kelvara.ketlab's channel classes: construction (the Kraus overloads, one
2-D array being one operator), every conversion between the five
representations of random channels and their evolution of states against the
defining formulas computed here with numpy, equality, text, and the core's
refusals."""
import re
import sys

import numpy as np
import pytest
from numpy.testing import assert_allclose, assert_array_equal

from kelvara import core, ketlab

ATOL = 1e-9
SIGMA = [np.eye(2), np.array([[0, 1], [1, 0]]), np.array([[0, -1j], [1j, 0]]), np.diag([1, -1])]
CLASSES = ["Kraus", "Choi", "SuperOp", "Chi", "PTM"]


def pauli_strings(n):
    """P_k for k in 0..4^n-1, digit j of k (base 4) acting on qubit j."""
    strings = []
    for k in range(4**n):
        p = np.eye(1)
        for j in reversed(range(n)):
            p = np.kron(p, SIGMA[k // 4**j % 4])
        strings.append(p)
    return strings


def random_kraus(rng, n_ops, d_out, d_in):
    """Operators of a random channel: the blocks of a random isometry."""
    a = rng.normal(size=(n_ops * d_out, d_in)) + 1j * rng.normal(size=(n_ops * d_out, d_in))
    q, _ = np.linalg.qr(a)
    return [q[k * d_out:(k + 1) * d_out] for k in range(n_ops)]


def random_density(rng, d):
    a = rng.normal(size=(d, d)) + 1j * rng.normal(size=(d, d))
    rho = a @ a.conj().T
    return rho / np.trace(rho)


def apply(ops, rho):
    return sum(k @ rho @ k.conj().T for k in ops)


def representations(ops):
    """The Choi, SuperOp, Chi and PTM matrices of the channel rho -> sum K rho K^dagger,
    from their definitions: Choi element (a d_out + i, b d_out + j) is element (i, j)
    of the image of the unit |a><b|; the superoperator maps column-stacked matrices;
    Chi and PTM are 2^-n B M B^dagger, row k of B the flattened Pauli string P_k."""
    d_out, d_in = ops[0].shape
    choi = np.zeros((d_in * d_out, d_in * d_out), dtype=complex)
    for a in range(d_in):
        for b in range(d_in):
            unit = np.zeros((d_in, d_in))
            unit[a, b] = 1
            choi[a * d_out:(a + 1) * d_out, b * d_out:(b + 1) * d_out] = apply(ops, unit)
    superop = np.zeros((d_out**2, d_in**2), dtype=complex)
    for col in range(d_in**2):
        unit = np.zeros(d_in**2)
        unit[col] = 1
        superop[:, col] = apply(ops, unit.reshape(d_in, d_in, order="F")).flatten(order="F")
    result = {"Choi": choi, "SuperOp": superop}
    n = int(np.log2(d_in))
    if d_in == d_out == 2**n:
        basis = np.array([p.flatten() for p in pauli_strings(n)])
        result["Chi"] = basis @ choi @ basis.conj().T / 2**n
        result["PTM"] = basis @ superop @ basis.conj().T / 2**n
    return result


def operators(kraus):
    return [m.ndarray() for m in kraus.left()]


def matrix_of(channel):
    """A channel's representation matrix, read back from its text (numpy's
    rendering of the array) at full precision."""
    with np.printoptions(threshold=sys.maxsize, linewidth=sys.maxsize, floatmode="unique"):
        text = str(channel)
    rows = re.findall(r"\[([^\[\]]*)\]", text)
    magnitude = r"(?:nan|inf|\d+\.?\d*(?:e[-+]?\d+)?)"
    element = re.compile(rf"([-+]?{magnitude})\s*([-+])\s*({magnitude})j")
    return np.array([[complex(f"{re_}{sign}{im}j") for re_, sign, im in element.findall(row)]
                     for row in rows])


def test_kraus_overloads_route_every_operator_form(rng):
    ops = random_kraus(rng, 3, 2, 2)
    as_matrices = [ketlab.Matrix(k) for k in ops]
    forms = {
        "list of arrays": ketlab.Kraus(ops),
        "list of Fortran/strided/real arrays": ketlab.Kraus(
            [np.asfortranarray(ops[0]), np.repeat(ops[1], 2, 1)[:, ::2], ops[2]]),
        "3-D array": ketlab.Kraus(np.array(ops)),
        "list of Matrix": ketlab.Kraus(as_matrices),
        "keyword": ketlab.Kraus(left=ops),
    }
    for name, kraus in forms.items():
        assert_allclose(operators(kraus), ops, atol=ATOL, err_msg=name)
        assert kraus.right() == []
        assert (kraus.get_input_dim(), kraus.get_output_dim()) == (2, 2)

    # One 2-D array is one operator, positionally or by keyword, in any layout.
    m = rng.normal(size=(2, 4)) + 1j * rng.normal(size=(2, 4))
    for given, expected in [(m, m), (np.asfortranarray(m), m), (m.real, m.real),
                            (m.T.copy().T, m), (ketlab.Matrix(m), m)]:
        single = ketlab.Kraus(given)
        assert_allclose(operators(single), [expected], atol=ATOL)
        assert (single.get_input_dim(), single.get_output_dim()) == (4, 2)
    assert len(ketlab.Kraus(np.eye(2)).left()) == 1
    # Also without rows: one 0 x 2 operator, not an empty list of rows.
    no_rows = ketlab.Kraus(np.zeros((0, 2)))
    assert len(no_rows.left()) == 1 and (no_rows.get_input_dim(), no_rows.get_output_dim()) == (2, 0)
    assert len(ketlab.Kraus(matrix=np.eye(2)).left()) == 1
    assert_allclose(operators(ketlab.Kraus(np.arange(3))), [np.arange(3).reshape(3, 1)])

    pair = ketlab.Kraus(ops[:2], [ops[2], ops[0]])
    assert_allclose([r.ndarray() for r in pair.right()], [ops[2], ops[0]], atol=ATOL)
    pair = ketlab.Kraus(left=as_matrices[:1], right=as_matrices[1:2])
    assert_allclose([r.ndarray() for r in pair.right()], [ops[1]], atol=ATOL)

    empty = ketlab.Kraus([])
    assert empty.left() == [] and empty.right() == [] and empty.get_input_dim() == 0
    for bad in [np.ones((2, 2, 2, 2)), np.complex128(1), "ab", None, [[1, "a"]]]:
        with pytest.raises(TypeError):
            ketlab.Kraus(bad)
    with pytest.raises(TypeError):
        ketlab.Kraus(left=np.eye(2))  # the list argument refuses one 2-D array


@pytest.mark.parametrize("shape", [(2, 2, 2), (3, 2, 4), (2, 4, 2), (4, 4, 4)])
def test_conversions_of_random_channels_match_the_definitions(rng, shape):
    n_ops, d_out, d_in = shape
    ops = random_kraus(rng, n_ops, d_out, d_in)
    expected = representations(ops)
    kraus = ketlab.Kraus(ops)
    for name in expected:
        direct = getattr(ketlab, name)(kraus)
        for via in expected:
            if via == name:
                continue
            converted = getattr(ketlab, name)(getattr(ketlab, via)(kraus))
            assert_allclose(matrix_of(converted), expected[name], atol=ATOL, err_msg=f"{via}->{name}")
        assert_allclose(matrix_of(direct), expected[name], atol=ATOL, err_msg=name)
        assert (direct.get_input_dim(), direct.get_output_dim()) == (d_in, d_out)
        # back to Kraus: another set of operators for the same channel
        back = ketlab.Kraus(direct)
        assert_allclose(representations(operators(back))["Choi"], expected["Choi"], atol=ATOL)
    if "Chi" in expected:
        assert_allclose(ketlab.Chi(kraus).ndarray(), expected["Chi"], atol=ATOL)
    else:
        for name in ["Chi", "PTM"]:
            with pytest.raises(RuntimeError, match="Not an n-qubit channel."):
                getattr(ketlab, name)(kraus)


def amplitude_damping(gamma):
    return [np.array([[1, 0], [0, np.sqrt(1 - gamma)]]), np.array([[0, np.sqrt(gamma)], [0, 0]])]


@pytest.mark.parametrize("gamma", [1e-10, 5e-5, 0.3])
@pytest.mark.parametrize("via", ["Choi", "SuperOp", "Chi", "PTM"])
def test_weak_channels_keep_their_small_operators_back_in_kraus_form(gamma, via):
    # Only eigenvalues that are zero to rounding of the largest are dropped.
    ops = amplitude_damping(gamma)
    back = operators(ketlab.Kraus(getattr(ketlab, via)(ketlab.Kraus(ops))))
    assert len(back) == 2
    assert_allclose(sum(k.conj().T @ k for k in back), np.eye(2), rtol=0, atol=1e-14)
    # The damping operator (sqrt(gamma) at (0, 1), up to a phase); |1><1| decays by gamma.
    assert abs(abs(back[1][0, 1]) ** 2 - gamma) < 1e-15
    one = np.diag([0, 1]).astype(complex)
    assert_allclose(apply(back, one), np.diag([gamma, 1 - gamma]), rtol=0, atol=1e-15)
    assert_allclose(representations(back)["Choi"], representations(ops)["Choi"], rtol=0, atol=1e-14)


def test_a_channel_scaled_down_stays_that_channel_in_kraus_form(rng):
    ops = [1e-3 * k for k in random_kraus(rng, 2, 2, 2)]
    back = operators(ketlab.Kraus(ketlab.Choi(ketlab.Kraus(ops))))
    assert len(back) == 2
    expected = representations(ops)["Choi"]
    assert_allclose(representations(back)["Choi"], expected, rtol=0, atol=1e-13 * np.abs(expected).max())


def test_known_channel_matrices():
    identity = ketlab.Kraus([np.eye(2)])
    assert_array_equal(matrix_of(ketlab.Choi(identity)),
                       [[1, 0, 0, 1], [0, 0, 0, 0], [0, 0, 0, 0], [1, 0, 0, 1]])
    assert_array_equal(matrix_of(ketlab.SuperOp(identity)), np.eye(4))
    assert_allclose(ketlab.Chi(identity).ndarray(), np.diag([2, 0, 0, 0]), atol=ATOL)
    assert_allclose(matrix_of(ketlab.PTM(identity)), np.eye(4), atol=ATOL)
    flip = ketlab.Kraus(np.array([[0, 1], [1, 0]]))
    assert_allclose(ketlab.Chi(flip).ndarray(), np.diag([0, 2, 0, 0]), atol=ATOL)
    assert_allclose(matrix_of(ketlab.PTM(flip)), np.diag([1, 1, -1, -1]), atol=ATOL)


@pytest.mark.parametrize("name", CLASSES)
def test_every_representation_evolves_states_like_the_operators(rng, name):
    ops = random_kraus(rng, 3, 4, 4)
    channel = getattr(ketlab, name)(ketlab.Kraus(ops))
    rho = random_density(rng, 4)
    state = ketlab.DensityMatrix(rho)
    image = channel.evolve(state)
    assert type(image) is ketlab.DensityMatrix
    assert_allclose(image.ndarray(), apply(ops, rho), atol=ATOL)
    assert_allclose(state.ndarray(), rho, atol=ATOL)
    v = rng.normal(size=4) + 1j * rng.normal(size=4)
    vector = ketlab.StateVector(v)
    v = v / np.linalg.norm(v)
    assert_allclose(channel.evolve(state=vector).ndarray(), apply(ops, np.outer(v, v.conj())), atol=ATOL)
    assert_allclose(vector.ndarray(), v, atol=ATOL)
    with pytest.raises(TypeError):
        channel.evolve(ketlab.Unitary(core.QCircuit() << core.H(1)))
    with pytest.raises(RuntimeError, match="input dim"):
        channel.evolve(ketlab.DensityMatrix(3))


@pytest.mark.parametrize("name", CLASSES)
def test_equality_copies_and_text(rng, name):
    cls = getattr(ketlab, name)
    ops = random_kraus(rng, 2, 2, 2)
    channel = cls(ketlab.Kraus(ops))
    copy = cls(channel)
    assert copy == channel and copy is not channel
    assert not channel == cls(ketlab.Kraus(random_kraus(rng, 2, 2, 2)))
    others = [getattr(ketlab, o)(ketlab.Kraus(ops)) for o in CLASSES if o != name]
    for other in others + [1, None, ketlab.Matrix()]:
        assert (channel == other) is False and channel != other
    with pytest.raises(TypeError):
        hash(channel)
    with pytest.raises(AttributeError):
        channel.extra = 1
    assert not isinstance(channel, ketlab.QuantumChannel)
    if name != "Kraus":
        assert_allclose(matrix_of(channel), representations(ops)[name], atol=ATOL)
        assert hasattr(channel, "ndarray") == (name == "Chi")
        if name == "Chi":
            assert str(channel) == str(channel.ndarray())


def test_ptm_compares_by_the_keyword_state():
    ptm = ketlab.PTM(ketlab.Kraus([np.eye(2)]))
    assert ptm.__eq__(state=ketlab.PTM(ptm)) is True
    assert ptm.__eq__(other=ptm) is NotImplemented


def test_kraus_lists_change_only_through_its_members(rng):
    a, b, c = random_kraus(rng, 3, 2, 2)
    kraus = ketlab.Kraus([a])
    taken = kraus.left()
    taken[0] = ketlab.Matrix(np.zeros((2, 2)))
    assert_allclose(operators(kraus), [a], atol=ATOL)

    kraus.left_push_back(b)
    kraus.left_push_back(ketlab.Matrix(c))
    assert_allclose(operators(kraus), [a, b, c], atol=ATOL)
    other = ketlab.Kraus([b])
    assert kraus.append(other) is True
    assert_allclose(operators(kraus), [a, b, c, b], atol=ATOL)
    assert_allclose(operators(other), [b], atol=ATOL)
    pair = ketlab.Kraus([a])
    pair.right_push_back(np.asfortranarray(c))
    pair.right_push_back(ketlab.Matrix(b).T())
    assert_allclose([m.ndarray() for m in pair.right()], [c, b.T], atol=ATOL)
    assert_allclose(operators(pair), [a], atol=ATOL)

    kraus.clear()
    assert kraus.left() == [] and kraus.right() == [] and kraus.get_input_dim() == 0
    kraus.left_push_back(np.ones((4, 2)))
    assert (kraus.get_input_dim(), kraus.get_output_dim()) == (2, 4)
    assert str(ketlab.Kraus()) == "[Kraus:\n[Kraus_left:\n]\n[Kraus_right:\n]\n]\n"


PUSH_BACK_ERROR = ("\nError: \t<Code Pos> Kraus Kraus::push_back\n"
                   "\t<Requestment> Dim of input should be same with existing Kraus.\n"
                   "\t<Problem> Dim of input is different from existing Kraus.\n")


@pytest.mark.parametrize("call", [
    lambda k: k.left_push_back(np.eye(4)),
    lambda k: k.left_push_back(ketlab.Matrix(np.eye(4))),
    lambda k: k.append(ketlab.Kraus([np.eye(4)])),
    lambda k: k.append(ketlab.Kraus()),
])
def test_kraus_refusals_keep_the_channel_and_carry_the_core_text(call):
    kraus = ketlab.Kraus([np.eye(2)])
    with pytest.raises(RuntimeError) as error:
        call(kraus)
    assert str(error.value) == PUSH_BACK_ERROR
    assert_array_equal(operators(kraus), [np.eye(2)])


def test_quantum_channel_is_a_name_without_objects():
    with pytest.raises(TypeError, match=r"QuantumChannel: No constructor defined!$"):
        ketlab.QuantumChannel()
    assert [m for m in vars(ketlab.QuantumChannel) if not m.startswith("_")] == []


@pytest.mark.parametrize("call", [
    lambda: ketlab.Chi(None), lambda: ketlab.Choi(ketlab.Matrix()),
    lambda: ketlab.SuperOp(np.eye(4)), lambda: ketlab.Kraus([np.eye(2)]).left_push_back(None),
    lambda: ketlab.PTM(ketlab.Kraus(np.eye(2))).evolve(None),
])
def test_arguments_of_no_overload_raise_type_error(call):
    with pytest.raises(TypeError):
        call()


def test_empty_and_degenerate_channels_never_crash():
    empty = ketlab.Kraus()
    for name in ["Choi", "SuperOp"]:
        converted = getattr(ketlab, name)(empty)
        assert matrix_of(converted).size == 0 or converted.get_input_dim() == 0
    for name in ["Chi", "PTM"]:
        try:
            getattr(ketlab, name)(empty)
        except RuntimeError:
            pass
    nan = ketlab.Kraus([np.full((2, 2), np.nan)])
    for name in ["Choi", "SuperOp", "Chi", "PTM"]:
        channel = getattr(ketlab, name)(nan)
        try:
            ketlab.Kraus(channel)
        except RuntimeError:
            pass
