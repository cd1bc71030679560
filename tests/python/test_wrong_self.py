"""No method of the package ends the interpreter when called unbound with a
wrong `self`: every callable attribute of every class of kelvara.core,
kelvara.ketlab and kelvara.varion (methods, operators, static methods,
property getters, setters and deleters) is called once per overload with None
as `self` and once with an object of another class (the accessors of static
properties also with an object of the class itself), the other arguments made
to fit the overload's signature so that a call is refused for `self` alone. A
Python exception is the expected outcome; a signal is a failure.

One child interpreter runs the whole sweep and reports each call before making
it; when the child dies, the sweep goes on in a new child from the call after
the one that killed it, so one run lists every call that crashes."""
import os
import signal
import subprocess
import sys

CHILD = r'''
import inspect, re, sys
import numpy as np
from kelvara import core, ketlab, varion

MODULES = [core, ketlab, varion]


def samples():
    """One object of every class, by class name, as arguments that fit."""
    circuit = core.QCircuit() << core.H(0)
    kraus = ketlab.Kraus([ketlab.Matrix(np.eye(2))])
    made = {
        "GateType": core.GateType.H, "QGate": core.H(0), "QCircuit": circuit,
        "VariationalQuantumGate": core.VariationalQuantumGate([0], core.GateType.RX, False, 1),
        "PauliOperator": core.PauliOperator({"X0": 1}), "Hamiltonian": core.Hamiltonian({"Z0": 1}),
        "Matrix": ketlab.Matrix(np.eye(2)), "Unitary": ketlab.Unitary(circuit),
        "DensityMatrix": ketlab.DensityMatrix(), "StateVector": ketlab.StateVector(),
        "StateSystemType": ketlab.StateSystemType.Q2Q1Q0, "Kraus": kraus,
        "Varion": varion.Varion(), "VarionResult": varion.VarionResult(),
        "ExpectationType": varion.ExpectationType.THEORETICAL,
    }
    for name in ["Choi", "SuperOp", "Chi", "PTM"]:
        made[name] = getattr(ketlab, name)(kraus)
    return made


SAMPLES = samples()


def split_top(text):
    """Splits at the commas outside brackets."""
    parts, depth, start = [], 0, 0
    for i, ch in enumerate(text):
        depth += ch in "[("
        depth -= ch in "])"
        if ch == "," and depth == 0:
            parts.append(text[start:i].strip())
            start = i + 1
    if text[start:].strip():
        parts.append(text[start:].strip())
    return parts


def value_for(annotation):
    """An argument that converts to the annotated type."""
    a = annotation.strip()
    low = a.lower()
    inner = a[a.find("[") + 1:a.rfind("]")] if "[" in a else ""
    if low.startswith(("list[", "typing.list[", "sequence[")):
        return [value_for(inner)]
    if low.startswith(("dict[", "typing.dict[")):
        return {}
    if low.startswith(("tuple[", "typing.tuple[")):
        return tuple(value_for(p) for p in split_top(inner))
    if low.startswith(("union[", "typing.union[", "optional[", "typing.optional[")):
        return value_for(split_top(inner)[0])
    if low.startswith(("callable", "typing.callable")):
        return lambda x: 1.0
    if "ndarray" in low:
        return np.eye(2)
    name = re.split(r"[.:]", a)[-1]
    if name in SAMPLES:
        return SAMPLES[name]
    return {"int": 0, "float": 0.5, "complex": 0.5j, "str": "X0", "bool": False,
            "typing.supportsint": 0, "typing.supportsfloat": 0.5}.get(low)


def signatures(f):
    """The argument lists of every overload, without the first (self), from
    pybind11's docstring; one empty list when there is none."""
    found = []
    for line in (getattr(f, "__doc__", None) or "").splitlines():
        m = re.match(r"^(?:\d+\. )?[\w.]*\((.*)\)(?: -> .*)?$", line.strip())
        if m and not m.group(1).startswith("*"):
            params = split_top(m.group(1))
            args = []
            for p in params[1:]:
                if p.startswith("*"):
                    break
                annotation = p.split(":", 1)[1] if ":" in p else "object"
                args.append(value_for(annotation.split("=")[0]))
            found.append(args)
    return found or [[], [0], [0, 0]]


def wrong_selves(cls, raw):
    other = core.QCircuit() if cls is not core.QCircuit else ketlab.Matrix()
    selves = [("None", None), (type(other).__name__, other)]
    # The accessors of a static property (an enumeration's __members__, say)
    # take the class: one of its objects is a wrong `self` as well.
    if isinstance(raw, property) and type(raw) is not property and cls.__name__ in SAMPLES:
        selves.append(("an object of the class", SAMPLES[cls.__name__]))
    return selves


def cases():
    """(description, function, first argument, other arguments) in a fixed order."""
    for module in MODULES:
        for cls_name, cls in sorted(vars(module).items()):
            if not isinstance(cls, type):
                continue
            for attr in sorted(dir(cls)):
                raw = inspect.getattr_static(cls, attr)
                if raw is inspect.getattr_static(object, attr, None):
                    continue
                if isinstance(raw, property):
                    functions = [(role, getattr(raw, role)) for role in ("fget", "fset", "fdel")]
                elif isinstance(raw, (staticmethod, classmethod)):
                    functions = [("static", getattr(cls, attr))]
                else:
                    functions = [("call", raw)]
                for role, f in functions:
                    if f is None or not callable(f):
                        continue
                    for n, args in enumerate(signatures(f)):
                        for self_name, self_value in wrong_selves(cls, raw):
                            yield (f"{module.__name__}.{cls_name}.{attr} {role} overload {n} "
                                   f"self={self_name}", f, self_value, args)


start = int(sys.argv[1])
total = 0
for index, (what, f, self_value, args) in enumerate(cases()):
    total += 1
    if index < start:
        continue
    sys.stderr.write(f"@call {index} {what}\n")
    sys.stderr.flush()
    try:
        f(self_value, *args)
    except BaseException:
        pass
sys.stderr.write(f"@done {total}\n")
'''


def sweep():
    """Runs the sweep; returns (calls made, [(call, how the child died)])."""
    env = dict(os.environ, PYTHONPATH=os.pathsep.join(sys.path))
    crashes, start = [], 0
    while True:
        result = subprocess.run([sys.executable, "-c", CHILD, str(start)], env=env,
                                capture_output=True, text=True, timeout=300)
        lines = [line for line in result.stderr.splitlines() if line.startswith("@")]
        died = (f"signal {signal.Signals(-result.returncode).name}" if result.returncode < 0
                else f"exit status {result.returncode}")
        if lines and lines[-1].startswith("@done"):
            if result.returncode != 0:
                crashes.append(("the interpreter's exit after the sweep", died))
            return int(lines[-1].split()[1]), crashes
        calls = [line for line in lines if line.startswith("@call")]
        assert calls, result.stderr[-3000:]
        last = calls[-1].split(" ", 2)
        crashes.append((last[2], died))
        start = int(last[1]) + 1


def test_no_method_called_with_a_wrong_self_ends_the_interpreter():
    calls, crashes = sweep()
    assert crashes == []
    # Every class with its methods, operators and properties: far more than a
    # few dozen calls, so an enumeration that finds nothing cannot pass.
    assert calls > 500
