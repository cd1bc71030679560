"""The shared numpy conversions (bindings/common/NumpyConversions.h), run through
the probe module: any real or complex dtype in any memory order is read in
logical order; results are new C-ordered complex128 arrays."""
import numpy as np
import pytest
from numpy.testing import assert_array_equal

import kelvara_probe as probe

MATRIX_INPUTS = {
    "c-ordered complex128": lambda m: m,
    "fortran-ordered": np.asfortranarray,
    "transposed view": lambda m: m.T.copy().T,
    "strided view": lambda m: np.repeat(np.repeat(m, 2, 0), 3, 1)[::2, ::3],
    "negative strides": lambda m: m[::-1, ::-1].copy()[::-1, ::-1],
    "complex64": lambda m: m.astype(np.complex64),
    "nested list": lambda m: m.tolist(),
}


def check_result(result, expected):
    assert result.dtype == np.complex128 and result.flags.c_contiguous
    assert result.flags.writeable and result.shape == expected.shape
    assert_array_equal(result, expected)


@pytest.mark.parametrize("layout", MATRIX_INPUTS)
@pytest.mark.parametrize("convert", [probe.matrix_copy, probe.matrix_moved])
def test_matrices_are_read_in_logical_order(rng, layout, convert):
    m = (rng.normal(size=(3, 5)) + 1j * rng.normal(size=(3, 5))).astype(np.complex64)
    m = m.astype(np.complex128)  # exactly representable in complex64 too
    check_result(convert(MATRIX_INPUTS[layout](m)), m)


@pytest.mark.parametrize("dtype", [np.float64, np.float32, np.int64, np.int8, np.bool_])
def test_real_dtypes_become_complex(dtype):
    m = np.array([[1, 0, 1], [0, 1, 1]], dtype=dtype)
    check_result(probe.matrix_copy(m.T), m.T.astype(np.complex128))


@pytest.mark.parametrize("convert", [probe.vector_copy, probe.vector_moved])
def test_vectors_are_read_in_logical_order(rng, convert):
    v = rng.normal(size=8) + 1j * rng.normal(size=8)
    for given in [v, v[::-1].copy()[::-1], np.repeat(v, 2)[::2], v.real, list(v)]:
        check_result(convert(given), np.asarray(given, dtype=np.complex128))


def test_results_own_their_data():
    source = np.eye(2, dtype=complex)
    for result in [probe.matrix_copy(source), probe.matrix_moved(source)]:
        result[0, 0] = 5
        assert source[0, 0] == 1
    moved = probe.matrix_moved(np.eye(3))
    del moved  # the buffer goes with the array


def test_empty_arrays_keep_their_shape():
    check_result(probe.matrix_copy(np.zeros((0, 3))), np.zeros((0, 3), dtype=complex))
    check_result(probe.matrix_moved(np.zeros((2, 0))), np.zeros((2, 0), dtype=complex))
    check_result(probe.vector_moved(np.zeros(0)), np.zeros(0, dtype=complex))


@pytest.mark.parametrize("call,text", [
    (lambda: probe.matrix_copy(np.ones(3)), "a must be a 2-D array, got a 1-D array"),
    (lambda: probe.matrix_moved(np.ones((1, 1, 1))), "a must be a 2-D array, got a 3-D array"),
    (lambda: probe.matrix_copy(np.complex128(1)), "a must be a 2-D array, got a 0-D array"),
    (lambda: probe.matrix_copy(None), "a must be a 2-D array, got a 0-D array"),  # numpy: nan
    (lambda: probe.vector_copy(np.ones((2, 2))), "a must be a 1-D array, got a 2-D array"),
])
def test_wrong_dimension_counts_raise_value_error(call, text):
    with pytest.raises(ValueError) as error:
        call()
    assert str(error.value) == text


@pytest.mark.parametrize("bad", ["ab", {"x": 1}, object()])
def test_what_numpy_cannot_read_as_complex_raises_type_error(bad):
    with pytest.raises(TypeError):
        probe.matrix_copy(bad)


@pytest.mark.parametrize("bad,error,text", [
    ([[1, 2], [3]], ValueError, "ragged input: the nested lists have different lengths"),
    (np.array([["1", "0"]]), TypeError, "expected an array of numbers, got an array of dtype <U1"),
    (np.array([[1, None]], dtype=object), TypeError,
     "expected an array of numbers, got an array of dtype object"),
    ([[1, None]], TypeError, "expected numbers, but numpy reads this argument as an array of dtype object"),
])
def test_what_is_not_numbers_is_refused_before_numpy_casts_it(bad, error, text):
    # numpy itself would cast None to nan and parse "1" as 1.
    for convert in [probe.matrix_copy, probe.vector_copy]:
        with pytest.raises(error) as raised:
            convert(bad)
        assert str(raised.value).startswith(text)
