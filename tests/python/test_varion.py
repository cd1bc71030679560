"""kelvara.varion from Python: the module's types, `<<` and its pair conversion,
parameter arrays in any memory order, the shape of generated batches, every
refusal of the model as a Python exception with the model's text, the
enumeration, and the docstrings and signatures."""
import contextlib
import io
import pickle
import re

import numpy as np
import pytest

from kelvara import core, varion
from module_entry import check_refusals_from_other_interpreters

G = core.GateType


def record(kind, qubits, param_num=1, dagger=False):
    return core.VariationalQuantumGate(qubits, kind, dagger=dagger, param_num=param_num)


def display(v, capfd):
    """The records as display_ansatz prints them: per record its kind, qubits and
    for each slot ("fixed", value text) or ("mutable", position text, label)."""
    capfd.readouterr()
    v.display_ansatz()
    records = []
    for block in capfd.readouterr().out.split("___\n")[1:]:
        kind = re.search(r"gate type:(.*)\n", block).group(1)
        qubits = re.search(r"qbits:(.*)\n", block).group(1)
        slots = re.findall(r"th param is fixed\. It's val is (.*)\n|"
                           r"th param is mutable\. \n   It's pos in parameters is:(.*)\n"
                           r"   It's label is:(.*)\n", block)
        records.append((kind, qubits, [("fixed", f) if f else ("mutable", p, lab)
                                       for f, p, lab in slots]))
    return records


def gates(circuit):
    return [(g.name(), g.qubits(), g.parameters()) for g in circuit.gate_operations()]


# --- the module --------------------------------------------------------------

def test_module_registers_its_four_types_and_nothing_else():
    names = sorted(n for n in dir(varion) if not n.startswith("_"))
    assert names == ["ExpectationType", "Parameter", "Varion", "VarionResult"]
    for name in names:
        assert getattr(varion, name).__module__ == "kelvara.varion"
    assert varion.__doc__.startswith("Variational circuits on Kelvara gates.")
    with pytest.raises(TypeError, match=r"^kelvara\.varion\.Parameter: No constructor defined!$"):
        varion.Parameter()
    for make in (varion.Varion, varion.VarionResult):
        with pytest.raises(AttributeError):
            make().extra = 1


def test_module_entry_refuses_another_interpreter_version():
    check_refusals_from_other_interpreters("kelvara.varion", varion.__file__)


# --- << ----------------------------------------------------------------------

def test_lshift_returns_the_very_object_on_its_left_and_appends_in_order():
    v = varion.Varion()
    inner = core.QCircuit() << core.X(1) << core.CNOT(0, 1)
    pair = (record(G.RY, [2]), [[0]])
    assert (v << core.H(0)) is v
    assert (v << inner) is v
    assert (v << pair) is v
    assert (v << core.Z(0) << [record(G.RY, [1]), [[0]]]) is v
    v.set_Param([1])
    result = v(np.array([0.25]))
    assert gates(result.at([])) == [
        ("H", [0], []), ("X", [1], []), ("CNOT", [0, 1], []), ("RY", [2], [0.25]),
        ("Z", [0], []), ("RY", [1], [0.25])]


def test_display_ansatz_writes_the_records_to_the_process_stdout(capfd):
    v = varion.Varion()
    v.display_ansatz()
    assert capfd.readouterr().out == "---gates of a layer circuit:\n---\n"
    v << core.RX(0, 0.5) << (record(G.RY, [1]), [[1]])
    python_side = io.StringIO()
    with contextlib.redirect_stdout(python_side):
        v.display_ansatz()
    assert python_side.getvalue() == ""
    assert capfd.readouterr().out == "\n".join([
        "---gates of a layer circuit:", "___", "gate id:0", "gate type:RX", "qbits:0,",
        "gate's params' total:1", "gate's params:", " 1th param is fixed. It's val is 0.5", "___",
        "gate id:1", "gate type:RY", "qbits:1,", "gate's params' total:1", "gate's params:",
        " 1th param is mutable. ", "   It's pos in parameters is:1", "   It's label is:", "---", ""])


@pytest.mark.parametrize("params,slots", [
    ([0.5, [0], (1, 2)], [("fixed", "0.5"), ("mutable", "0", ""), ("mutable", "1,2", "")]),
    # A bare number is a fixed value, whatever its type; positions are sequences.
    ([1, True, np.int64(3)], [("fixed", "1"), ("fixed", "1"), ("fixed", "3")]),
    ([np.float64(0.25), np.array([1, 2]), [np.int64(0), 4]],
     [("fixed", "0.25"), ("mutable", "1,2", ""), ("mutable", "0,4", "")]),
    ((2.5, (), [7]), [("fixed", "2.5"), ("mutable", "", ""), ("mutable", "7", "")]),
])
@pytest.mark.parametrize("as_list", [False, True])
def test_pairs_read_numbers_as_fixed_values_and_sequences_as_positions(capfd, params, slots,
                                                                       as_list):
    v = varion.Varion()
    pair = [record(G.U3, [0], 3), params] if as_list else (record(G.U3, [0], 3), params)
    v << pair
    assert display(v, capfd) == [("U3", "0,", slots)]


@pytest.mark.parametrize("operand", [
    (record(G.RX, [0]), [[0]], "extra"),            # three items
    (record(G.RX, [0]),),                           # one item
    (record(G.RX, [0]), "a"),                       # a string for the list
    (record(G.RX, [0]), [[1.0]]),                   # a float index
    (record(G.RX, [0]), [[-1]]),                    # a negative index
    (record(G.RX, [0]), [None]),
    (record(G.RX, [0]), ["x"]),
    (core.RX(0, 1.0), [[0]]),                       # a gate in place of the record
    5, "H", np.zeros(2),
    None, (None, [[0]]),                            # None is no gate nor record
])
def test_operands_of_no_supported_type_raise_type_error_and_add_nothing(capfd, operand):
    v = varion.Varion()
    with pytest.raises(TypeError, match="incompatible function arguments"):
        v << operand
    assert display(v, capfd) == []


@pytest.mark.parametrize("pair,problem", [
    ((record(G.RX, [0], 2), [[0]]), "the param num is 2 and the list holds 1."),
    ((record(G.RX, [0], 0), []), "a RX gate takes 1 params and the gate gives 0."),
    ((record(G.CNOT, [0], 0), []), "a CNOT gate acts on 2 qubits and the gate gives [0]."),
    ((record(G.CZ, [1, 1], 0), []), "a CZ gate acts on 2 qubits and the gate gives [1, 1]."),
    ((record(G.ORACLE, [0], 0), []), "the kind is ORACLE."),
])
def test_pairs_that_cannot_make_their_gate_are_refused_whole(capfd, pair, problem):
    v = varion.Varion() << core.H(0)
    with pytest.raises(RuntimeError) as error:
        v << pair
    text = str(error.value)
    assert text.startswith("\nError: \t<Code Pos> : VariationalQuantumCircuit "
                           "VarionTemplate::register_gate\n\t<Requirement>: ")
    assert text.endswith(f"\t<Problem>:Here, {problem}\n")
    assert display(v, capfd) == [("H", "0,", [])]


# --- the parameter array -----------------------------------------------------

def test_param_dims_labels_and_positions(capfd):
    v = varion.Varion()
    assert v.get_Param_dims() == []
    v.set_Param([2, 3], ["batch", "theta"])
    assert v.get_Param_dims() == [2, 3]
    v.set_Param(dim_size_s=np.array([4, 5]))
    assert v.get_Param_dims() == [4, 5]
    assert v.Param([5, 7]) == [5, 7]            # entries are checked at generation
    assert v.Param(idxs=(1, 2), emement_label="alpha") == [1, 2]
    assert v.Param("alpha") == [1, 2] and v.Param(emement_label=b"alpha") == [1, 2]
    assert capfd.readouterr().err == ""

    v << (record(G.RY, [0]), [v.Param("alpha")])
    assert display(v, capfd) == [("RY", "0,", [("mutable", "1,2", "alpha")])]


def test_a_second_label_and_a_label_in_use_are_refused_with_a_warning(capfd):
    warning = ("Warrning. <Position> Param<Expectation> array elements' Labels should be "
               "different.<Problem> Now, there be some same labels.<Result> Done nothing.\n")
    v = varion.Varion()
    v.set_Param([2, 3])
    v.Param([1, 2], "alpha")
    capfd.readouterr()
    assert v.Param([1, 2], "beta") == [1, 2]    # the element already bears a label
    assert v.Param([0, 0], "alpha") == [0, 0]   # the label is already borne
    assert capfd.readouterr().err == warning * 2
    assert v.Param("alpha") == [1, 2]
    with pytest.raises(ValueError, match='no element bears the label "beta"'):
        v.Param("beta")


def test_positions_with_another_entry_count_raise_the_parameter_text():
    head = ("Warrning. <Code Position> Param Parameter::pos_at\n<Expectation> Only Nd array "
            "support using n idx \n<Problem> Now, idx_in_dim_s.size() !=m_dim_id__dim_size_s.size ()\n")
    v = varion.Varion()
    v.set_Param([2, 3])
    with pytest.raises(RuntimeError) as error:
        v.Param([0])
    assert str(error.value) == head + "<Result> Do noting. throw \nError\n"
    with pytest.raises(RuntimeError) as error:
        v.Param([0], "alpha")
    assert str(error.value) == head
    with pytest.raises(ValueError, match='"alpha"'):  # no label was recorded
        v.Param("alpha")


def unknown_label(label, dimension=False):
    return ("\nError: \t<Code Pos> : VariationalQuantumCircuit VariationalQuantumCircuit::Param\n"
            "\t<Requirement>: The label should be one given to an element with Param(idxs, label).\n"
            f"\t<Problem>:Here, no element bears the label \"{label}\""
            + (", though a dimension does" if dimension else "") + ".\n")


@pytest.mark.parametrize("label,position", [
    ("alpha", [1, 2]), ("", [0, 1]), ("β", [1, 0]), (b"alpha", [1, 2]),
    ("typo", None), ("alph", None), ("Alpha", None), ("alpha ", None), ("theta", None), ("x\ny", None),
])
def test_param_by_label_finds_labelled_elements_and_refuses_any_other_label(label, position):
    v = varion.Varion()
    v.set_Param([2, 3], ["batch", "theta"])
    for idxs, name in [([1, 2], "alpha"), ([0, 1], ""), ([1, 0], "β")]:
        v.Param(idxs, name)
    if position is not None:
        assert v.Param(label) == position
        assert v.Param(emement_label=label) == position
        return
    with pytest.raises(ValueError) as error:
        v.Param(label)
    assert str(error.value) == unknown_label(label, dimension=label == "theta")


def test_a_mistyped_label_no_longer_binds_the_first_parameter(capfd):
    v = varion.Varion()
    v.set_Param([2], ["a", "b"])
    with pytest.raises(ValueError, match='no element bears the label "typo"'):
        v << (record(G.RX, [0]), [v.Param("typo")])
    # A dimension label is not an element label either.
    with pytest.raises(ValueError, match='the label "a", though a dimension does'):
        v.Param("a")
    assert display(v, capfd) == []
    v.Param([1], "b")
    v << (record(G.RX, [0]), [v.Param("b")])
    z = core.PauliOperator({"Z0": 1})
    assert v(np.array([[0.7, 1.3]])).expval_pauli_operator(z) == pytest.approx([np.cos(1.3)], abs=1e-12)


@pytest.mark.parametrize("call", [
    lambda v: v.set_Param([1.0]), lambda v: v.set_Param([-1]), lambda v: v.set_Param("12"),
    lambda v: v.set_Param([2], "ab"), lambda v: v.Param([0.0]), lambda v: v.Param(1),
    lambda v: v.Param([1], 2), lambda v: v.set_Param([2], [1]),
])
def test_index_and_label_lists_of_other_types_raise_type_error(call):
    with pytest.raises(TypeError, match="incompatible function arguments"):
        call(varion.Varion())


# --- calling a Varion: conversions and generated shapes ---------------------

def reader(dims):
    """A Varion whose one layer is an RZ on qubit 0 per element of a parameter
    array of these dims, in row-major order: a circuit's angles are its slice."""
    v = varion.Varion()
    v.set_Param(list(dims))
    for pos in np.ndindex(*dims):
        v << (record(G.RZ, [0]), [list(pos)])
    return v


def angles(circuit):
    return [g.parameters()[0] for g in circuit.gate_operations()]


LAYOUTS = {
    "c-ordered": lambda a: a,
    "fortran-ordered": np.asfortranarray,
    "transposed view": lambda a: a.T.copy().T,
    "strided view": lambda a: np.repeat(a, 2, axis=2)[:, :, ::2],
    "negative strides": lambda a: a[::-1, ::-1, ::-1].copy()[::-1, ::-1, ::-1],
    "float32": lambda a: a.astype(np.float32),
    "nested list": lambda a: a.tolist(),
    "nested tuple": lambda a: tuple(tuple(tuple(r) for r in m) for m in a.tolist()),
}


@pytest.mark.parametrize("layout", LAYOUTS)
def test_arrays_in_any_memory_order_are_read_in_logical_order(rng, layout):
    values = rng.uniform(-3, 3, size=(4, 2, 3)).astype(np.float32).astype(np.float64)
    given = LAYOUTS[layout](values)
    result = reader([2, 3])(given)
    for k in range(4):
        assert angles(result.at([k])) == values[k].ravel().tolist(), k


def test_integer_arrays_scalars_and_zero_dimensional_arrays_are_converted():
    result = reader([3])(np.array([[1, 2, 3], [4, 5, 6]]))
    assert angles(result.at([1])) == [4.0, 5.0, 6.0]
    v = varion.Varion() << (record(G.RX, [0]), [0.5])
    for scalar in (np.float64(2.0), 2.0, np.array(2.0), 2):
        assert gates(v(scalar).at([])) == [("RX", [0], [0.5])]
    with pytest.raises(IndexError, match="The params array should end with the dims of Param."):
        reader([3])(1.5)


# Ragged rows and items that are no numbers: test_numbers_only.py.
@pytest.mark.parametrize("bad", ["abc", {"x": 1}, object()])
def test_what_numpy_cannot_read_as_float64_raises_type_error(bad):
    with pytest.raises(TypeError, match="incompatible function arguments"):
        reader([2])(bad)


# (Param dims, layers on, array shape) -> batch dims, layers per circuit.
SHAPES = [
    ([3], False, (4, 3), (4,), 1),
    ([3], True, (4, 2, 3), (4,), 2),
    ([3], True, (2, 3), (), 2),
    ([3], False, (3,), (), 1),
    ([3], True, (3,), (), 1),
    ([3], False, (2, 2, 3), (2, 2), 1),
    ([3], True, (2, 3, 2, 3), (2, 3), 2),
    ([2, 3], True, (2, 3, 2, 3), (2,), 3),
    ([], False, (5,), (5,), 1),
    ([3], False, (0, 3), (0,), 1),
]


@pytest.mark.parametrize("dims,layers_on,shape,batch,layers", SHAPES)
def test_generated_batches_read_their_values_by_index_arithmetic(dims, layers_on, shape, batch,
                                                                 layers):
    v = reader(dims)
    if layers_on:
        v.enable_layer()
    values = np.arange(int(np.prod(shape)), dtype=float).reshape(shape)
    result = v(values)
    size = int(np.prod(dims))
    for flat, idx in enumerate(np.ndindex(*batch)):
        start = flat * layers * size
        assert angles(result.at(list(idx))) == list(range(start, start + layers * size)), idx
    count = int(np.prod(batch))
    assert result.expval_pauli_operator(core.PauliOperator({"Z0": 1})) == pytest.approx([1.0] * count)
    with pytest.raises(IndexError):
        result.at([0] * len(batch) + [0])
    if batch:
        with pytest.raises(IndexError):
            result.at([batch[0]])
    v.disable_layer()


@pytest.mark.parametrize("dims,shape,kind", [
    ([2, 3], (4, 3), RuntimeError),      # trailing dims differ from the Param's
    ([2, 3], (4, 2, 4), RuntimeError),
    ([2, 3], (3,), IndexError),          # shorter than the Param's dims
    ([2, 3], (), IndexError),
])
def test_arrays_whose_shape_does_not_end_with_the_param_dims_are_refused(dims, shape, kind):
    v = reader(dims)
    with pytest.raises(kind) as error:
        v(np.zeros(shape))
    text = str(error.value)
    assert "VariationalQuantumCircuit::generate_qcircuit" in text
    assert "The params array should end with the dims of Param." in text


@pytest.mark.parametrize("dims,position", [([2], [2]), ([2], [0, 0]), ([2, 3], [1, 3]), ([], [])])
def test_trainable_positions_outside_the_param_dims_are_refused(dims, position):
    v = varion.Varion() << (record(G.RX, [0]), [position])
    if dims:
        v.set_Param(dims)
    with pytest.raises(IndexError, match="Every trainable param should lie inside the parameter "
                                         "array."):
        v(np.zeros([3] + dims))


def test_a_call_leaves_the_varion_unchanged(capfd):
    v = reader([2])
    before = display(v, capfd)
    v(np.ones((3, 2)))
    with pytest.raises(RuntimeError):
        v(np.ones((3, 4)))
    assert display(v, capfd) == before and v.get_Param_dims() == [2]


# --- results and the enumeration ---------------------------------------------

def test_an_empty_result_evaluates_to_empty_lists():
    result = varion.VarionResult()
    assert result.expval_hamiltonian(core.Hamiltonian({"Z0": 1})) == []
    assert result.expval_pauli_operator(core.PauliOperator({"Z0": 1})) == []
    for call in (lambda: result.at([]), lambda: result.expval_at([]),
                 lambda: result.expval_hamiltonian(core.Hamiltonian({"Z0": 1}), [])):
        with pytest.raises(IndexError, match="The index should address a circuit of the batch."):
            call()


@pytest.mark.parametrize("call", [
    lambda r: r.at([0, 0]), lambda r: r.expval_at([1, 0]),
    lambda r: r.expval_hamiltonian(core.Hamiltonian({"Z0": 1}), [0, 0]),
    lambda r: r.expval_pauli_operator(core.PauliOperator({"Z0": 1}), [0, 0]),
])
@pytest.mark.parametrize("shape,dims", [((), "0 dims []"), ((2,), "1 dims [2]")])
def test_indices_with_more_entries_than_batch_dims_raise_index_error_naming_both(call, shape, dims):
    result = varion.VarionResult() if shape == () else (varion.Varion() << core.X(0))(np.zeros(shape))
    if shape:
        result.expval_pauli_operator(core.PauliOperator({"Z0": 1}))
    with pytest.raises(IndexError) as error:
        call(result)
    text = str(error.value)
    assert "An index should have at most one entry per dimension." in text
    assert "has 2 entries for the " + dims in text
    assert "_M_range_check" not in text and "vector::" not in text


def test_expectation_type_members_and_other_values():
    t = varion.ExpectationType
    assert t.THEORETICAL == 0 and t.THEORETICAL != None  # noqa: E711
    assert int(t.THEORETICAL) == 0 and t.THEORETICAL.name == "THEORETICAL"
    assert list(t.__members__) == ["THEORETICAL"]
    assert pickle.loads(pickle.dumps(t.THEORETICAL)) == t.THEORETICAL
    with pytest.raises(TypeError):
        t(-1)

    v = varion.Varion() << core.X(0)
    result = v(np.zeros(3))
    z = core.PauliOperator({"Z0": 1})
    assert result.expval_pauli_operator(z) == [-1.0] * 3
    assert result.expval_pauli_operator(z, exp_type=t.THEORETICAL) == [-1.0] * 3
    other = t(1)
    assert result.expval_pauli_operator(z, other) == [0.0] * 3
    assert result.expval_hamiltonian(core.Hamiltonian(z), exp_type=other) == [0.0] * 3
    assert result.expval_pauli_operator(z, [1], other) == 1.7976931348623157e308
    assert result.expval_hamiltonian(core.Hamiltonian(z), idx_s=[1], exp_type=other) == \
        1.7976931348623157e308
    assert result.expval_at([2]) == 0.0         # the last whole-batch values stay
    with pytest.raises(TypeError):
        result.expval_pauli_operator(z, None)


@pytest.mark.parametrize("call", [
    lambda r: r.expval_hamiltonian(None), lambda r: r.expval_pauli_operator(None),
    lambda r: r.expval_hamiltonian(None, [0]), lambda r: r.expval_hamiltonian(core.PauliOperator({"Z0": 1})),
    lambda r: r.expval_pauli_operator(core.PauliOperator({"Z0": 1}), exp_type=None),
])
def test_none_or_another_type_for_an_operator_raises_type_error(call):
    with pytest.raises(TypeError, match="incompatible function arguments"):
        call((varion.Varion() << core.X(0))(np.zeros(1)))


TOLERANCE = " (an imaginary part up to 1e-12 times the largest coefficient magnitude counts as zero)"


@pytest.mark.parametrize("terms,term,coefficient", [
    ({"Z0": 1j}, "Z0", "1j"),
    ({"Z0": 1, "X0 Y1": 0.5 + 1e-6j}, "X0 Y1", "(0.5+1e-06j)"),
    # Relative to the largest coefficient: 1e-300j is all of this operator.
    ({"Y1": 1e-300j}, "Y1", "1e-300j"),
    ({"": 2j}, "", "2j"),
])
def test_an_operator_that_is_not_hermitian_is_refused_as_a_hamiltonian_is(terms, term, coefficient):
    # The simulator adds real parts only: 1j on Z0 would give 0.0 for every circuit.
    result = (varion.Varion() << core.X(0))(np.zeros(2))
    assert result.expval_pauli_operator(core.PauliOperator({"Z0": 1})) == [-1.0, -1.0]
    op = core.PauliOperator(terms)
    calls = [lambda: result.expval_pauli_operator(op), lambda: result.expval_pauli_operator(op, [1]),
             lambda: varion.VarionResult().expval_pauli_operator(op)]
    for call in calls:
        with pytest.raises(ValueError) as error:
            call()
        assert str(error.value) == (
            f"expval_pauli_operator: the coefficient of '{term}' is {coefficient}; the operator of an "
            "expectation value must be Hermitian, so its coefficients must be real" + TOLERANCE)
    assert [result.expval_at([k]) for k in range(2)] == [-1.0, -1.0]  # nothing was evaluated


@pytest.mark.parametrize("terms,what", [
    ({"Z0": complex(1, float("inf"))}, "infinite"),
    ({"X0": float("-inf")}, "infinite"),
    # Merged, a NaN part makes both parts NaN: (nan+nanj) would read as not real.
    ({"Z0": complex(0, float("nan"))}, "NaN"),
    ({"Z0": float("nan")}, "NaN"),
])
def test_an_operator_with_a_nan_or_infinite_coefficient_is_refused_as_such(terms, what):
    result = (varion.Varion() << core.X(0))(np.zeros(1))
    op = core.PauliOperator(terms)
    with pytest.raises(ValueError) as error:
        result.expval_pauli_operator(op)
    assert str(error.value) == f"expval_pauli_operator: the coefficient of '{next(iter(terms))}' is {what}"


def rotated(turns):
    """e^(2 pi i turns) Z0 as a PauliOperator."""
    return core.PauliOperator({"Z0": np.exp(2j * np.pi * turns)})


@pytest.mark.parametrize("op,reference", [
    (core.PauliOperator({"Z0": 0.5 - 1e-300j}), {"Z0": 0.5}),
    (core.PauliOperator({"Z0": 1, "X0 Y1": 0.5 + 4e-13j}), {"Z0": 1, "X0 Y1": 0.5}),
    # e^(i pi/3) cubed is -1 up to rounding: Z0 Z0 Z0 = Z0 with the coefficient -1 + 1e-16j.
    (rotated(1 / 6) * rotated(1 / 6) * rotated(1 / 6), {"Z0": -1}),
    # (e^(i pi/3))^6 Z0^6 = 1 - 1e-15j: the terms keep -7e-16j and -2e-16j.
    (rotated(1 / 6) * rotated(1 / 6) * rotated(1 / 6) * rotated(1 / 6) * rotated(1 / 6) * rotated(1 / 6)
     * core.PauliOperator({"X0": 0.25, "Z0": 0.75}), {"X0": 0.25, "Z0": 0.75}),
    (core.PauliOperator({"Z0": 0, "X0": 0j}), {"Z0": 0}),
])
def test_imaginary_parts_of_rounding_size_count_as_zero(op, reference):
    # RY(0.7) on qubit 0: <Z0> = cos 0.7, <X0> = sin 0.7, <X0 Y1> = 0.
    v = varion.Varion()
    v.set_Param([1])
    v << (record(G.RY, [0]), [[0]])
    result = v(np.array([[0.7], [2.1]]))
    expected = result.expval_pauli_operator(core.PauliOperator(reference))
    assert result.expval_pauli_operator(op) == pytest.approx(expected, abs=1e-14)
    assert result.expval_pauli_operator(op, [1]) == pytest.approx(expected[1], abs=1e-14)
    ry = [{"Z0": np.cos(t), "X0": np.sin(t)} for t in (0.7, 2.1)]
    assert expected == pytest.approx([sum(c.real * ry[k].get(t, 0.0) for t, c in reference.items())
                                      for k in range(2)], abs=1e-12)


def test_an_operator_is_judged_by_its_merged_terms():
    result = (varion.Varion() << core.X(0))(np.zeros(1))
    # i X0 X1 and -i X1 X0 cancel; (i X0)(-Y0) = Z0; X0 Y0 = i Z0 is refused.
    assert result.expval_pauli_operator(core.PauliOperator({"Z0": 1, "X0 X1": 1j, "X1 X0": -1j})) == [-1.0]
    assert result.expval_pauli_operator(core.PauliOperator({"X0": 1j}) * core.PauliOperator({"Y0": -1})) == [-1.0]
    with pytest.raises(ValueError, match="coefficient of 'Z0' is 1j"):
        result.expval_pauli_operator(core.PauliOperator({"X0": 1}) * core.PauliOperator({"Y0": 1}), [0])


def test_a_failing_evaluation_raises_the_core_error_and_keeps_the_values_before_it(capfd):
    v = varion.Varion()
    v.set_Param([1])
    v << (record(G.RX, [0]), [[0]])
    result = v(np.array([[0.0], [np.pi], [0.5]]))
    good = result.expval_pauli_operator(core.PauliOperator({"Z0": 1}))
    assert good == pytest.approx([1.0, -1.0, np.cos(0.5)])
    # X on qubit 0 controlled by qubit 0: every circuit of this batch fails.
    failing = (v << core.QGate(G.X, [0], [0]))(np.zeros((4, 1)))
    capfd.readouterr()
    with pytest.raises(RuntimeError, match=r"^Repeated qubit positions found\.$"):
        failing.expval_hamiltonian(core.Hamiltonian({"Z0": 1}))
    lines = capfd.readouterr().err.splitlines()
    assert lines and set(lines) == {"QuantumState 37 process_gate Repeated qubit positions found."}
    assert [failing.expval_at([k]) for k in range(4)] == [0.0] * 4
    assert result.expval_at([1]) == good[1]


def test_at_returns_a_copy_in_kelvara_core_type():
    result = (varion.Varion() << core.X(0))(np.zeros(2))
    circuit = result.at([1])
    assert type(circuit) is core.QCircuit
    circuit << core.H(1)
    assert gates(result.at([1])) == [("X", [0], [])]


# --- docstrings and signatures -----------------------------------------------

SHORT_DOCS = {
    (varion.Varion, "__init__"):
        "An empty variational circuit: no gates, a parameter array without dimensions, the layer "
        "mechanism off.",
    (varion.Varion, "display_ansatz"):
        "Prints the gates of the template, with each parameter's fixed value or its position and label, "
        "on the process's standard output (directly, not through sys.stdout).",
    (varion.Varion, "get_Param_dims"):
        "The dimension sizes of the parameter array, a list of ints; empty until set_Param.",
    (varion.Varion, "enable_layer"):
        "Turns the layer mechanism on: the parameter array given to a call gains a layer dimension just "
        "before the dimensions set with set_Param, and each generated circuit repeats the template once "
        "per layer, each layer with its own values.",
    (varion.Varion, "disable_layer"):
        "Turns the layer mechanism off, as it is at first: each generated circuit holds the template once.",
    (varion.VarionResult, "__init__"):
        "An empty result without circuits; a call of a Varion returns the results that hold circuits.",
    (varion.VarionResult, "expval_at"):
        "The value that the last batch call of expval_hamiltonian or expval_pauli_operator (the form "
        "without idx_s) stored for the circuit at idxs, a list of ints as for at. Make such a batch call "
        "first: before it, and outside the batch, IndexError.",
}
SET_PARAM_DOCS = [
    "Sets the dimension sizes of the parameter array to dim_size_s, a list of ints, and names dimension i "
    "dim_label_s[i], a list of strings.",
    "Sets the dimension sizes of the parameter array to dim_size_s, a list of ints; the dimension labels "
    "stay as they were.",
]


@pytest.mark.parametrize("owner,name", SHORT_DOCS)
def test_short_docstrings_follow_the_signature_whole(owner, name):
    doc = getattr(owner, name).__doc__
    signature, _, text = doc.partition("\n")
    assert signature.startswith(name + "(self: kelvara.varion.")
    assert text == "\n" + SHORT_DOCS[(owner, name)] + "\n"


def test_overloads_show_each_signature_and_docstring_in_registration_order():
    doc = varion.Varion.set_Param.__doc__
    assert doc == (
        "set_Param(*args, **kwargs)\nOverloaded function.\n\n"
        "1. set_Param(self: kelvara.varion.Varion, dim_size_s: list[int], dim_label_s: list[str]) "
        "-> None\n\n" + SET_PARAM_DOCS[0] + "\n\n"
        "2. set_Param(self: kelvara.varion.Varion, dim_size_s: list[int]) -> None\n\n"
        + SET_PARAM_DOCS[1] + "\n")
    signatures = re.findall(r"^\d\. (.*)$", varion.Varion.__lshift__.__doc__, re.M)
    assert signatures == [
        "__lshift__(self: kelvara.varion.Varion, qgate: kelvara.core.QGate) -> kelvara.varion.Varion",
        "__lshift__(self: kelvara.varion.Varion, qcircuit: kelvara.core.QCircuit) -> "
        "kelvara.varion.Varion",
        "__lshift__(self: kelvara.varion.Varion, vqgate: tuple[kelvara.core.VariationalQuantumGate, "
        "list[Union[float, list[int]]]]) -> kelvara.varion.Varion"]
    assert varion.Varion.__call__.__doc__.startswith(
        "__call__(self: kelvara.varion.Varion, params: numpy.ndarray[numpy.float64]) -> "
        "kelvara.varion.VarionResult\n")
    signatures = re.findall(r"^\d\. (.*)$", varion.VarionResult.expval_hamiltonian.__doc__, re.M)
    default = "exp_type: kelvara.varion.ExpectationType = <ExpectationType.THEORETICAL: 0>"
    assert signatures == [
        f"expval_hamiltonian(self: kelvara.varion.VarionResult, hamiltonian: "
        f"kelvara.core.Hamiltonian, {default}) -> list[float]",
        f"expval_hamiltonian(self: kelvara.varion.VarionResult, hamiltonian: "
        f"kelvara.core.Hamiltonian, idx_s: list[int], {default}) -> float"]
    for doc, count in [(varion.Varion.__lshift__.__doc__, 3), (varion.Varion.Param.__doc__, 3),
                       (varion.VarionResult.expval_pauli_operator.__doc__, 2)]:
        texts = [t.strip() for t in re.split(r"(?m)^\d\. .*$", doc)[1:]]
        assert len(texts) == count and all(texts) and len(set(texts)) == count
