"""kelvara.ketlab's Matrix, Unitary, DensityMatrix and StateVector: which
overload each kind of argument reaches, results against numpy computed here,
and the core's refusals as Python exceptions with the core's text."""
import json
import os
import subprocess
import sys

import numpy as np
import pytest
from numpy.testing import assert_allclose, assert_array_equal

from dense_reference import embed, textbook
from kelvara import core, ketlab

ATOL = 1e-10

# Layouts of the same logical array: each must be read in logical order.
LAYOUTS = {
    "c-ordered": lambda a: a,
    "fortran-ordered": np.asfortranarray,
    "strided view": lambda a: np.repeat(np.repeat(a, 2, 0), 3, 1)[::2, ::3],
    "negative strides": lambda a: a[::-1, ::-1].copy()[::-1, ::-1],
    "transposed view": lambda a: a.T.copy().T,
}


def random_complex(rng, *shape):
    return rng.normal(size=shape) + 1j * rng.normal(size=shape)


def random_state(rng, n):
    v = random_complex(rng, 2**n)
    return v / np.linalg.norm(v)


def random_density(rng, n, rank=2):
    vs = [random_state(rng, n) for _ in range(rank)]
    weights = rng.uniform(0.1, 1, rank)
    weights /= weights.sum()
    return sum(w * np.outer(v, v.conj()) for w, v in zip(weights, vs))


def random_circuit(rng, n, count):
    """A circuit of `count` random gates on qubits 0..n-1 (qubit n-1 always used),
    some daggered, some with an extra control, one nested circuit; and its
    unitary over qubits 0..n-1 built from textbook matrices."""
    circuit = core.QCircuit() << core.H(n - 1)
    u = embed(textbook("H", []), [n - 1], range(n))
    single = [("H", 0), ("X", 0), ("Y", 0), ("S", 0), ("T", 0), ("RX", 1), ("RY", 1),
              ("RZ", 1), ("U3", 3)]
    for k in range(count):
        if k % 3 == 2 and n > 1:
            name = ["CNOT", "CZ", "SWAP", "RZZ"][rng.integers(4)]
            control, target = (int(q) for q in rng.choice(n, 2, replace=False))
            angles = [float(rng.uniform(-np.pi, np.pi))] if name == "RZZ" else []
            gate = getattr(core, name)(control, target, *angles)
            local, positions, controls = textbook(name, angles), [target, control], []
        else:
            name, n_angles = single[rng.integers(len(single))]
            target = int(rng.integers(n))
            angles = [float(a) for a in rng.uniform(-np.pi, np.pi, n_angles)]
            gate = getattr(core, name)(target, *angles)
            local, positions, controls = textbook(name, angles), [target], []
            if k % 4 == 1 and n > 1:
                control = (target + 1) % n
                gate, controls = gate.control([control]), [control]
        if k % 5 == 3:
            gate, local = gate.dagger(), local.conj().T
        circuit << gate
        u = embed(local, positions, range(n), controls=controls) @ u
    if n == 1:
        return circuit, u
    inner = core.QCircuit() << core.RY(0, 0.3) << core.CNOT(0, n - 1)
    circuit << inner.dagger()
    inner_u = embed(textbook("CNOT", []), [n - 1, 0], range(n)) @ embed(
        textbook("RY", [0.3]), [0], range(n))
    return circuit, inner_u.conj().T @ u


# ---- Matrix ------------------------------------------------------------------


@pytest.mark.parametrize("layout", LAYOUTS)
@pytest.mark.parametrize("dtype", [np.complex128, np.complex64, np.float64, np.int32])
def test_matrix_reads_any_layout_and_dtype_in_logical_order(rng, layout, dtype):
    a = (random_complex(rng, 3, 5) * 4).round()
    a = (a if np.issubdtype(dtype, np.complexfloating) else a.real).astype(dtype)
    m = ketlab.Matrix(LAYOUTS[layout](a))
    result = m.ndarray()
    assert result.dtype == np.complex128 and result.flags.c_contiguous and result.flags.owndata
    assert_array_equal(result, a.astype(np.complex128))
    assert (m.row_total(), m.col_total()) == (3, 5)
    assert m.at(2, 4) == a[2, 4]


def test_matrix_takes_one_dimensional_data_and_nested_lists_as_columns_and_rows():
    assert ketlab.Matrix(np.arange(4)).ndarray().shape == (4, 1)
    assert_array_equal(ketlab.Matrix([[1, 2j], [3, 4]]).ndarray(), [[1, 2j], [3, 4]])
    empty = ketlab.Matrix()
    assert (empty.row_total(), empty.col_total()) == (0, 0)
    assert empty.ndarray().shape == (0, 0) and empty == ketlab.Matrix()


def test_matrix_algebra_matches_numpy(rng):
    a = random_complex(rng, 4, 3)
    m = ketlab.Matrix(a)
    for result, expected in [(m.transpose(), a.T), (m.T(), a.T),
                             (m.hermitian_conjugate(), a.conj().T), (m.adjoint(), a.conj().T)]:
        assert isinstance(result, ketlab.Matrix)
        assert_allclose(result.ndarray(), expected, atol=ATOL)
    assert_allclose(m.L2(), np.linalg.norm(a, 2), rtol=1e-12)
    assert isinstance(m.L2(), complex) and m.L2().imag == 0
    h = a @ a.conj().T
    assert ketlab.Matrix(h).is_hermitian() and not m.is_hermitian()
    assert str(m) == str(m.ndarray())
    assert np.isnan(ketlab.Matrix(np.full((2, 2), np.nan)).L2().real)
    assert ketlab.Matrix(np.array([[1, np.inf], [0, 1]])).L2() == complex(np.inf, 0)


def test_matrix_equality_needs_the_same_shape_and_elements_within_the_tolerance():
    identity = ketlab.Matrix(np.eye(2, dtype=complex))
    assert identity == identity.hermitian_conjugate()
    assert not identity == identity.transpose()  # the transpose's shape is unset
    base = np.array([[0, 1], [2, 3]], dtype=complex)
    assert ketlab.Matrix(base) == ketlab.Matrix(base + 5e-5)
    assert ketlab.Matrix(base) == ketlab.Matrix(base + 5e-5j)
    assert ketlab.Matrix(base) != ketlab.Matrix(base + 1e-4)
    assert ketlab.Matrix(base) != ketlab.Matrix(base[:, :1])
    nan = ketlab.Matrix(np.full((1, 1), np.nan))
    assert nan != nan
    assert (ketlab.Matrix(base) == ketlab.DensityMatrix()) is False
    assert ketlab.Matrix(base) != ketlab.DensityMatrix()


def test_matrix_results_are_independent_of_the_object():
    source = np.eye(2, dtype=complex)
    m = ketlab.Matrix(source)
    source[0, 0] = 7
    array = m.ndarray()
    array[1, 1] = 9
    assert_array_equal(m.ndarray(), np.eye(2))
    t = m.transpose()
    assert t.ndarray()[0, 0] == 1 and m.at(5, 5) == 0


# Text and ragged rows: test_numbers_only.py.
@pytest.mark.parametrize("bad", [np.ones((2, 2, 2)), np.complex128(1), "ab", None])
def test_matrix_refuses_what_is_no_one_or_two_dimensional_numeric_array(bad):
    with pytest.raises(TypeError, match="incompatible constructor arguments"):
        ketlab.Matrix(bad)


# ---- StateVector -------------------------------------------------------------


def test_state_vector_routes_every_array_form_to_a_normalised_state(rng):
    v = random_complex(rng, 8)
    expected = v / np.linalg.norm(v)
    column = v.reshape(8, 1)
    forms = {
        "1-D complex": v, "1-D real": v.real, "list": list(v), "(n,1)": column,
        "(n,1) fortran": np.asfortranarray(column),
        "(n,1) strided": np.repeat(column, 2, 1)[:, ::2], "1-D strided": np.repeat(v, 3)[::3],
        "1-D reversed view": v[::-1].copy()[::-1],
    }
    for name, given in forms.items():
        state = ketlab.StateVector(given)
        want = expected if name != "1-D real" else v.real / np.linalg.norm(v.real)
        assert_allclose(state.ndarray(), want, atol=ATOL, err_msg=name)
        assert state.dim() == 8 and state.is_valid()
    with pytest.raises(TypeError):
        ketlab.StateVector(v.reshape(1, 8))
    with pytest.raises(TypeError):
        ketlab.StateVector(v.reshape(2, 4))


# Vectors whose squares under- or overflow the doubles, among them parts that
# are subnormal, one amplitude alone, and tiny parts beside ordinary ones.
TINY_AND_HUGE = [
    [3e-162, 4e-162], [1e-160, 1e-160], [1e-170, 1e-170], [1e154, 1e154], [1e200, 1e200],
    [1e300, -1e300j, 2e300, 0], [1.7e308, 1.7e308j], [5e-324, 5e-324j], [3e-320, 4e-320, 1e-310, 0],
    [1e-150, 1e-170, 1e-300j, 2e-150], [0, 0, -1e-310j, 0], [1, 1e-170],
]


@pytest.mark.parametrize("data", TINY_AND_HUGE, ids=str)
def test_state_vectors_of_tiny_and_huge_norms_normalise(data):
    # numpy normalises the vector scaled exactly by a power of two that
    # brings its largest part near 1.
    v = np.array(data, dtype=complex)
    exponent = np.frexp(np.abs(np.concatenate([v.real, v.imag])).max())[1]
    scaled = np.ldexp(v.real, -exponent) + 1j * np.ldexp(v.imag, -exponent)
    want = scaled / np.linalg.norm(scaled)
    state = ketlab.StateVector(v)
    got = state.ndarray()
    np.testing.assert_array_max_ulp(got.real, want.real, maxulp=2)
    np.testing.assert_array_max_ulp(got.imag, want.imag, maxulp=2)
    assert state.is_valid()


def test_the_norm_of_a_state_vector_does_not_depend_on_its_scale(rng):
    v = random_complex(rng, 4096)
    np.testing.assert_array_max_ulp(ketlab.StateVector([3e-162, 4e-162]).ndarray().real, [0.6, 0.8], maxulp=1)
    plain = ketlab.StateVector(v).ndarray()
    for power in (-1000, -530, 530, 1000):
        assert_array_equal(ketlab.StateVector(np.ldexp(v.real, power) + 1j * np.ldexp(v.imag, power)).ndarray(),
                           plain, err_msg=f"2**{power}")


@pytest.mark.parametrize("dtype", [complex, ">c16", np.complex64, float, np.float32, np.int64, np.uint8, bool])
def test_state_vector_reads_a_flat_array_as_the_list_of_its_elements(rng, dtype):
    # A 1-D array is read in one copy: the same state as its elements given
    # one by one as Python numbers.
    complex_kind = np.dtype(dtype).kind == "c"
    base = rng.integers(1, 5, 8) + (1j * rng.integers(0, 5, 8) if complex_kind else 0)
    a = np.asarray(base).astype(dtype)
    assert_array_equal(ketlab.StateVector(a).ndarray(), ketlab.StateVector([complex(x) for x in a]).ndarray())


def test_state_vector_from_a_dict_a_count_or_a_copy():
    state = ketlab.StateVector({0: 1, 5: 1j})
    expected = np.zeros(8, dtype=complex)
    expected[[0, 5]] = [1, 1j]
    assert_allclose(state.ndarray(), expected / np.sqrt(2), atol=ATOL)
    assert state.dim() == 8
    zero = ketlab.StateVector(qbit_total=3)
    assert zero.dim() == 8 and zero.at(0) == 1 and zero.at(8) == 0
    assert ketlab.StateVector().dim() == 2
    assert ketlab.StateVector([1, 2, 3]).dim() == 4  # padded to whole qubits
    copy = ketlab.StateVector(state)
    assert copy == state and copy is not state
    assert ketlab.StateVector([1, 0]) == ketlab.StateVector([1 + 5e-5, 0])
    assert ketlab.StateVector([1, 0]) != ketlab.StateVector([0, 1])
    for bad in [{-1: 1}, {0.5: 1}, {"0": 1}]:
        with pytest.raises(TypeError):
            ketlab.StateVector(bad)


def test_state_vector_evolves_like_the_circuit_unitary(rng):
    circuit, u = random_circuit(rng, 3, 12)
    v = random_state(rng, 3)
    state = ketlab.StateVector(v)
    evolved = state.evolve(circuit)
    assert isinstance(evolved, ketlab.StateVector) and evolved is not state
    assert_allclose(evolved.ndarray(), u @ v, atol=ATOL)
    assert_allclose(state.ndarray(), v, atol=ATOL)
    assert state.update_by_evolve(circuit) is state
    assert_allclose(state.ndarray(), u @ v, atol=ATOL)
    assert_allclose(state.purity(), 1, atol=ATOL)
    rho = state.get_density_matrix()
    assert type(rho) is ketlab.Matrix
    assert_allclose(rho.ndarray(), np.outer(u @ v, (u @ v).conj()), atol=ATOL)


def test_states_evolve_by_circuits_narrower_than_themselves(rng):
    # Identity on the qubits above the circuit's: U (x) I on the high bits.
    circuit, u = random_circuit(rng, 2, 9)
    full = np.kron(np.eye(2), u)
    v = random_state(rng, 3)
    assert_allclose(ketlab.StateVector(v).evolve(circuit).ndarray(), full @ v, atol=ATOL)
    rho = random_density(rng, 3)
    assert_allclose(ketlab.DensityMatrix(rho).evolve(circuit).ndarray(), full @ rho @ full.conj().T, atol=ATOL)
    plus = ketlab.StateVector(3).evolve(core.QCircuit() << core.H(0)).ndarray()
    assert_allclose(plus, [2 ** -0.5, 2 ** -0.5, 0, 0, 0, 0, 0, 0], atol=ATOL)


def test_a_state_of_sixteen_qubits_evolves(rng):
    # Far beyond any unitary that could be formed (2^32 entries).
    circuit = core.QCircuit() << core.H(0)
    for q in range(15):
        circuit << core.CNOT(q, q + 1)
    amplitudes = ketlab.StateVector(16).evolve(circuit).ndarray()
    expected = np.zeros(2 ** 16, dtype=complex)
    expected[[0, -1]] = 2 ** -0.5
    assert_allclose(amplitudes, expected, atol=ATOL)


def _resident_kib(field):
    with open("/proc/self/status") as f:
        for line in f:
            if line.startswith(field + ":"):
                return int(line.split()[1])
    raise LookupError(field)


def test_large_states_evolve_in_one_allocation_and_read_back_whole(rng):
    # 2^22 amplitudes (64 MiB): the array is written on the team and the
    # evolution keeps no copy beyond its result, so a call's peak resident
    # memory beyond what the process held before it is one state.
    n = 22
    v = random_state(rng, n)
    state = ketlab.StateVector(v.reshape(-1, 1))
    assert_allclose(state.ndarray(), v / np.linalg.norm(v), rtol=1e-12, atol=1e-15)
    circuit = core.QCircuit() << core.H(0) << core.CNOT(0, n - 1)
    expected = state.evolve(circuit).ndarray()
    try:
        with open("/proc/self/clear_refs", "w") as f:
            f.write("5")
    except OSError:
        pytest.skip("the peak resident memory cannot be reset here")
    state_kib = 16 * 2**n // 1024
    for call in (state.evolve, state.update_by_evolve):
        with open("/proc/self/clear_refs", "w") as f:
            f.write("5")
        before = _resident_kib("VmRSS")
        result = call(circuit)
        assert _resident_kib("VmHWM") - before < 1.5 * state_kib
        del result
    assert_array_equal(state.ndarray(), expected)


# ---- DensityMatrix -----------------------------------------------------------


@pytest.mark.parametrize("layout", LAYOUTS)
def test_density_matrix_reads_every_layout(rng, layout):
    rho = random_density(rng, 2)
    for given in [LAYOUTS[layout](rho), LAYOUTS[layout](rho).tolist()]:
        state = ketlab.DensityMatrix(given)
        assert_allclose(state.ndarray(), rho, atol=ATOL)
        assert state.dim() == 4 and state.is_valid()
    real = np.diag([0.25, 0.75])
    assert_array_equal(ketlab.DensityMatrix(LAYOUTS[layout](real)).ndarray(), real)


def test_density_matrix_from_a_count_a_copy_or_a_state_vector(rng):
    zero = ketlab.DensityMatrix(qbit_total=2)
    assert zero.dim() == 4 and zero.at(0, 0) == 1 and zero.at(5, 5) == 0
    assert ketlab.DensityMatrix().dim() == 2 and ketlab.DensityMatrix().at(5, 5) == 0
    v = random_state(rng, 2)
    from_state = ketlab.DensityMatrix(ketlab.StateVector(v))
    assert_allclose(from_state.ndarray(), np.outer(v, v.conj()), atol=ATOL)
    copy = ketlab.DensityMatrix(from_state)
    assert copy == from_state and copy is not from_state
    assert copy != zero


def test_density_matrix_evolves_purity_and_state_vector_match_numpy(rng):
    circuit, u = random_circuit(rng, 3, 10)
    rho = random_density(rng, 3)
    state = ketlab.DensityMatrix(rho)
    assert_allclose(state.purity(), np.trace(rho @ rho), atol=ATOL)
    evolved = state.evolve(circuit)
    assert_allclose(evolved.ndarray(), u @ rho @ u.conj().T, atol=ATOL)
    assert_allclose(state.ndarray(), rho, atol=ATOL)
    assert state.update_by_evolve(circuit) is state
    assert state == evolved

    v = random_state(rng, 2)
    pure = ketlab.DensityMatrix(np.outer(v, v.conj())).to_statevector()
    assert isinstance(pure, list) and len(pure) == 4
    overlap = np.vdot(np.array(pure), v)
    assert_allclose(abs(overlap), 1, atol=1e-8)
    assert ketlab.DensityMatrix(np.eye(2) / 2).to_statevector() == []
    assert str(state) == str(state.ndarray())


def test_unitaries_of_random_circuits_match_the_textbook_product(rng):
    for n, count in [(1, 6), (2, 10), (4, 25)]:
        circuit, expected = random_circuit(rng, n, count)
        u = ketlab.Unitary(circuit)
        assert_allclose(u.ndarray(), expected, atol=ATOL)
        assert u == ketlab.Unitary(circuit, ketlab.StateSystemType.Q2Q1Q0)
        assert u == ketlab.Unitary(qcircuit=circuit, system_type=ketlab.StateSystemType(1))
        assert str(u) == str(u.ndarray())
    assert ketlab.Unitary(core.QCircuit() << core.X(0)) != ketlab.Unitary(core.QCircuit() << core.Z(0))
    assert_array_equal(ketlab.Unitary(core.QCircuit()).ndarray(), [[1]])


ERRORS = [
    (lambda: ketlab.StateVector([]),
     "\nError:\n\t<Code Pos> StateVector StateVector::StateVector\n"
     "\t<Problem> No amplitudes were given: a state needs at least one.\n"),
    (lambda: ketlab.StateVector({}),
     "\nError:\n\t<Code Pos> StateVector StateVector::StateVector\n"
     "\t<Problem> No amplitudes were given: a state needs at least one.\n"),
    (lambda: ketlab.StateVector([0, 0]),
     "\nError:\n\t<Code Pos> StateVector StateVector::update_by_normalize\n"
     "\t<Problem> The norm is 0.000000: only a vector of finite, nonzero norm can be normalized.\n"),
    (lambda: ketlab.StateVector(np.array([np.nan, 1])),
     "\nError:\n\t<Code Pos> StateVector StateVector::update_by_normalize\n"
     "\t<Problem> The norm is nan: only a vector of finite, nonzero norm can be normalized.\n"),
    (lambda: ketlab.StateVector(np.array([np.inf, 1e-300])),
     "\nError:\n\t<Code Pos> StateVector StateVector::update_by_normalize\n"
     "\t<Problem> The norm is inf: only a vector of finite, nonzero norm can be normalized.\n"),
    (lambda: ketlab.StateVector({2**64 - 1: 1}),
     "\nError:\n\t<Code Pos> StateVector StateVector::StateVector\n"
     "\t<Problem> The amplitude keys are too large to index.\n"),
    (lambda: ketlab.StateVector(qbit_total=63),
     "\nError:\n\t<Code Pos> StateVector StateVector::StateVector\n"
     "\t<Problem> A state of 63 qubits has too many amplitudes to index.\n"),
    (lambda: ketlab.StateVector(1).evolve(core.QCircuit() << core.H(1)),
     "StateVector::update_by_evolve,the circuit uses 2 qubits (0 to 1) but the state has 1\n"),
    (lambda: ketlab.DensityMatrix(np.zeros((0, 0))),
     "\nError:\n\t<Code Pos> DensityMatrix DensityMatrix::DensityMatrix\n"
     "\t<Problem> No elements were given: a state needs at least one.\n"),
    (lambda: ketlab.DensityMatrix([[0.5, 0], [0, 0.6]]),
     "\nError:\n\t<Code Pos> DensityMatrix  DensityMatrix::DensityMatrix\n"
     "\t<Problem> The density matrix is invalid\n"),
    (lambda: ketlab.DensityMatrix(np.full((2, 2), np.nan)),
     "\nError:\n\t<Code Pos> DensityMatrix  DensityMatrix::DensityMatrix\n"
     "\t<Problem> The density matrix is invalid\n"),
    (lambda: ketlab.DensityMatrix(qbit_total=40),
     "\nError:\n\t<Code Pos> DensityMatrix DensityMatrix::DensityMatrix\n"
     "\t<Problem> A state of 40 qubits has too many amplitudes to index.\n"),
    (lambda: ketlab.DensityMatrix(1).evolve(core.QCircuit() << core.H(1)),
     "\nError:\n\t<Code Pos> DensityMatrix DensityMatrix::update_by_evolve\n"
     "\t<Requstment> circuit's qbits must be in systems's qbits. \n"
     "\t<Problem> Here, the circuit uses 2 qubits (0 to 1) but the density matrix has 1.\n"),
    (lambda: ketlab.Unitary(core.QCircuit() << core.H(40)),
     "Error: the unitary of a circuit on 41 qubits has 4^41 entries, too many to hold."),
    (lambda: ketlab.Unitary(core.QCircuit() << core.QGate(core.GateType.MS, [0, 1])),
     "invalid gate type : 28"),
    # A gate on the last qubit spans 2**64 qubits: named so, not wrapped to 0.
    (lambda: ketlab.Unitary(core.QCircuit() << core.H(2**64 - 1)),
     f"Error: the unitary of a circuit on {2**64} qubits has 4^{2**64} entries, too many to hold."),
    (lambda: ketlab.DensityMatrix(1).evolve(core.QCircuit() << core.H(2**64 - 1)),
     "\nError:\n\t<Code Pos> DensityMatrix DensityMatrix::update_by_evolve\n"
     "\t<Requstment> circuit's qbits must be in systems's qbits. \n"
     f"\t<Problem> Here, the circuit uses {2**64} qubits (0 to {2**64 - 1}) but the density matrix has 1.\n"),
    (lambda: ketlab.StateVector(1).evolve(core.QCircuit() << core.H(2**64 - 1)),
     f"StateVector::update_by_evolve,the circuit uses {2**64} qubits (0 to {2**64 - 1}) but the state has 1\n"),
]


@pytest.mark.parametrize("call,text", ERRORS)
def test_core_refusals_arrive_as_runtime_errors_with_the_core_text(call, text):
    with pytest.raises(RuntimeError) as error:
        call()
    assert str(error.value) == text


def test_a_failed_evolution_leaves_the_state_unchanged():
    state = ketlab.StateVector([1, 1j])
    before = state.ndarray()
    with pytest.raises(RuntimeError):
        state.update_by_evolve(core.QCircuit() << core.H(3))
    assert_array_equal(state.ndarray(), before)


# Made in a child interpreter whose address space may grow by 1 GiB at most:
# StateVector(2**31) once built its list of 2**31 qubits before the check and
# was killed by the kernel, which would end pytest with it; such a regression
# fails here as MemoryError (10**8 qubits took 1.6 GB).
_HUGE_COUNTS_CHILD = """
import json, resource, sys
from kelvara import ketlab
with open("/proc/self/statm") as statm:
    held = int(statm.read().split()[0]) * resource.getpagesize()
resource.setrlimit(resource.RLIMIT_AS, (held + 2**30, resource.getrlimit(resource.RLIMIT_AS)[1]))
outcomes = []
for name in ("StateVector", "DensityMatrix"):
    for n in json.loads(sys.argv[1]):
        try:
            getattr(ketlab, name)(n)
            outcomes.append([name, n, "made"])
        except Exception as error:
            outcomes.append([name, n, type(error).__name__ + ": " + str(error)])
print(json.dumps(outcomes))
"""


def test_counts_no_state_can_have_are_refused_before_anything_is_allocated():
    counts = [2**31, 10**8, 2**64 - 1]
    env = dict(os.environ, PYTHONPATH=os.pathsep.join(sys.path))
    child = subprocess.run([sys.executable, "-c", _HUGE_COUNTS_CHILD, json.dumps(counts)], env=env,
                           capture_output=True, text=True)
    assert child.returncode == 0, child.stderr
    where = {"StateVector": "StateVector StateVector::StateVector",
             "DensityMatrix": "DensityMatrix DensityMatrix::DensityMatrix"}
    assert json.loads(child.stdout) == [
        [name, n, f"RuntimeError: \nError:\n\t<Code Pos> {where[name]}\n"
                  f"\t<Problem> A state of {n} qubits has too many amplitudes to index.\n"]
        for name in ("StateVector", "DensityMatrix") for n in counts]


def test_arrays_too_large_for_memory_raise_memory_error():
    with pytest.raises(MemoryError):
        ketlab.StateVector(qbit_total=45).ndarray()
    with pytest.raises(MemoryError):
        ketlab.DensityMatrix(qbit_total=24).ndarray()


def test_large_basis_states_answer_from_their_one_amplitude():
    # Would take 2^60 element reads if they walked every position.
    state = ketlab.StateVector(qbit_total=60)
    assert state.dim() == 2**60 and state.is_valid() and state.purity() == 1


@pytest.mark.parametrize("call", [
    lambda: ketlab.StateVector(-1), lambda: ketlab.StateVector(2.0),
    lambda: ketlab.DensityMatrix(None), lambda: ketlab.StateVector(1).at(-1),
    lambda: ketlab.DensityMatrix(1).at(0.5, 0), lambda: ketlab.Unitary(core.H(0)),
    lambda: ketlab.StateVector(1).evolve(None), lambda: ketlab.DensityMatrix(ketlab.Matrix()),
])
def test_arguments_of_no_overload_raise_type_error(call):
    with pytest.raises(TypeError):
        call()
