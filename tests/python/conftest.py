"""Puts the built package on sys.path and gives the tests a seeded rng.

CTest passes the folders in KELVARA_PYTHON_PATH (os.pathsep-separated): the
package folder <build>/python and the folder of the test-only probe module.
Run by hand, the tests look in the default build tree <repo>/build.
"""
import os
import sys

import numpy as np
import pytest

_repo = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
_default = os.pathsep.join(
    [os.path.join(_repo, "build", "python"), os.path.join(_repo, "build", "tests", "python")]
)
for _folder in reversed(os.environ.get("KELVARA_PYTHON_PATH", _default).split(os.pathsep)):
    if _folder and _folder not in sys.path:
        sys.path.insert(0, _folder)


@pytest.fixture
def rng():
    return np.random.default_rng(20260613)
