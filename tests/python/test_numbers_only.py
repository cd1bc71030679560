"""Every argument that carries numbers (matrices, amplitudes, operators, oracle
matrices, parameter arrays) refuses what numpy would turn into numbers only by
guessing: rows of different lengths (ValueError), and arrays of dtype object or
text and lists holding other objects (TypeError), where numpy would cast None
to nan and parse "1" as 1. Well-formed input of every form still passes."""
import numpy as np
import pytest
from numpy.testing import assert_array_equal

from kelvara import core, ketlab, varion

RAGGED = "ragged input: the nested lists have different lengths"
OBJECT_ARRAY = "expected an array of numbers, got an array of dtype object"
TEXT_ARRAY = "expected an array of numbers, got an array of dtype <U1"
NOT_NUMBERS = "expected numbers, but numpy reads this argument as an array of dtype object"


def ragged_object_array():
    a = np.empty(2, dtype=object)
    a[0], a[1] = [1, 0], [0]
    return a


# Each entry takes one argument of numbers.
ENTRIES = {
    "Matrix": ketlab.Matrix,
    "DensityMatrix": ketlab.DensityMatrix,
    "StateVector": ketlab.StateVector,
    "Kraus(matrix)": ketlab.Kraus,
    "Kraus([operator])": lambda x: ketlab.Kraus([x]),
    "Kraus(left, right)": lambda x: ketlab.Kraus([np.eye(2)], [x]),
    "Kraus.left_push_back": lambda x: ketlab.Kraus().left_push_back(x),
    "Kraus.right_push_back": lambda x: ketlab.Kraus().right_push_back(x),
    "QOracle": lambda x: core.QOracle([0], x),
    "Varion()": lambda x: varion.Varion()(x),
}

INPUTS = [
    ("ragged rows", [[1, 0], [0]], ValueError, RAGGED),
    ("ragged rows of complex", [[1j, 0j], [0j]], ValueError, RAGGED),
    ("a number beside a row", [1, [0, 1]], ValueError, RAGGED),
    ("numeric object array", np.array([[1, 0], [0, 1]], dtype=object), TypeError, OBJECT_ARRAY),
    ("object array holding None", np.array([[1, None], [0, 1]], dtype=object), TypeError,
     OBJECT_ARRAY),
    ("ragged object array", ragged_object_array(), TypeError, OBJECT_ARRAY),
    ("text array", np.array([["1", "0"], ["0", "1"]]), TypeError, TEXT_ARRAY),
    ("list holding None", [[1, None], [0, 1]], TypeError, NOT_NUMBERS),
]


@pytest.mark.parametrize("entry", ENTRIES)
@pytest.mark.parametrize("name,given,error,text", INPUTS, ids=[i[0] for i in INPUTS])
def test_what_is_not_numbers_is_refused_with_a_clear_text(entry, name, given, error, text):
    if entry == "Kraus(matrix)" and name.startswith("ragged rows"):
        # Nested lists given to Kraus are a list of operators, one per row:
        # operators of different shapes (below).
        error, text = RuntimeError, "\nError: \t<Code Pos> Kraus Kraus::push_back"
    with pytest.raises(error) as raised:
        ENTRIES[entry](given)
    assert str(raised.value).startswith(text), str(raised.value)


def test_a_ragged_density_matrix_is_no_longer_read_as_short_rows():
    with pytest.raises(ValueError, match=RAGGED):
        ketlab.DensityMatrix([[1, 0], [0]])
    # Equal rows are read as before, padded to the next power of two.
    rho = ketlab.DensityMatrix([[1, 0, 0]])
    assert_array_equal(rho.ndarray(), np.diag([1, 0, 0, 0]))


def test_a_three_dimensional_object_array_of_operators_is_refused():
    with pytest.raises(TypeError, match=OBJECT_ARRAY):
        ketlab.Kraus(np.array([np.eye(2), np.eye(2)], dtype=object))


def test_operators_of_different_shapes_are_no_ragged_matrix():
    # A list of operators is checked operator by operator; that their shapes
    # differ is the core's to judge.
    with pytest.raises(RuntimeError):
        ketlab.Kraus([[[1, 0], [0, 1]], [[1, 0]]])


def test_well_formed_numbers_of_every_form_still_pass():
    eye = np.eye(2)
    for given in [eye, eye.tolist(), eye.astype(np.int8), eye.astype(bool), eye.astype(np.complex64),
                  [tuple(row) for row in eye]]:
        assert_array_equal(ketlab.Matrix(given).ndarray(), eye)
        assert_array_equal(ketlab.DensityMatrix(np.asarray(given) / 2).ndarray(), eye / 2)
        assert_array_equal(ketlab.Kraus([given]).left()[0].ndarray(), eye)
        assert core.QOracle([0], given).matrix().shape == (2, 2)
    for given in [[1, 0], np.array([1, 0]), np.array([[1], [0]]), [True, False]]:
        assert_array_equal(ketlab.StateVector(given).ndarray(), [1, 0])
