"""Sweeps that call every method of the package in child interpreters, so
that a call which kills its interpreter shows as a failed row instead of
ending pytest.

A sweep is a generator in a test module, run in the child: it yields
(description, call) pairs in a fixed order, built from what the helpers
below find (every class of kelvara.core, kelvara.ketlab and kelvara.varion,
every callable member and every overload read from pybind11's docstrings,
arguments made to fit each signature). The child reports each call before
making it and its outcome after; when the child dies, the sweep goes on in a
new child from the call after the one that killed it, so one run lists every
call that crashes."""
import inspect
import os
import re
import signal
import subprocess
import sys

# The outcome of a call that returned normally.
RETURNED = "returned"

_CHILD = ("import importlib, sys, method_sweep; "
          "method_sweep.run_child(getattr(importlib.import_module(sys.argv[1]), sys.argv[2]), int(sys.argv[3]))")


def modules():
    from kelvara import core, ketlab, varion
    return [core, ketlab, varion]


def classes():
    """Every class of the package, by name."""
    return {name: cls for module in modules() for name, cls in vars(module).items() if isinstance(cls, type)}


_samples = None


def samples():
    """One object of every class that has a constructor, by class name, as
    arguments that fit."""
    global _samples
    if _samples is None:
        import numpy as np
        from kelvara import core, ketlab, varion
        circuit = core.QCircuit() << core.H(0)
        kraus = ketlab.Kraus([ketlab.Matrix(np.eye(2))])
        _samples = {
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
            _samples[name] = getattr(ketlab, name)(kraus)
    return _samples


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


def class_names_in(annotation):
    """The names of the package's classes that an annotation mentions."""
    return re.findall(r"\bkelvara\.\w+\.(\w+)", annotation)


def value_for(annotation, blank=None):
    """An argument that converts to the annotated type. Where the type is
    (or holds) the class named `blank`, the value is an object of it whose
    __init__ never ran."""
    import numpy as np
    a = annotation.strip()
    low = a.lower()
    inner = a[a.find("[") + 1:a.rfind("]")] if "[" in a else ""
    if low.startswith(("list[", "typing.list[", "sequence[")):
        return [value_for(inner, blank)]
    if low.startswith(("dict[", "typing.dict[")):
        return {}
    if low.startswith(("tuple[", "typing.tuple[")):
        return tuple(value_for(p, blank) for p in split_top(inner))
    if low.startswith(("union[", "typing.union[", "optional[", "typing.optional[")):
        options = split_top(inner)
        chosen = [p for p in options if blank in class_names_in(p)] or options
        return value_for(chosen[0], blank)
    if low.startswith(("callable", "typing.callable")):
        return lambda x: 1.0
    if "ndarray" in low:
        return np.eye(2)
    name = re.split(r"[.:]", a)[-1]
    if name == blank:
        cls = classes()[name]
        return cls.__new__(cls)
    if name in samples():
        return samples()[name]
    return {"int": 0, "float": 0.5, "complex": 0.5j, "str": "X0", "bool": False,
            "typing.supportsint": 0, "typing.supportsfloat": 0.5}.get(low)


def overloads(f):
    """The parameter annotations of every overload, without the first (self),
    from pybind11's docstring; None when the docstring gives no signature."""
    found = []
    for line in (getattr(f, "__doc__", None) or "").splitlines():
        m = re.match(r"^(?:\d+\. )?[\w.]*\((.*)\)(?: -> .*)?$", line.strip())
        if m and not m.group(1).startswith("*"):
            annotations = []
            for p in split_top(m.group(1))[1:]:
                if p.startswith("*"):
                    break
                annotation = p.split(":", 1)[1] if ":" in p else "object"
                annotations.append(annotation.split("=")[0])
            found.append(annotations)
    return found or None


def signatures(f):
    """Arguments that fit each overload, without the first (self); a few
    guesses of the count when the docstring gives no signature."""
    found = overloads(f)
    if found is None:
        return [[], [0], [0, 0]]
    return [[value_for(a) for a in annotations] for annotations in found]


def members():
    """(module, class name, class, attribute, raw attribute, role, function)
    for every function of every class: methods, operators, static methods and
    the accessors of properties (role "fget", "fset", "fdel"), in a fixed
    order. What the class takes unchanged from `object` is left out."""
    for module in modules():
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
                    if f is not None and callable(f):
                        yield module, cls_name, cls, attr, raw, role, f


def is_static_property(raw):
    """pybind11's static properties (an enumeration's __members__, say), whose
    accessors take the class."""
    return isinstance(raw, property) and type(raw) is not property


def outcome_of(call):
    try:
        call()
    except BaseException as e:  # noqa: B036 - every way out is an outcome
        text = str(e).splitlines()
        return f"{type(e).__name__}: {text[0] if text else ''}"
    return RETURNED


def run_child(cases, start):
    total = 0
    for index, (what, call) in enumerate(cases()):
        total += 1
        if index < start:
            continue
        sys.stderr.write(f"@call {index} {what}\n")
        sys.stderr.flush()
        outcome = outcome_of(call).replace("\n", " ")
        sys.stderr.write(f"@outcome {index} {outcome}\n")
        sys.stderr.flush()
    sys.stderr.write(f"@done {total}\n")


def sweep(module, generator):
    """Runs the generator `generator` of the module `module` (its name) in
    child interpreters. Returns ([(description, outcome)] for every call that
    came back, [(description, how the child died)]); a call that killed the
    child has no outcome."""
    env = dict(os.environ, PYTHONPATH=os.pathsep.join(sys.path))
    outcomes, crashes, start = [], [], 0
    while True:
        result = subprocess.run([sys.executable, "-c", _CHILD, module, generator, str(start)], env=env,
                                capture_output=True, text=True, timeout=300)
        lines = [line for line in result.stderr.splitlines() if line.startswith("@")]
        died = (f"signal {signal.Signals(-result.returncode).name}" if result.returncode < 0
                else f"exit status {result.returncode}")
        described = {}
        for line in lines:
            tag, rest = line.split(" ", 1)
            if tag == "@call":
                index, what = rest.split(" ", 1)
                described[index] = what
            elif tag == "@outcome":
                index, outcome = rest.split(" ", 1)
                outcomes.append((described[index], outcome))
        if lines and lines[-1].startswith("@done"):
            if result.returncode != 0:
                crashes.append(("the interpreter's exit after the sweep", died))
            return outcomes, crashes
        calls = [line for line in lines if line.startswith("@call")]
        assert calls, result.stderr[-3000:]
        last = calls[-1].split(" ", 2)
        crashes.append((last[2], died))
        start = int(last[1]) + 1
