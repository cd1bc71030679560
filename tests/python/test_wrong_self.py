"""No method of the package ends the interpreter when called unbound with a
wrong `self`: every callable attribute of every class of kelvara.core,
kelvara.ketlab and kelvara.varion (methods, operators, static methods,
property getters, setters and deleters) is called once per overload with None
as `self` and once with an object of another class (the accessors of static
properties also with an object of the class itself), the other arguments made
to fit the overload's signature so that a call is refused for `self` alone. A
Python exception is the expected outcome; a signal is a failure. The calls run
in child interpreters (method_sweep)."""
import method_sweep


def wrong_selves(cls, raw):
    from kelvara import core, ketlab
    other = core.QCircuit() if cls is not core.QCircuit else ketlab.Matrix()
    selves = [("None", None), (type(other).__name__, other)]
    # The accessors of a static property (an enumeration's __members__, say)
    # take the class: one of its objects is a wrong `self` as well.
    if method_sweep.is_static_property(raw) and cls.__name__ in method_sweep.samples():
        selves.append(("an object of the class", method_sweep.samples()[cls.__name__]))
    return selves


def cases():
    """(description, call) in a fixed order; run in the child."""
    for module, cls_name, cls, attr, raw, role, f in method_sweep.members():
        for n, args in enumerate(method_sweep.signatures(f)):
            for self_name, self_value in wrong_selves(cls, raw):
                yield (f"{module.__name__}.{cls_name}.{attr} {role} overload {n} self={self_name}",
                       lambda f=f, self_value=self_value, args=args: f(self_value, *args))


def test_no_method_called_with_a_wrong_self_ends_the_interpreter():
    outcomes, crashes = method_sweep.sweep(__name__, "cases")
    assert crashes == []
    # Every class with its methods, operators and properties: far more than a
    # few dozen calls, so an enumeration that finds nothing cannot pass.
    assert len(outcomes) > 500
