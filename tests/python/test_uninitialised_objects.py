"""An object whose __init__ never ran (`Chi.__new__(Chi)`) holds no C++
value; every class of kelvara.core, kelvara.ketlab and kelvara.varion refuses
it with TypeError "<module>.<Class>.__init__() was not called: the object
holds no value", as `self` of every method, operator and property accessor,
and as an argument (an item of a list or tuple argument too) of every method
and constructor, whatever the other arguments. Before, such a call read
memory that no constructor had written: it raised with sizes like
876730565190823500 qubits, or ended the interpreter.

The sweeps run in child interpreters (method_sweep), so a call that kills
one shows as a failed row."""
import copy
import pickle

import pytest

import method_sweep

# Made from the class alone, as unpickling does before __setstate__.
CONSTRUCTORS = ("__init__", "__setstate__")
# What every class has from pybind11's base: the allocation itself, and the
# raw pointer that other pybind11 modules ask for, whose conversion refuses
# such an object as every method's does.
BASE = ("__new__", "_pybind11_conduit_v1_")


def refusal(cls):
    return f"TypeError: {cls.__module__}.{cls.__name__}.__init__() was not called: the object holds no value"


def self_cases():
    """(description, call) for every function that takes `self`, with an
    object of the class whose __init__ never ran as `self`; run in the child.
    Every outcome must be the class's refusal (the description's start)."""
    for module, cls_name, cls, attr, raw, role, f in method_sweep.members():
        if attr in CONSTRUCTORS + BASE or role == "static" or method_sweep.is_static_property(raw):
            continue
        for n, args in enumerate(method_sweep.signatures(f)):
            yield (f"{refusal(cls)} | {module.__name__}.{cls_name}.{attr} {role} overload {n}",
                   lambda f=f, cls=cls, args=args: f(cls.__new__(cls), *args))


def argument_cases():
    """(description, call) for every parameter of every method and
    constructor whose type is (or holds) a class of the package, given an
    object of that class whose __init__ never ran, the other arguments made
    to fit; run in the child. Every outcome must be that class's refusal."""
    classes = method_sweep.classes()
    for module, cls_name, cls, attr, raw, role, f in method_sweep.members():
        if attr in BASE or role == "static" or method_sweep.is_static_property(raw):
            continue
        if attr not in CONSTRUCTORS and cls_name not in method_sweep.samples():
            continue
        for n, annotations in enumerate(method_sweep.overloads(f) or []):
            for i, annotation in enumerate(annotations):
                for blank in sorted(set(method_sweep.class_names_in(annotation))):
                    def call(f=f, cls=cls, attr=attr, annotations=annotations, i=i, blank=blank):
                        self = cls.__new__(cls) if attr in CONSTRUCTORS else method_sweep.samples()[cls.__name__]
                        args = [method_sweep.value_for(a, blank if j == i else None)
                                for j, a in enumerate(annotations)]
                        f(self, *args)

                    yield (f"{refusal(classes[blank])} | {module.__name__}.{cls_name}.{attr} {role} "
                           f"overload {n} argument {i + 1} ({annotation.strip()})", call)


def checked(generator):
    """The sweep's calls; fails on a crash or on an outcome that does not
    begin as the description does (before " | ")."""
    outcomes, crashes = method_sweep.sweep(__name__, generator)
    assert crashes == []
    wrong = [(what, outcome) for what, outcome in outcomes if not outcome.startswith(what.split(" | ")[0])]
    assert wrong == []
    return outcomes


def test_every_method_refuses_an_uninitialised_self():
    outcomes = checked("self_cases")
    # Every class with its methods, operators and properties; these two have
    # none.
    assert len(outcomes) > 150
    assert {what.split(" | ")[0] for what, _ in outcomes} == {
        refusal(cls) for name, cls in method_sweep.classes().items() if name not in ("QuantumChannel", "Parameter")}


def test_every_method_and_constructor_refuses_an_uninitialised_argument():
    outcomes = checked("argument_cases")
    assert len(outcomes) > 50
    described = " ".join(what for what, _ in outcomes)
    # The reported faults, and items of a list and of a tuple argument.
    for shown in ["ketlab.Chi.evolve call overload 0 argument 1 (kelvara.ketlab.DensityMatrix)",
                  "ketlab.Kraus.__init__ call overload 1 argument 1 (list[kelvara.ketlab.Matrix])",
                  "varion.Varion.__lshift__ call overload 2 argument 1 (tuple[kelvara.core.VariationalQuantumGate"]:
        assert shown in described


def pickling_refusal(cls):
    """What pickling or copying an object of the class without a value
    raises: the class's own refusal where the class gives its state
    (__getstate__), else Python's refusal of an object it cannot pickle."""
    if "__getstate__" in vars(cls):
        return refusal(cls)
    return f"TypeError: cannot pickle '{cls.__module__}.{cls.__name__}' object"


def protocol_cases():
    """(description, call) for what Python does with an object beside its
    methods, and for the other ways to an object without a value; run in
    the child."""
    from kelvara import ketlab
    for name, cls in sorted(method_sweep.classes().items()):
        for action in (pickle.dumps, copy.copy, copy.deepcopy):
            yield (f"{pickling_refusal(cls)} | {action.__module__}.{action.__name__} of {name}",
                   lambda cls=cls, action=action: action(cls.__new__(cls)))

    class Channel(ketlab.Chi):
        pass

    yield (f"{refusal(ketlab.Chi)} | a Python subclass of Chi",
           lambda: Channel.__new__(Channel).evolve(ketlab.DensityMatrix(1)))

    def after_a_failed_init(then):
        state = ketlab.StateVector.__new__(ketlab.StateVector)
        with pytest.raises(TypeError, match="incompatible constructor arguments"):
            state.__init__("not a state")
        then(state)

    yield (f"{refusal(ketlab.StateVector)} | a StateVector whose __init__ raised",
           lambda: after_a_failed_init(lambda state: state.is_valid()))

    def made_whole(state):
        state.__init__(1)
        assert state.is_valid()

    yield f"{method_sweep.RETURNED} | __init__ makes such a StateVector whole", lambda: after_a_failed_init(made_whole)


def test_an_uninitialised_object_is_neither_pickled_nor_copied_nor_reached_another_way():
    outcomes = checked("protocol_cases")
    assert len(outcomes) == 3 * len(method_sweep.classes()) + 3
