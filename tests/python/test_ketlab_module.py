"""The module kelvara.ketlab itself: what it registers and in which order, how
its classes and its enumeration behave as Python objects, the docstrings after
each generated signature line, and circuit arguments whatever is imported
first."""
import os
import re
import subprocess
import sys

import numpy as np
import pytest

from kelvara import core, ketlab
from module_entry import load_by_file

NAMES_IN_ORDER = ["hellinger_distance", "hellinger_fidelity", "KL_divergence", "Matrix",
                  "QuantumChannel", "Chi", "Choi", "SuperOp", "PTM", "Kraus", "StateSystemType",
                  "Unitary", "DensityMatrix", "StateVector"]
CHANNELS = ["Chi", "Choi", "SuperOp", "PTM", "Kraus"]
CLASSES = ["Matrix"] + CHANNELS + ["Unitary", "DensityMatrix", "StateVector"]


def sample(name):
    if name == "Unitary":
        return ketlab.Unitary(core.QCircuit() << core.H(0))
    if name in CHANNELS:
        return getattr(ketlab, name)(ketlab.Kraus(np.eye(2)))
    return getattr(ketlab, name)()


def run_python(code):
    """Runs code in a fresh interpreter like this one, with the same sys.path."""
    env = dict(os.environ, PYTHONPATH=os.pathsep.join(sys.path))
    return subprocess.run([sys.executable, "-c", code], env=env, capture_output=True, text=True,
                          timeout=300)


def test_module_registers_its_names_in_order_and_nothing_else():
    assert [n for n in vars(ketlab) if not n.startswith("__")] == NAMES_IN_ORDER
    assert ketlab.__doc__.startswith("Quantum information on Kelvara circuits")
    assert not hasattr(ketlab, "Q2Q1Q0")


@pytest.mark.parametrize("name", CLASSES)
def test_classes_are_plain_shared_unhashable_and_closed(name):
    cls = getattr(ketlab, name)
    assert cls.__module__ == "kelvara.ketlab" and cls.__doc__
    assert cls.__mro__[1:] == ketlab.StateSystemType.__mro__[1:]  # only pybind11's object base
    assert not any(a.startswith("__pybind11_module_local") for a in dir(cls))
    assert cls.__hash__ is None
    instance = sample(name)
    with pytest.raises(TypeError, match="unhashable"):
        hash(instance)
    with pytest.raises(AttributeError):
        instance.extra = 1
    for other in CLASSES + ["QuantumChannel"]:
        assert isinstance(instance, getattr(ketlab, other)) == (other == name)

    class Derived(cls):
        pass

    assert issubclass(Derived, cls)


def test_state_system_type_has_one_member_that_compares_as_its_integer():
    kind = ketlab.StateSystemType
    member = kind.Q2Q1Q0
    assert kind.__members__ == {"Q2Q1Q0": member}
    assert member == 1 and 1 == member and member != 2 and member != None  # noqa: E711
    assert int(member) == 1 and member.value == 1 and [0, 1][member] == 1
    assert kind(1) == member and hash(member) == 1
    assert member.name == "Q2Q1Q0" and kind(7).name == "???" and kind(2**32 - 1).value == 2**32 - 1
    assert repr(member) == "<StateSystemType.Q2Q1Q0: 1>" and str(member) == "StateSystemType.Q2Q1Q0"
    assert member.__getstate__() == 1
    assert kind.__doc__.endswith("\n\nMembers:\n\n  Q2Q1Q0 : if '10' is a quantum state,the qubit 1 "
                                 "will be '1', and the qubit 0 will be '0")
    for bad in [-1, 2**32, 1.0, "1", None]:
        with pytest.raises(TypeError):
            kind(bad)
    with pytest.raises(TypeError):
        member < kind(2)  # noqa: B015 (no ordering)


def test_results_returned_by_reference_are_the_object_itself():
    circuit = core.QCircuit() << core.X(0)
    for state in [ketlab.StateVector(1), ketlab.DensityMatrix(1)]:
        assert state.update_by_evolve(circuit) is state
        assert state.evolve(circuit) is not state


# ---- docstrings ------------------------------------------------------------------

def overload_docs(function):
    """The docstring pybind11 shows after each generated signature line, one per
    overload (None where the overload has none), and the signature lines."""
    name = function.__name__
    text = function.__doc__
    if not text.startswith(name + "(*args, **kwargs)\nOverloaded function.\n\n"):
        signature, _, rest = text.partition("\n")
        return [rest[1:-1] if rest else None], [signature]
    body = text.split("\n", 3)[3]
    signatures = re.findall(rf"(?m)^\d+\. {re.escape(name)}\(.*$", body)
    parts = re.split(rf"(?m)^\d+\. {re.escape(name)}\(.*\n", body)
    assert parts[0] == ""
    docs = []
    for k, part in enumerate(parts[1:]):
        last = k == len(parts) - 2
        part = part if last else part[:-1]  # the blank line between overloads
        docs.append(part[1:-1] if part else None)
    return docs, signatures


MEMBERS = [(name, member) for name in CLASSES for member, value in vars(getattr(ketlab, name)).items()
           if callable(value) and (not member.startswith("_") or member in ("__init__", "__eq__"))]


@pytest.mark.parametrize("cls,member", MEMBERS + [(None, n) for n in NAMES_IN_ORDER[:3]])
def test_every_overload_has_a_docstring_of_its_own(cls, member):
    owner = ketlab if cls is None else getattr(ketlab, cls)
    docs, signatures = overload_docs(getattr(owner, member))
    assert len(docs) == len(signatures) and all(docs), signatures


EVOLVE = [("DensityMatrix", "evolve"), ("DensityMatrix", "update_by_evolve"),
          ("StateVector", "evolve"), ("StateVector", "update_by_evolve")]


@pytest.mark.parametrize("cls,member", EVOLVE)
def test_evolution_docstrings_say_which_object_they_change(cls, member):
    (doc,), _ = overload_docs(getattr(getattr(ketlab, cls), member))
    if member == "evolve":
        assert f"as a new {cls}" in doc and "left as it is" in doc
    else:
        assert doc.startswith("Replaces this") and doc.endswith(f"returns this same {cls}.")
        state = getattr(ketlab, cls)(1)
        assert state.update_by_evolve(core.QCircuit() << core.X(0)) is state


def test_signatures_name_every_class_by_its_python_name():
    _, signatures = overload_docs(ketlab.DensityMatrix.__init__)
    assert signatures[1].endswith("other: kelvara.ketlab.DensityMatrix) -> None")
    assert signatures[5].endswith("other: kelvara.ketlab.StateVector) -> None")
    _, (unitary,) = overload_docs(ketlab.Unitary.__init__)
    assert unitary == ("__init__(self: kelvara.ketlab.Unitary, qcircuit: kelvara.core.QCircuit, "
                       "system_type: kelvara.ketlab.StateSystemType = "
                       "<StateSystemType.Q2Q1Q0: 1>) -> None")
    _, (array,) = overload_docs(ketlab.StateVector.ndarray)
    assert array.endswith("-> numpy.ndarray[numpy.complex128]")
    _, signatures = overload_docs(ketlab.StateVector.__init__)
    assert signatures[4].endswith("data: numpy.ndarray[numpy.complex128[m, 1]]) -> None")
    _, signatures = overload_docs(ketlab.Chi.__init__)
    assert signatures[0].endswith("other: kelvara.ketlab.Chi) -> None")
    assert signatures[1].endswith("other: kelvara.ketlab.Choi) -> None")
    _, signatures = overload_docs(ketlab.Kraus.evolve)
    assert signatures[0] == ("1. evolve(self: kelvara.ketlab.Kraus, state: "
                             "kelvara.ketlab.DensityMatrix) -> kelvara.ketlab.DensityMatrix")
    _, signatures = overload_docs(ketlab.Kraus.__init__)
    assert signatures[2].endswith("left: list[numpy.ndarray[numpy.complex128[m, n]]]) -> None")
    assert signatures[5].endswith("matrix: numpy.ndarray[numpy.complex128[m, n]]) -> None")
    assert signatures[6].endswith("matrix: kelvara.ketlab.Matrix) -> None")
    _, signatures = overload_docs(ketlab.KL_divergence)
    assert signatures[1] == ("2. KL_divergence(p_pdf: Callable[[float], float], q_pdf: "
                             "Callable[[float], float], x_start: float, x_end: float, "
                             "dx: float = 0.0001) -> float")


# ---- circuit arguments -------------------------------------------------------------

BELL_FIRST_COLUMN = "assert np.allclose(u[:, 0], [2 ** -0.5, 0, 0, 2 ** -0.5]), u\nprint('ok')\n"


@pytest.mark.parametrize("code", [
    "from kelvara.ketlab import Unitary\nfrom kelvara.core import QCircuit, H, CNOT\n"
    "u = Unitary(QCircuit() << H(0) << CNOT(0, 1)).ndarray()\n",
    "from kelvara.core import QCircuit, H, CNOT\nfrom kelvara.ketlab import Unitary\n"
    "u = Unitary(QCircuit() << H(0) << CNOT(0, 1)).ndarray()\n",
    "import kelvara.ketlab as k\nimport kelvara.core as c\n"
    "u = k.Unitary(c.QCircuit() << c.H(0) << c.CNOT(0, 1)).ndarray()\n",
    # a circuit made by another extension module of the process
    "import kelvara_probe\nfrom kelvara import ketlab\n"
    "u = ketlab.Unitary(kelvara_probe.bell_circuit()).ndarray()\n",
])
def test_circuit_arguments_convert_whatever_is_imported_first(code):
    result = run_python("import numpy as np\n" + code + BELL_FIRST_COLUMN)
    assert result.returncode == 0, result.stderr
    assert result.stdout.split() == ["ok"]


def test_circuit_arguments_need_the_registered_circuit_type():
    # ketlab loaded on its own, outside the package: nothing has registered
    # the circuit type until the package is imported.
    code = (
        "import importlib.machinery, importlib.util\n"
        f"alone = {load_by_file('ketlab', ketlab.__file__)}\n"
        "try:\n"
        "    alone.Unitary(object())\n"
        "except TypeError as error:\n"
        "    print('refused', 'kelvara.core.QCircuit' in str(error))\n"
        "from kelvara import core\n"
        "u = alone.Unitary(core.QCircuit() << core.X(0))\n"
        "print(u.ndarray()[1, 0].real)\n")
    result = run_python(code)
    assert result.returncode == 0, result.stderr
    assert result.stdout.split() == ["refused", "False", "1.0"]


def test_the_python_example_runs_and_its_representations_agree():
    example = os.path.join(os.path.dirname(__file__), "..", "..", "examples", "quantum_information.py")
    result = run_python(open(example).read())
    assert result.returncode == 0, result.stderr
    assert "|+> through each of them (and Kraus again): True" in result.stdout
    fidelity = float(result.stdout.rsplit("Hellinger fidelity:", 1)[1])
    assert 0.7 < fidelity < 0.95
