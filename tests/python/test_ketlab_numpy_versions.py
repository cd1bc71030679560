"""Arrays of numpy 1.x and 2.x reach the core alike. The inputs below ended the
interpreter under numpy 2 when the modules were built with an older pybind11,
so each case runs in a child interpreter: a crash fails that case and names
it, instead of ending the run. Results are compared with numpy's own values."""
import os
import subprocess
import sys

import numpy as np
import pytest

PRELUDE = """
import numpy as np
from numpy.testing import assert_allclose
from kelvara import ketlab

def operators(ms):
    return [m.ndarray() for m in ms]

x = np.array([[0, 1], [1, 0]])
ops = [np.sqrt(0.7) * np.eye(2), np.sqrt(0.3) * x]
rho = np.array([[0.75, 0.25 - 0.25j], [0.25 + 0.25j, 0.25]])
def channel(ks, rights=None):
    rights = ks if rights is None else rights
    return sum(k @ rho @ r.conj().T for k, r in zip(ks, rights))
"""

CASES = {
    "Matrix(np.eye(2))": "assert_allclose(ketlab.Matrix(np.eye(2)).ndarray(), np.eye(2))",
    "Matrix of a Fortran-ordered complex array": """
a = np.asfortranarray((np.arange(6) - 2j * np.arange(6)[::-1]).reshape(2, 3))
assert_allclose(ketlab.Matrix(a).ndarray(), a)""",
    "Matrix of an int32 array": """
assert_allclose(ketlab.Matrix(np.arange(6, dtype=np.int32).reshape(3, 2)).ndarray(),
                np.arange(6).reshape(3, 2))""",
    "Kraus from a list of arrays": """
k = ketlab.Kraus(ops)
assert_allclose(operators(k.left()), ops)
assert_allclose(k.evolve(ketlab.DensityMatrix(rho)).ndarray(), channel(ops))""",
    "Kraus from a 3-D array": """
assert_allclose(operators(ketlab.Kraus(np.stack(ops)).left()), ops)""",
    "Kraus from one 2-D array": """
assert_allclose(operators(ketlab.Kraus(np.asfortranarray(ops[1])).left()), [ops[1]])""",
    "Kraus from nested lists": """
k = ketlab.Kraus([[[0, 1], [1, 0]], [[1, 0], [0, -1]]])
assert_allclose(operators(k.left()), [x, np.diag([1, -1])])""",
    "Kraus from left and right lists of arrays": """
rights = [np.eye(2), x]
k = ketlab.Kraus(ops, rights)
assert_allclose(operators(k.left()), ops)
assert_allclose(operators(k.right()), rights)
assert_allclose(k.evolve(ketlab.DensityMatrix(rho)).ndarray(), channel(ops, rights))""",
    "StateVector from a column": """
v = np.array([[1], [1j], [0], [-1]]) / np.sqrt(3)
assert_allclose(ketlab.StateVector(v).ndarray(), v[:, 0])""",
    "DensityMatrix from a complex array": "assert_allclose(ketlab.DensityMatrix(rho).ndarray(), rho)",
    "DensityMatrix from a real array": """
assert_allclose(ketlab.DensityMatrix(np.diag([0.25, 0.75])).ndarray(), np.diag([0.25, 0.75]))""",
}


@pytest.mark.parametrize("name", sorted(CASES))
def test_arrays_reach_the_core_with_their_values(name):
    env = dict(os.environ, PYTHONPATH=os.pathsep.join(sys.path))
    result = subprocess.run([sys.executable, "-c", PRELUDE + CASES[name]], env=env,
                            capture_output=True, text=True, timeout=120)
    assert result.returncode == 0, f"numpy {np.__version__}: {result.stderr}"
