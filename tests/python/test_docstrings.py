"""The texts a user reads through help(): across kelvara.core, kelvara.ketlab and
kelvara.varion every docstring and signature reads as Python (no C++ type,
scope or Doxygen markup), every module and public class says what it is, every
public class shows an example that runs as written under doctest's default
comparison, and each named gate function of kelvara.core says what its gate is."""
import doctest
import re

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


ALL_TEXTS = [(where, text) for module in MODULES for where, text in docstrings(module) if text]

# C++ that a Python reader should not meet: scoped names (Kelvara3::..., SystemType::Q2Q1Q0),
# C++ types and words, Doxygen tags and TeX formula fences.
CPP = re.compile(r"::|\bsize_t\b|\blong long\b|\bpointers?\b|unordered map|\bstd\b|"
                 r"@(brief|details?|param|return|note)\b|\\f\[|\\mathrm")


def test_docstrings_and_signatures_read_as_python():
    assert len(ALL_TEXTS) > 250
    leaks = {where: CPP.findall(text) for where, text in ALL_TEXTS if CPP.search(text)}
    assert leaks == {}


@pytest.mark.parametrize("text", ["Kelvara3::QuantumInformation::PTM", "SystemType::Q2Q1Q0",
                                  "@brief Makes", "@param x", "@return the", "a size_t", "keys of type long long",
                                  "A pointer to a function", "@details more", "an unordered map"])
def test_the_cpp_pattern_catches_what_it_is_for(text):
    assert CPP.search(text)


@pytest.mark.parametrize("module", MODULES, ids=lambda m: m.__name__)
def test_every_module_and_public_class_says_what_it_is(module):
    assert module.__doc__ and len(module.__doc__.split()) >= 20
    for cls in public_classes(module):
        assert cls.__doc__ and len(cls.__doc__.split()) >= 8, cls.__name__


PUBLIC_CLASSES = [cls for module in MODULES for cls in public_classes(module)]


def run_examples(text, name):
    """doctest's default comparison, no option flags: the output must match exactly."""
    parser = doctest.DocTestParser()
    test = parser.get_doctest(text, {"np": np, "core": core, "ketlab": ketlab, "varion": varion},
                              name, None, 0)
    runner = doctest.DocTestRunner(optionflags=0)
    failures = []
    runner.run(test, out=failures.append)
    return test, runner, "".join(failures)


@pytest.mark.parametrize("cls", PUBLIC_CLASSES, ids=lambda c: f"{c.__module__}.{c.__name__}")
def test_every_public_class_shows_an_example_that_runs_as_written(cls):
    test, runner, failures = run_examples(cls.__doc__, cls.__name__)
    assert len(test.examples) >= 2, f"{cls.__name__} has no example"
    assert runner.failures == 0, failures


def test_every_example_anywhere_runs_as_written():
    texts = [(where, text) for where, text in ALL_TEXTS if ">>> " in text]
    assert len(texts) >= len(PUBLIC_CLASSES)
    for where, text in texts:
        _, runner, failures = run_examples(text, where)
        assert runner.failures == 0, failures


def test_the_example_runner_compares_without_ellipsis():
    # What the old VarionResult example relied on must now fail.
    _, runner, _ = run_examples(">>> print('<QCircuit QCircuit_7, 1 gate>')\n<QCircuit ..., 1 gate>\n", "x")
    assert runner.failures == 1


def member_texts(function):
    """The text after each signature line of a pybind11 function, one per overload."""
    name = function.__name__
    lines = function.__doc__.split("\n")
    texts, current = [], None
    for line in lines:
        if re.match(rf"^(\d+\. )?{re.escape(name)}\(.*\)( -> .*)?$", line):
            if current is not None:
                texts.append("\n".join(current).strip())
            current = []
        elif current is not None:
            current.append(line)
    texts.append("\n".join(current or []).strip())
    return texts


def methods(module):
    for cls in public_classes(module):
        for name, attr in vars(cls).items():
            if callable(attr) and hasattr(attr, "__doc__") and (attr.__doc__ or "").startswith(name + "("):
                yield f"{module.__name__}.{cls.__name__}.{name}", attr
    for name, value in vars(module).items():
        if callable(value) and not isinstance(value, type):
            yield f"{module.__name__}.{name}", value


def test_method_docstrings_end_as_sentences_without_trailing_blanks():
    # A docstring that stops mid-sentence, or keeps a layout of trailing
    # blanks after its lines, shows here.
    unfinished = []
    for where, function in (m for module in MODULES for m in methods(module)):
        for text in member_texts(function):
            if text and not text.endswith((".", ")", "]")):
                unfinished.append((where, text[-40:]))
    assert unfinished == []
    assert [where for where, text in ALL_TEXTS if re.search(r"[ \t]+(\n|$)", text)] == []


@pytest.mark.parametrize("where,says", [
    (ketlab.StateVector.dim, "The dimension of the state space"),
    (ketlab.DensityMatrix.dim, "The dimension of the state space"),
    (varion.VarionResult.expval_at, "Make such a batch call first"),
    (varion.Varion.__lshift__, "returns this same Varion"),
    (varion.VarionResult.expval_pauli_operator, "1e-12 times the largest coefficient magnitude"),
    (core.Hamiltonian, "1e-12 times the largest coefficient magnitude"),
    (varion.Varion.Param, "ValueError naming the label"),
])
def test_docstrings_say_what_users_need(where, says):
    assert says in where.__doc__
    assert "ground states" not in where.__doc__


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
