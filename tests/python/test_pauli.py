"""PauliOperator and Hamiltonian of kelvara.core: construction, algebra checked
against dense matrices, text forms and errors."""
import itertools
import os
import subprocess
import sys

import numpy as np
import pytest

from dense_reference import I2, PX, PY, PZ
from kelvara import core

LETTERS = {"I": I2, "X": PX, "Y": PY, "Z": PZ}
STRINGS = ["".join(s) for s in itertools.product("IXYZ", repeat=2)]  # letter of qubit 0 first


def text(string):
    return " ".join(f"{letter}{q}" for q, letter in enumerate(string) if letter != "I")


def dense(terms):
    """Matrix of {string: coefficient} on two qubits, qubit 0 the low index bit."""
    return sum(c * np.kron(LETTERS[s[1]], LETTERS[s[0]]) for s, c in terms.items())


def decompose(matrix):
    return {s: np.trace(dense({s: 1}).conj().T @ matrix) / 4 for s in STRINGS}


def operator(terms):
    return core.PauliOperator({text(s): complex(c) for s, c in terms.items()})


def random_terms(rng):
    return {s: complex(*rng.normal(size=2)) for s in STRINGS}


def test_algebra_matches_dense_matrices(rng):
    for _ in range(5):
        a, b = random_terms(rng), random_terms(rng)
        left, right = operator(a), operator(b)
        assert left * right == operator(decompose(dense(a) @ dense(b)))
        assert right * left == operator(decompose(dense(b) @ dense(a)))
        assert left + right == operator(decompose(dense(a) + dense(b)))
        assert left - right == operator(decompose(dense(a) - dense(b)))
        assert left * (2 - 1j) == operator({s: c * (2 - 1j) for s, c in a.items()})
        assert 0.5j * left == operator({s: c * 0.5j for s, c in a.items()})
        assert left * 3 == left + left + left
        assert left != right


def test_equal_strings_merge_and_cancelling_terms_vanish():
    assert core.PauliOperator({"X0 Z1": 1, "Z1 X0": 2}) == core.PauliOperator({"X0 Z1": 3})
    square = core.PauliOperator({"X0": 1, "Z0": 1}) * core.PauliOperator({"X0": 1, "Z0": 1})
    assert str(square) == "{ qbit_total = 1, pauli_with_coef_s = { '':2 + 0j, } }"
    assert square == core.PauliOperator({"": 2})


def test_texts_and_coefficients_build_the_same_operator_as_the_dict():
    from_lists = core.PauliOperator(["X0", "Z1"], [1, 0.5])
    assert from_lists == core.PauliOperator({"X0": 1, "Z1": 0.5})
    assert str(from_lists) == (
        "{ qbit_total = 2, pauli_with_coef_s = { 'X0 ':1 + 0j, 'Z1 ':0.5 + 0j, } }")


def test_hamiltonian_from_an_operator_or_a_dict():
    op = core.PauliOperator(["X0", "Z1"], [1, 0.5])
    from_op = core.Hamiltonian(op)
    assert str(from_op) == str(op)
    assert str(core.Hamiltonian({"Y2": 2 + 0j})) == (
        "{ qbit_total = 3, pauli_with_coef_s = { 'Y2 ':2 + 0j, } }")
    with pytest.raises(TypeError):
        core.Hamiltonian(["X0"])


@pytest.mark.parametrize("make,term,coefficient", [
    (lambda: core.Hamiltonian({"X0": 1 + 1j}), "X0", "(1+1j)"),
    (lambda: core.Hamiltonian({"Z0": 1, "Y2": 1e-6j}), "Y2", "1e-06j"),
    (lambda: core.Hamiltonian({"Y2": 1e-300j}), "Y2", "1e-300j"),  # all of the largest coefficient
    (lambda: core.Hamiltonian({"": 2j}), "", "2j"),
    (lambda: core.Hamiltonian(core.PauliOperator({"X0": 1j})), "X0", "1j"),
    # X Y = i Z: a product of Hermitian operators need not be one.
    (lambda: core.Hamiltonian(core.PauliOperator({"X0": 1}) * core.PauliOperator({"Y0": 1})), "Z0", "1j"),
])
def test_a_hamiltonian_refuses_coefficients_that_are_not_real(make, term, coefficient):
    # The simulator reads real parts only: 1 + 1j on X0 would give <+|H|+> = 1.
    with pytest.raises(ValueError) as error:
        make()
    assert str(error.value) == (
        f"Hamiltonian: the coefficient of '{term}' is {coefficient}; a Hamiltonian is Hermitian, "
        "so its coefficients must be real (a PauliOperator keeps complex ones) (an imaginary part up "
        "to 1e-12 times the largest coefficient magnitude counts as zero)")
    assert str(core.PauliOperator({"X0": 1 + 1j})).endswith("'X0 ':1 + 1j, } }")


@pytest.mark.parametrize("terms,term,what", [
    ({"Z0": float("inf")}, "Z0", "infinite"),
    ({"Z0": 1, "X1 Y2": -float("inf")}, "X1 Y2", "infinite"),
    ({"Y0": complex(1, float("inf"))}, "Y0", "infinite"),
    ({"Z0": complex(float("-inf"), float("nan"))}, "Z0", "infinite"),
    ({"X0": float("nan"), "Z1": float("inf")}, "Z1", "infinite"),
    ({"Z0": float("nan")}, "Z0", "NaN"),
    ({"Z0": 1, "X1 Y2": complex(1, float("nan"))}, "X1 Y2", "NaN"),
    ({"Y0": complex(float("nan"), 0)}, "Y0", "NaN"),
])
def test_a_hamiltonian_says_that_a_nan_or_infinite_coefficient_is_nan_or_infinite(terms, term, what):
    # Merged, an infinite coefficient reads (inf+nanj) and a NaN one (nan+nanj):
    # the NaN would hide the cause, and read as a coefficient that is not real.
    for make in (lambda: core.Hamiltonian(terms), lambda: core.Hamiltonian(core.PauliOperator(terms))):
        with pytest.raises(ValueError) as error:
            make()
        assert str(error.value) == f"Hamiltonian: the coefficient of '{term}' is {what}"


@pytest.mark.parametrize("terms,text", [
    ({"Z0": 0.5 - 1e-300j}, "{ qbit_total = 1, pauli_with_coef_s = { 'Z0 ':0.5 + 0j, } }"),
    ({"Z0": 1e6, "X1": 1 + 1e-7j}, "{ qbit_total = 2, pauli_with_coef_s = { 'X1 ':1 + 0j, 'Z0 ':1e+06 + 0j, } }"),
    ({"Z0": 0, "X1": 0j}, "{ qbit_total = 1, pauli_with_coef_s = { } }"),  # zero terms drop out
])
def test_a_hamiltonian_takes_imaginary_parts_of_rounding_size_as_zero(terms, text):
    # Up to 1e-12 times the largest coefficient magnitude, and dropped.
    assert str(core.Hamiltonian(terms)) == text


def test_a_hamiltonian_judges_its_merged_terms():
    # i X0 X1 and -i X1 X0 are one string and cancel; (i X0)(-Y0) = -i (i Z0) = Z0.
    assert str(core.Hamiltonian({"X0 X1": 1j, "X1 X0": -1j})) == \
        "{ qbit_total = 2, pauli_with_coef_s = { } }"
    real = core.PauliOperator({"X0": 1j}) * core.PauliOperator({"Y0": -1})
    assert str(core.Hamiltonian(real)) == "{ qbit_total = 1, pauli_with_coef_s = { 'Z0 ':1 + 0j, } }"


def test_operators_are_unhashable_and_compare_only_with_operators():
    op = core.PauliOperator({"X0": 1})
    with pytest.raises(TypeError):
        hash(op)
    assert (op == "X0") is False and (op != 1) is True
    with pytest.raises(TypeError):
        op + 1


def test_invalid_text_raises_the_core_error_block():
    with pytest.raises(RuntimeError) as error:
        core.PauliOperator({"X0Z1": 1})
    assert str(error.value) == (
        "\nError:\n"
        "\t<Code Pos>PauliOperator PauliTerm\n"
        "\t<Requstment>kelvara2 style construst function request that there must be integer "
        "chars as pauli's qbit idx in input string.Like \"X0 Z1\" \n"
        "\t<Problem>Here,some pauli without their qbit idx.\n")


def run_apart(code):
    """Runs code in a child interpreter that imports the same package."""
    env = dict(os.environ, PYTHONPATH=os.pathsep.join(sys.path))
    return subprocess.run([sys.executable, "-c", code], env=env, capture_output=True,
                          text=True, timeout=120)


def test_a_term_on_a_very_high_qubit_is_built_copied_and_released():
    # The term's key has one trie level per 32 qubits; run apart, so that a
    # crash shows as a failed test rather than ending the test session.
    code = (
        "from kelvara import core\n"
        "op = core.PauliOperator({'X4000000': 1})\n"
        "twice = op + op\n"
        "print(twice == core.PauliOperator({'X4000000': 2}))\n"
        "del op, twice\n")
    result = run_apart(code)
    assert (result.returncode, result.stdout.strip()) == (0, "True"), result.stderr


BOUND_TEXT = " is too large; a Pauli term acts on qubits 0 to 4194303."


@pytest.mark.parametrize("make,message", [
    ("core.PauliOperator({'Z1000000000': 1.0})",
     'PauliTerm: qubit index 1000000000 in "Z1000000000"' + BOUND_TEXT),
    ("core.PauliOperator({'Z4294967296': 1.0})",
     'PauliTerm: qubit index 4294967296 in "Z4294967296"' + BOUND_TEXT),
    ("core.PauliOperator({'X0 Z4194304': 1.0})",
     'PauliTerm: qubit index 4194304 in "X0 Z4194304"' + BOUND_TEXT),
    ("core.PauliOperator(['X0', 'Y99999999999999999999999'], [1, 2])",
     'PauliTerm: qubit index 99999999999999999999999 in "Y99999999999999999999999"' + BOUND_TEXT),
    ("core.Hamiltonian({'Z18446744073709551616': 1.0})",
     'PauliTerm: qubit index 18446744073709551616 in "Z18446744073709551616"' + BOUND_TEXT),
])
def test_a_qubit_above_the_bound_is_refused_at_once(make, message):
    # Run apart with 1 GiB of address space to spare: before the bound, the first
    # of these took 7.6 GB and 15 s, and the second would take the machine.
    code = (
        "import resource, time\n"
        "from kelvara import core\n"
        # 1 GiB above what is mapped now (a sanitizer runtime maps terabytes)
        "size = next(int(l.split()[1]) for l in open('/proc/self/status') if l.startswith('VmSize:'))\n"
        "resource.setrlimit(resource.RLIMIT_AS, ((size << 10) + (1 << 30), resource.getrlimit(resource.RLIMIT_AS)[1]))\n"
        "start = time.perf_counter()\n"
        "try:\n"
        f"    {make}\n"
        "except ValueError as error:\n"
        "    print(repr(str(error)))\n"
        "print(time.perf_counter() - start)\n")
    result = run_apart(code)
    assert result.returncode == 0, result.stderr
    text, seconds = result.stdout.splitlines()
    assert text == repr(message)
    assert float(seconds) < 0.5  # microseconds in fact; a loaded machine may stall the child


def test_the_highest_qubit_a_term_accepts():
    top = core.PauliOperator({"Y4194303": 2})
    assert str(top) == "{ qbit_total = 4194304, pauli_with_coef_s = { 'Y4194303 ':2 + 0j, } }"
    assert str(top * top) == "{ qbit_total = 4194304, pauli_with_coef_s = { '':4 + 0j, } }"
