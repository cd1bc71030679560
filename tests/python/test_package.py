"""The package kelvara and the module entry of kelvara.core: what an import
loads, the registered names, the shared type registry and the version check."""
import os
import subprocess
import sys

import pytest

import kelvara
import kelvara.ketlab
import kelvara_probe
from kelvara import core
from module_entry import check_refusals_from_other_interpreters

CLASSES = ["GateType", "QGate", "QCircuit", "VariationalQuantumGate", "PauliOperator",
           "Hamiltonian"]
FUNCTIONS = ["create_gate", "QOracle", "BARRIER", "H", "T", "S", "X", "Y", "Z", "I", "X1", "Y1",
             "Z1", "P", "RX", "RY", "RZ", "U1", "U2", "RPHI", "U3", "U4", "CZ", "CNOT", "SWAP",
             "ISWAP", "CP", "CU", "RXX", "RYY", "RZZ", "RZX", "TOFFOLI"]


def run_python(code):
    """Runs code in a fresh interpreter like this one, with the same sys.path."""
    env = dict(os.environ, PYTHONPATH=os.pathsep.join(sys.path))
    return subprocess.run([sys.executable, "-c", code], env=env, capture_output=True, text=True,
                          timeout=120)


def test_importing_the_package_loads_core_and_nothing_else():
    result = run_python(
        "import sys, kelvara\n"
        "print(sorted(m for m in sys.modules if m.split('.')[0] == 'kelvara'))")
    assert result.returncode == 0, result.stderr
    assert result.stdout.strip() == "['kelvara', 'kelvara.core']"
    assert kelvara.core is core


def test_core_registers_its_classes_and_functions():
    for name in CLASSES:
        assert isinstance(getattr(core, name), type) and getattr(core, name).__module__ == "kelvara.core"
    for name in FUNCTIONS:
        assert callable(getattr(core, name)), name
    # The enumeration's members stay inside it: the module's H is the gate function.
    assert core.H(0).name() == "H"


def test_types_are_in_the_shared_registry_not_module_local():
    for name in CLASSES:
        markers = [a for a in dir(getattr(core, name)) if a.startswith("__pybind11_module_local")]
        assert markers == [], name


def test_another_module_takes_and_returns_core_objects():
    inner = core.QCircuit() << core.X(2)
    circuit = core.QCircuit() << core.H(0) << inner << core.CNOT(0, 1)
    assert kelvara_probe.gate_names(circuit) == ["H", "X", "CNOT"]
    assert kelvara_probe.gate_qubits(core.TOFFOLI(0, 1, 2)) == [0, 1, 2]
    op = core.PauliOperator({"X0": 1, "Z1": 0.5})
    assert kelvara_probe.pauli_text(op) == str(op)
    assert kelvara_probe.hamiltonian_text(core.Hamiltonian(op)) == str(op)

    bell = kelvara_probe.bell_circuit()
    assert type(bell) is core.QCircuit
    assert [g.name() for g in bell.gate_operations()] == ["H", "CNOT"]

    class Tagged(core.QCircuit):
        pass

    assert kelvara_probe.gate_names(Tagged() << core.Y(0)) == ["Y"]
    with pytest.raises(TypeError):
        kelvara_probe.gate_names(core.H(0))


def test_another_module_imported_first_converts_once_core_is_loaded():
    result = run_python(
        "import kelvara_probe\n"
        "try:\n"
        "    kelvara_probe.bell_circuit()\n"
        "except TypeError:\n"
        "    print('unregistered')\n"
        "import kelvara\n"
        "print(type(kelvara_probe.bell_circuit()).__name__)\n")
    assert result.returncode == 0, result.stderr
    assert result.stdout.split() == ["unregistered", "QCircuit"]


@pytest.mark.parametrize("make", [
    lambda: core.H(0), lambda: core.QCircuit(), lambda: core.PauliOperator({"X0": 1}),
    lambda: core.Hamiltonian({"X0": 1}), lambda: core.VariationalQuantumGate([0], core.GateType.H),
])
def test_objects_take_no_new_attributes(make):
    with pytest.raises(AttributeError):
        make().extra = 1


@pytest.mark.parametrize("module", ["core", "ketlab"])
def test_module_entry_refuses_another_interpreter_version(module):
    check_refusals_from_other_interpreters(f"kelvara.{module}", getattr(kelvara, module).__file__)


def _runtime_spin(env_overrides):
    """GNU OpenMP's spin count as kelvara's import left it, and the
    environment's after the import, in a fresh interpreter."""
    env = {k: v for k, v in os.environ.items() if k not in ("OMP_WAIT_POLICY", "GOMP_SPINCOUNT")}
    env.update(env_overrides, PYTHONPATH=os.pathsep.join(sys.path), OMP_DISPLAY_ENV="verbose")
    result = subprocess.run(
        [sys.executable, "-c", "import os, kelvara\n"
         "print(os.environ.get('OMP_WAIT_POLICY'), os.environ.get('GOMP_SPINCOUNT'))"],
        env=env, capture_output=True, text=True, timeout=120)
    assert result.returncode == 0, result.stderr
    spin = [line.split("=")[1].strip().strip("'") for line in result.stderr.splitlines()
            if line.strip().startswith("GOMP_SPINCOUNT =")]
    return spin, result.stdout.split()


@pytest.mark.parametrize("overrides, spin, after", [
    ({}, "300000", ["None", "None"]),
    ({"OMP_WAIT_POLICY": "active"}, "30000000000", ["active", "None"]),
    ({"OMP_WAIT_POLICY": "passive"}, "0", ["passive", "None"]),
    ({"GOMP_SPINCOUNT": "77"}, "77", ["None", "77"]),
])
def test_the_openmp_runtime_waits_as_the_user_said(overrides, spin, after):
    # The user's setting stands; without one the runtime keeps its own spin
    # (a short one made calls after a pause four times slower), and the
    # environment that child processes inherit is the user's.
    got_spin, got_after = _runtime_spin(overrides)
    assert got_spin == [spin]
    assert got_after == after
