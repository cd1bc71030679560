"""The texts a user reads through help(): across kelvara.core, kelvara.ketlab and
kelvara.varion no docstring or signature names a C++ type, every public class
says what it is, the examples in the class docstrings run as written, and each
named gate function of kelvara.core says what its gate is."""
import doctest

import numpy as np
import pytest

from kelvara import core, ketlab, varion

MODULES = [core, ketlab, varion]


def public_classes(module):
    return [value for name, value in vars(module).items()
            if isinstance(value, type) and not name.startswith("_")]


def docstrings(module):
    """(where, text) for the module, its functions, its classes and every member
    of them: methods (with every overload's signature), properties and their
    accessors, static methods and enumeration members."""
    yield module.__name__, module.__doc__
    for name, value in vars(module).items():
        where = f"{module.__name__}.{name}"
        if isinstance(value, type):
            yield where, value.__doc__
            for member, attr in vars(value).items():
                if isinstance(attr, property):
                    yield f"{where}.{member}", attr.__doc__
                    for accessor in (attr.fget, attr.fset, attr.fdel):
                        if accessor is not None:
                            yield f"{where}.{member}", accessor.__doc__
                elif isinstance(attr, (staticmethod, classmethod)):
                    yield f"{where}.{member}", attr.__func__.__doc__
                elif callable(attr) or isinstance(attr, value):
                    yield f"{where}.{member}", getattr(attr, "__doc__", None)
        elif callable(value):
            yield where, value.__doc__


def test_no_docstring_or_signature_names_a_cpp_type():
    texts = [(where, text) for module in MODULES for where, text in docstrings(module)]
    assert len(texts) > 300
    leaks = [where for where, text in texts if text and "Kelvara3::" in text]
    assert leaks == []


@pytest.mark.parametrize("module", [ketlab, varion, core], ids=lambda m: m.__name__)
def test_every_public_class_says_what_it_is(module):
    for cls in public_classes(module):
        assert cls.__doc__ and len(cls.__doc__.split()) >= 8, cls.__name__


CLASSES_WITH_EXAMPLES = [cls for module in (ketlab, varion) for cls in public_classes(module)
                         if ">>> " in (cls.__doc__ or "")]


@pytest.mark.parametrize("cls", CLASSES_WITH_EXAMPLES, ids=lambda c: c.__name__)
def test_class_docstring_examples_run_as_written(cls):
    parser = doctest.DocTestParser()
    test = parser.get_doctest(cls.__doc__, {"np": np, "core": core, "ketlab": ketlab,
                                            "varion": varion}, cls.__name__, None, 0)
    runner = doctest.DocTestRunner(optionflags=doctest.ELLIPSIS)
    failures = []
    runner.run(test, out=failures.append)
    assert runner.failures == 0, "".join(failures)


def test_the_examples_cover_every_class_that_can_be_built():
    buildable = {c.__name__ for m in (ketlab, varion) for c in public_classes(m)}
    without = {"QuantumChannel", "Parameter", "StateSystemType", "ExpectationType"}
    assert {c.__name__ for c in CLASSES_WITH_EXAMPLES} == buildable - without


NAMED_GATES = ["H", "T", "S", "X", "Y", "Z", "I", "X1", "Y1", "Z1", "P", "RX", "RY", "RZ", "U1",
               "U2", "RPHI", "U3", "U4", "CZ", "CNOT", "SWAP", "ISWAP", "CP", "CU", "RXX", "RYY",
               "RZZ", "RZX", "TOFFOLI"]


@pytest.mark.parametrize("name", NAMED_GATES)
def test_named_gate_functions_say_what_their_gate_is_in_one_line(name):
    signature, blank, text, *rest = getattr(core, name).__doc__.split("\n")
    assert signature.startswith(name + "(") and blank == "" and rest in ([], [""])
    assert text.startswith(f'The gate "{name}" of create_gate: ') and text.endswith(".")


def test_power_keeps_what_its_docstring_says_it_keeps():
    assert "keeps the controls and the dagger flag" in core.QGate.power.__doc__
    powered = core.QGate(core.GateType.T, [0], [2]).dagger().power(0.5)
    assert powered.name() == "U4" and powered.target_qubits() == [0]
    assert powered.control_qubits() == [2] and powered.is_dagger()
    assert core.CNOT(0, 1).power(0.5).name() == "CNOT"
