"""No input ends the interpreter: every function, constructor and member of
kelvara.ketlab is called with every one and every pair of a table of odd
values (empty, NaN, zero-norm, wrongly shaped, of the wrong type). Whatever
the core refuses must arrive as a Python exception, in words of its own and
never in the C++ standard library's; the calls run in a child
interpreter, so a crash or a hang fails the test instead of ending the run."""
import os
import subprocess
import sys

CHILD = r'''
import itertools, math, re
import numpy as np
from kelvara import core, ketlab

odd = [None, -1, 0, 3, 2**64, math.nan, "x", [], {}, [[]], {0: math.nan}, [math.nan, 0],
       np.zeros((0, 0)), np.zeros(4), np.zeros((4, 1)), np.full((2, 2), math.nan),
       np.ones((2, 2, 2)), np.eye(4)[:, ::2], ketlab.Matrix(), core.QCircuit(),
       core.QCircuit() << core.H(2), lambda x: math.nan]

def samples():
    made = {"Matrix": [ketlab.Matrix(), ketlab.Matrix(np.full((2, 2), math.nan))],
            "Unitary": [ketlab.Unitary(core.QCircuit() << core.H(0))],
            "DensityMatrix": [ketlab.DensityMatrix(), ketlab.DensityMatrix(2)],
            "StateVector": [ketlab.StateVector(), ketlab.StateVector(2)]}
    if hasattr(ketlab, "Kraus"):
        kraus = [ketlab.Kraus(), ketlab.Kraus([np.eye(2)]), ketlab.Kraus(np.full((2, 2), math.nan))]
        made["Kraus"] = kraus
        for name in ["Choi", "SuperOp", "Chi", "PTM"]:
            made[name] = []
            for k in kraus:
                try:
                    made[name].append(getattr(ketlab, name)(k))
                except RuntimeError:
                    pass
    return made

# What the C++ standard library says of itself ("vector::_M_range_check",
# "map::at", "bad_function_call", ...) is no text for a Python user.
LIBRARY_TEXT = re.compile(r"vector::|_M_|map::at|basic_string|bad_function_call|std::|"
                          r"\bsto[iu]l*\b|invalid_argument|out_of_range|length_error")
library_texts = set()

def call(f, args):
    try:
        f(*args)
    except MemoryError:
        pass
    except (TypeError, ValueError, RuntimeError, IndexError, OverflowError) as e:
        if LIBRARY_TEXT.search(str(e)):
            library_texts.add((getattr(f, "__qualname__", repr(f)), type(e).__name__, str(e)))

made = samples()
values = odd + [obj for objs in made.values() for obj in objs]
calls = 0
for name in sorted(n for n in dir(ketlab) if not n.startswith("_")):
    target = getattr(ketlab, name)
    if name == "StateSystemType":
        continue
    callables = [target]
    if isinstance(target, type):
        for obj in made.get(name, []):
            callables += [getattr(obj, m) for m in dir(type(obj))
                          if not m.startswith("__") or m in ("__eq__", "__str__")]
    for f in callables:
        for args in itertools.chain([()], ((v,) for v in values),
                                    itertools.product(values, repeat=2)):
            call(f, args)
            calls += 1
for text in sorted(library_texts):
    print("library text:", *text)
print("calls", calls)
'''


def test_odd_inputs_raise_python_exceptions_and_never_end_the_interpreter():
    env = dict(os.environ, PYTHONPATH=os.pathsep.join(sys.path))
    result = subprocess.run([sys.executable, "-c", CHILD], env=env, capture_output=True, text=True,
                            timeout=600)
    assert result.returncode == 0, result.stderr[-3000:]
    assert "library text:" not in result.stdout, result.stdout[-3000:]
    assert int(result.stdout.split()[-1]) > 10000
