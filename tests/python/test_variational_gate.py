"""VariationalQuantumGate of kelvara.core: the record's constructor and fields,
read back from C++ by another module."""
import pytest

import kelvara_probe
from kelvara import core


def test_constructor_defaults_and_keywords():
    record = core.VariationalQuantumGate([0, 1], core.GateType.CNOT)
    assert (record.qubits, record.gate_type, record.dagger, record.param_num, record.id) == (
        [0, 1], core.GateType.CNOT, False, 0, 0)
    record = core.VariationalQuantumGate(qubits=[2], gate_type=core.GateType.RX, dagger=True,
                                         param_num=1, id=7)
    assert kelvara_probe.record_fields(record) == (7, [2], 14, True, 1)
    assert repr(record) == "<VariationalQuantumGate RX [2] dagger=True param_num=1 id=7>"


def test_fields_are_writable_and_reach_cpp():
    record = core.VariationalQuantumGate([0], core.GateType.H)
    record.id, record.qubits, record.gate_type = 3, [4, 5], core.GateType.CU
    record.dagger, record.param_num = True, 4
    assert kelvara_probe.record_fields(record) == (3, [4, 5], 24, True, 4)
    # The field holds a copy: changing the returned list changes nothing.
    record.qubits.append(9)
    assert record.qubits == [4, 5]


@pytest.mark.parametrize("field,value", [
    ("param_num", 128), ("param_num", 1.5), ("id", -1), ("qubits", [-1]), ("gate_type", 9),
    ("dagger", "yes"),
])
def test_values_that_do_not_fit_a_field_raise_type_error(field, value):
    record = core.VariationalQuantumGate([0], core.GateType.H)
    with pytest.raises(TypeError):
        setattr(record, field, value)
    assert kelvara_probe.record_fields(record) == (0, [0], 9, False, 0)
