"""The module kelvara.ketlab itself: what it registers and in which order, how
its classes and its enumeration behave as Python objects, the docstrings after
each generated signature line, and circuit arguments whatever is imported
first."""
import os
import re
import subprocess
import sys

import numpy as np
import pytest

from kelvara import core, ketlab
from module_entry import load_by_file

NAMES_IN_ORDER = ["hellinger_distance", "hellinger_fidelity", "KL_divergence", "Matrix",
                  "QuantumChannel", "Chi", "Choi", "SuperOp", "PTM", "Kraus", "StateSystemType",
                  "Unitary", "DensityMatrix", "StateVector"]
CHANNELS = ["Chi", "Choi", "SuperOp", "PTM", "Kraus"]
CLASSES = ["Matrix"] + CHANNELS + ["Unitary", "DensityMatrix", "StateVector"]


def sample(name):
    if name == "Unitary":
        return ketlab.Unitary(core.QCircuit() << core.H(0))
    if name in CHANNELS:
        return getattr(ketlab, name)(ketlab.Kraus(np.eye(2)))
    return getattr(ketlab, name)()


def run_python(code):
    """Runs code in a fresh interpreter like this one, with the same sys.path."""
    env = dict(os.environ, PYTHONPATH=os.pathsep.join(sys.path))
    return subprocess.run([sys.executable, "-c", code], env=env, capture_output=True, text=True,
                          timeout=300)


def test_module_registers_its_names_in_order_and_nothing_else():
    assert [n for n in vars(ketlab) if not n.startswith("__")] == NAMES_IN_ORDER
    assert ketlab.__doc__ is None
    assert not hasattr(ketlab, "Q2Q1Q0")


@pytest.mark.parametrize("name", CLASSES)
def test_classes_are_plain_shared_unhashable_and_closed(name):
    cls = getattr(ketlab, name)
    assert cls.__module__ == "kelvara.ketlab" and cls.__doc__
    assert cls.__mro__[1:] == ketlab.StateSystemType.__mro__[1:]  # only pybind11's object base
    assert not any(a.startswith("__pybind11_module_local") for a in dir(cls))
    assert cls.__hash__ is None
    instance = sample(name)
    with pytest.raises(TypeError, match="unhashable"):
        hash(instance)
    with pytest.raises(AttributeError):
        instance.extra = 1
    for other in CLASSES + ["QuantumChannel"]:
        assert isinstance(instance, getattr(ketlab, other)) == (other == name)

    class Derived(cls):
        pass

    assert issubclass(Derived, cls)


def test_state_system_type_has_one_member_that_compares_as_its_integer():
    kind = ketlab.StateSystemType
    member = kind.Q2Q1Q0
    assert kind.__members__ == {"Q2Q1Q0": member}
    assert member == 1 and 1 == member and member != 2 and member != None  # noqa: E711
    assert int(member) == 1 and member.value == 1 and [0, 1][member] == 1
    assert kind(1) == member and hash(member) == 1
    assert member.name == "Q2Q1Q0" and kind(7).name == "???" and kind(2**32 - 1).value == 2**32 - 1
    assert repr(member) == "<StateSystemType.Q2Q1Q0: 1>" and str(member) == "StateSystemType.Q2Q1Q0"
    assert member.__getstate__() == 1
    assert kind.__doc__.endswith("\n\nMembers:\n\n  Q2Q1Q0 : if '10' is a quantum state,the qubit 1 "
                                 "will be '1', and the qubit 0 will be '0")
    for bad in [-1, 2**32, 1.0, "1", None]:
        with pytest.raises(TypeError):
            kind(bad)
    with pytest.raises(TypeError):
        member < kind(2)  # noqa: B015 (no ordering)


def test_results_returned_by_reference_are_the_object_itself():
    circuit = core.QCircuit() << core.X(0)
    for state in [ketlab.StateVector(1), ketlab.DensityMatrix(1)]:
        assert state.update_by_evolve(circuit) is state
        assert state.evolve(circuit) is not state


# ---- docstrings ------------------------------------------------------------------

E = "\n            "  # the end of every member's docstring
ARRAY = "\n@brief Generate a numpy.ndarray object using data in self\n\n@return  a numpy.ndarray object" + E
MATRIX_DATA = "\n@brief Construct Matrix using data." + E
TRANSPOSE = ("\n@brief Return the corresponding transpose matrix.\n"
             "@return Matrix the corresponding transpose matrix." + E)
ADJOINT = ("\n@brief Return the corresponding adjoint matrix (conjugate transpose).\n"
           "@return Matrix the corresponding adjoint matrix (conjugate transpose)." + E)
DM_DATA = ("\n@brief Construct a density matrix based on the input 2D complex number array.\n"
           "@param data a 2D complex number array" + E)
SV_DATA = ("\n@brief Construct a state vector based on a given complex number array\n"
           "@param data a complex number array" + E)


def equality(cls, param="other"):
    article = "two"
    return (f"\n@brief Equality check. Determine if the internal data of {article} {cls} objects are "
            f"equal.\n@param {param} another {cls} object\n\n@return Bool if they are same, return "
            "true." + E)


DOCS = {
    ("Matrix", "__init__"): [MATRIX_DATA, MATRIX_DATA],
    ("Matrix", "ndarray"): ["\n@brief Return internal data as a numpy.ndarray.\n"
                            "@return numpy.ndarray The internal data." + E],
    ("Matrix", "row_total"): ["\n@brief Return the total rows' total of the matrix.\n"
                              "@return size_t The total rows' total of the matrix." + E],
    ("Matrix", "col_total"): ["\n@brief Return the total cols' total of the matrix.\n"
                              "@return size_t The total cols' total of the matrix." + E],
    ("Matrix", "is_hermitian"): ["\n@brief Determine if the matrix is Hermitian.\n"
                                 "@return bool if the matrix is Hermitian,return true." + E],
    ("Matrix", "transpose"): [TRANSPOSE],
    ("Matrix", "T"): [TRANSPOSE],
    ("Matrix", "hermitian_conjugate"): [ADJOINT],
    ("Matrix", "adjoint"): [ADJOINT],
    ("Matrix", "L2"): ["\n@brief Return the L2 norm value of the matrix.\n"
                       "@return Matrix the L2 norm value of the matrix." + E],
    ("Matrix", "__eq__"): ["\n@brief Equality check. Determine if the internal data of two Matrix "
                           "objects are equal.\n@param other another Matrix object\n\n"
                           "@return bool if they are same, return true." + E],
    ("Matrix", "__str__"): [None],
    ("Matrix", "at"): ["\n@brief Get element at (rowIdx,colIdx).\n@rowIdx size_t row idx\n"
                       "@colIdx size_t col idx\n\n@return complex the val of the element." + E],
    ("Unitary", "__init__"): [
        "\n@brief Constructs a Unitary operation from a quantum circuit and a system type.\n\n"
        "This constructor initializes a Unitary object based on the given quantum circuit and the "
        "specified system type.\n \n@param qcircuit The quantum circuit that defines the unitary "
        "operation.\n@param system_type The type of the system that the unitary operation acts on, "
        "with a default value of `SystemType::Q2Q1Q0`." + E],
    ("Unitary", "ndarray"): [ARRAY],
    ("Unitary", "__eq__"): [equality("Unitary", "Unitary")],
    ("Unitary", "__str__"): [None],
    ("DensityMatrix", "__init__"): [
        "\n@brief Default constructor, which by default constructs a density matrix for a quantum "
        "system with only one qubit and its current state being all zeros." + E,
        "\n@brief Generate a DensityMatrix object from another DensityMatrix\n"
        "@param other another DensityMatrix" + E,
        DM_DATA, DM_DATA,
        "\n@brief Specify the total number of qubits in the quantum system and generate a density "
        "matrix where the state of each qubit is currently 0.\n"
        "@param qbit_total the total number of qubits in the quantum system" + E,
        "\n@brief Construct a new DensityMatrix object based on an existing StateVector object.\n"
        "@param other an existing StateVector object." + E],
    ("DensityMatrix", "ndarray"): [ARRAY],
    ("DensityMatrix", "purity"): ["\n@brief Retrieve the purity of the density matrix.\n\n"
                                  "@return the purity of the density matrix" + E],
    ("DensityMatrix", "is_valid"): ["\n@brief Validate the internal data of the density matrix.\n\n"
                                    "@return if is valid, return true" + E],
    ("DensityMatrix", "to_statevector"): ["\n@brief Retrieve the corresponding state vector..\n\n"
                                          "@return the corresponding state vector" + E],
    ("DensityMatrix", "at"): [
        "\n@brief Retrieve a specific element of the internal data using matrix row and column "
        "indices\n@param row_idx row indices\n@param col_idx col indices\n\n"
        "@return a specific element of the internal data" + E],
    ("DensityMatrix", "__eq__"): [equality("DensityMatrix", "DensityMatrix")],
    ("DensityMatrix", "__str__"): [None],
    ("DensityMatrix", "dim"): [
        "\n@brief Retrieve the number of ground states corresponding to the density matrix\n\n"
        "@return the number of ground states corresponding to the density matrix." + E],
    ("StateVector", "__init__"): [
        "\n@brief Default constructor, which by default constructs a state vector for a quantum "
        "system with only one qubit and its current state being all zeros." + E,
        "\n@brief Generate a StateVector object from another StateVector object\n"
        "@param other another StateVector object" + E,
        "\n@brief Construct a state vector based on the input dictionary\n@param data a dictionary" + E,
        SV_DATA, SV_DATA,
        "\n@brief Specify the total number of qubits in the quantum system and generate a state "
        "vector where the state of each qubit is currently 0\n"
        "@param qbit_total the total number of qubits in the quantum system" + E],
    ("StateVector", "ndarray"): [ARRAY],
    ("StateVector", "purity"): ["\n@brief Retrieve the purity of the state vector.\n\n"
                                "@return the purity of the state vector" + E],
    ("StateVector", "is_valid"): ["\n@brief Check if the internal data of the state vector is "
                                  "valid.\n\n@return return true if is valid" + E],
    ("StateVector", "get_density_matrix"): [
        "\n@brief Retrieve the density matrix corresponding to the state vector.\n\n"
        "@return the density matrix corresponding to the state vector." + E],
    ("StateVector", "at"): ["\n@brief Retrieve the element with index\n"
                            "@param idx, the index of the element\n\n@return the element with index" + E],
    ("StateVector", "__eq__"): [equality("StateVector", "StateVector")],
    ("StateVector", "__str__"): [None],
    ("StateVector", "dim"): [
        "\n@brief Retrieve the number of ground states corresponding to the state vector\n\n"
        "@return the number of ground states corresponding to the state vector." + E],
}



def channel_docs():
    def doc(*lines):
        return "\n" + "\n".join(lines) + E

    def made_from(cls, source):
        return doc(f"@brief Generate {cls} object based on a {source} object",
                   f"@param other a quantum channel as a {source} object")

    sources = {"Chi": ["Chi", "Choi", "PTM", "SuperOp", "Kraus"],
               "Choi": ["Kraus", "Choi", "PTM", "Chi", "SuperOp"],
               "SuperOp": ["Choi", "SuperOp", "Chi", "PTM", "Kraus"],
               "PTM": ["Choi", "PTM", "Chi", "SuperOp", "Kraus"]}
    evolve = [doc("@brief Evolve a quantum state (density matrix) and return the result as a "
                  "DensityMatrix object.", "@param state a DensityMatrix object as a quantum state",
                  "", "@return DensityMatrix a DensityMatrix object as result of evolving."),
              doc("@brief Evolve a quantum state (state vector).",
                  "@param state a StateVector object as a quantum state", "",
                  "@return DensityMatrix a DensityMatrix object as result of evolving.")]
    input_dim = doc("@brief Get the input dimension of the QuantumChannel", "",
                    "@return size_t the input dimension of the QuantumChannel")
    output_dim = doc("@brief Get the output dimension of the QuantumChannel", "",
                     "@return size_t the output dimension of the QuantumChannel")
    docs = {}
    for cls in CHANNELS:
        param = "Kraus" if cls == "Kraus" else "other"
        docs[(cls, "__eq__")] = [
            doc(f"@brief Equality check. Determine if the internal data of two {cls} objects are "
                f"equal.", f"@param {param} another {cls} object", "",
                "@return Bool if they are same, return true.")]
        docs[(cls, "evolve")] = evolve
        docs[(cls, "get_input_dim")] = [input_dim]
        docs[(cls, "get_output_dim")] = [output_dim]
        docs[(cls, "__str__")] = [None]
        if cls in sources:
            docs[(cls, "__init__")] = [made_from(cls, s) for s in sources[cls]]
    docs[("Chi", "get_output_dim")] = [output_dim[:-12]]  # the one without the blanks
    docs[("Chi", "ndarray")] = [doc("@brief Return internal data as a numpy.ndarray.",
                                    "@return numpy.ndarray The internal data.")]
    one_list = ("@brief Construct a Kraus object based on a list of operators (an array of 2D "
                "matrices)..", "@detail The left operator list of the generated Kraus object is "
                "constructed from the input array of matrices, while the right operator list is empty")
    two_lists = doc("@brief Construct a Kraus object based on two lists of operators (arrays of 2D "
                    "matrices).", "@detail The left operator list of the generated Kraus object is "
                    "constructed from the first input array, and the right operator list is "
                    "constructed from the second input array.",
                    "@param left a kraus operator list for left operator list of the generated Kraus "
                    "object", "@param right a kraus operator list for right operator list of the "
                    "generated Kraus object")
    single = doc("@brief Construct a Kraus object based on a single operator (a 2D matrix).",
                 "@detail The left operator list of the generated Kraus object is constructed from "
                 "the input. The right operator list of the generated Kraus object is empty.",
                 "@param matrix a single operator (a 2D matrix)")
    docs[("Kraus", "__init__")] = [
        doc("@brief Default constructor, generates a Kraus object with no elements"),
        doc(*one_list, "@param left a kraus operator list"),
        doc(*one_list, "@param right a kraus operator list"),
        two_lists, two_lists, single, single,
        *[made_from("Kraus", s) for s in ["Choi", "Chi", "SuperOp", "PTM", "Kraus"]]]
    for side in ["left", "right"]:
        docs[("Kraus", side)] = [doc(f"@brief Retrieve the list of {side} operators inside a Kraus "
                                     "object", "", f"@return the list of {side} operators inside a "
                                     "Kraus object")]
        push = doc(f"@brief Add the data from a Matrix object to the end of the {side} operator "
                   "list inside a Kraus object", "@param val a Matrix object")
        docs[("Kraus", f"{side}_push_back")] = [push, push]
    docs[("Kraus", "clear")] = [doc("@brief Clear the data in Kraus object")]
    docs[("Kraus", "append")] = [doc("@brief Append the internal data of another Kraus object to "
                                     "the end of the current Kraus object's internal data",
                                     "@param other another Kraus object")]
    return docs


F = "\n        "  # the end of every module function's docstring


def distance_doc(key):
    return ("\n@brief Template function to calculate the Hellinger distance between two "
            "probability distributions.\n\n@param dist_p A reference to the first probability "
            "distribution, represented as an unordered map with keys of type " + key + " and "
            "values of type double.\n@param dist_q A reference to the second probability "
            "distribution, represented as an unordered map with keys of type " + key + " and "
            "values of type double.\n@return double The Hellinger distance between the two "
            "distributions." + F)


FIDELITY = ("\n@brief Calculates the Hellinger fidelity between two probability distributions "
            "represented as unordered maps.\n\n@param dist_p A constant reference to the first "
            "probability distribution.\n@param dist_q A constant reference to the second "
            "probability distribution.\n@return double The Hellinger fidelity between the two "
            "distributions." + F)
KL = [
    "\n@brief Calculates the Kullback-Leibler (KL) divergence between two discrete probability "
    "distributions.\n\nThe KL divergence is defined as:\n\\[\n\\mathrm{KL}(\\mathrm{p} \\| "
    "\\mathrm{q})=\\sum \\mathrm{p}(\\mathrm{x}) \\log \\frac{\\mathrm{p}(\\mathrm{x})}"
    "{\\mathrm{q}(\\mathrm{x})}\n\\]\n\n@note The KL divergence is not commutative, i.e., "
    "\\(\\mathrm{KL}(\\mathrm{p} \\| \\mathrm{q}) \\neq \\mathrm{KL}(\\mathrm{q} \\| "
    "\\mathrm{p})\\).\n\n@param p A constant reference to the first probability distribution."
    "\n@param q A constant reference to the second probability distribution.\n@return double "
    "The KL divergence between the two distributions." + F,
    "\n@brief Calculates the KL divergence for continuous probability distributions using "
    "function pointers.\n\nThe KL divergence is given by the formula:\n\\f[\n"
    "\\mathrm{KL}(\\mathrm{p} \\| \\mathrm{q})=\\int \\mathrm{p}(\\mathrm{x}) \\log "
    "\\frac{\\mathrm{p}(\\mathrm{x})}{\\mathrm{q}(\\mathrm{x})} \\mathrm{dx}\n\\f]\n\n"
    "@param p_pdf A pointer to a function representing the probability distribution p(x).\n"
    "@param q_pdf A pointer to a function representing the probability distribution q(x).\n"
    "@param x_start The starting point of the integration.\n@param x_end The end point of the "
    "integration.\n@param dx The step size for the numerical integration (default is 1e-4).\n"
    "@return double The calculated KL divergence.\n\n@note The KL divergence is not "
    "commutative." + F,
]
DOCS.update(channel_docs())
DOCS.update({
    (None, "hellinger_distance"): [distance_doc("long long"), distance_doc("string")],
    (None, "hellinger_fidelity"): [FIDELITY, FIDELITY],
    (None, "KL_divergence"): KL,
})

# Evolution docstrings: the text of the brief is free, the frame is fixed.
EVOLVE = {
    ("DensityMatrix", "evolve"): ("DensityMatrix", True),
    ("DensityMatrix", "update_by_evolve"): ("DensityMatrix", False),
    ("StateVector", "evolve"): ("StateVector", True),
    ("StateVector", "update_by_evolve"): ("StateVector", False),
}


def overload_docs(function):
    """The docstring pybind11 shows after each generated signature line, one per
    overload (None where the overload has none), and the signature lines."""
    name = function.__name__
    text = function.__doc__
    if not text.startswith(name + "(*args, **kwargs)\nOverloaded function.\n\n"):
        signature, _, rest = text.partition("\n")
        return [rest[1:-1] if rest else None], [signature]
    body = text.split("\n", 3)[3]
    signatures = re.findall(rf"(?m)^\d+\. {re.escape(name)}\(.*$", body)
    parts = re.split(rf"(?m)^\d+\. {re.escape(name)}\(.*\n", body)
    assert parts[0] == ""
    docs = []
    for k, part in enumerate(parts[1:]):
        last = k == len(parts) - 2
        part = part if last else part[:-1]  # the blank line between overloads
        docs.append(part[1:-1] if part else None)
    return docs, signatures


@pytest.mark.parametrize("cls,member", sorted(DOCS, key=str))
def test_docstrings_follow_the_signature_lines(cls, member):
    owner = ketlab if cls is None else getattr(ketlab, cls)
    docs, _ = overload_docs(getattr(owner, member))
    assert docs == DOCS[(cls, member)]


def test_every_member_has_its_docstring_under_test():
    registered = {(None, n) for n in NAMES_IN_ORDER[:3]}
    for name in CLASSES:
        cls = getattr(ketlab, name)
        registered |= {(name, m) for m, v in vars(cls).items()
                       if callable(v) and (not m.startswith("_") or m in ("__init__", "__eq__", "__str__"))}
    assert registered == set(DOCS) | set(EVOLVE)


@pytest.mark.parametrize("cls,member", sorted(EVOLVE))
def test_evolution_docstrings_have_their_fixed_frame(cls, member):
    (doc,), _ = overload_docs(getattr(getattr(ketlab, cls), member))
    result, keeps = EVOLVE[(cls, member)]
    assert re.fullmatch(r"\n@brief [^\n]+\n@param circuit a quantum circuit QCircuit\n\n"
                        rf"@return a new {result} object" + E, doc), doc
    brief = doc.split("\n")[1]
    assert "QCircuit" in brief and ("new " + result in brief) == keeps


def test_signatures_name_every_class_by_its_python_name():
    _, signatures = overload_docs(ketlab.DensityMatrix.__init__)
    assert signatures[1].endswith("other: kelvara.ketlab.DensityMatrix) -> None")
    assert signatures[5].endswith("other: kelvara.ketlab.StateVector) -> None")
    _, (unitary,) = overload_docs(ketlab.Unitary.__init__)
    assert unitary == ("__init__(self: kelvara.ketlab.Unitary, qcircuit: kelvara.core.QCircuit, "
                       "system_type: kelvara.ketlab.StateSystemType = "
                       "<StateSystemType.Q2Q1Q0: 1>) -> None")
    _, (array,) = overload_docs(ketlab.StateVector.ndarray)
    assert array.endswith("-> numpy.ndarray[numpy.complex128]")
    _, signatures = overload_docs(ketlab.StateVector.__init__)
    assert signatures[4].endswith("data: numpy.ndarray[numpy.complex128[m, 1]]) -> None")
    _, signatures = overload_docs(ketlab.Chi.__init__)
    assert signatures[0].endswith("other: kelvara.ketlab.Chi) -> None")
    assert signatures[1].endswith("other: kelvara.ketlab.Choi) -> None")
    _, signatures = overload_docs(ketlab.Kraus.evolve)
    assert signatures[0] == ("1. evolve(self: kelvara.ketlab.Kraus, state: "
                             "kelvara.ketlab.DensityMatrix) -> kelvara.ketlab.DensityMatrix")
    _, signatures = overload_docs(ketlab.Kraus.__init__)
    assert signatures[2].endswith("left: list[numpy.ndarray[numpy.complex128[m, n]]]) -> None")
    assert signatures[5].endswith("matrix: numpy.ndarray[numpy.complex128[m, n]]) -> None")
    assert signatures[6].endswith("matrix: kelvara.ketlab.Matrix) -> None")
    _, signatures = overload_docs(ketlab.KL_divergence)
    assert signatures[1] == ("2. KL_divergence(p_pdf: Callable[[float], float], q_pdf: "
                             "Callable[[float], float], x_start: float, x_end: float, "
                             "dx: float = 0.0001) -> float")


# ---- circuit arguments -------------------------------------------------------------

BELL_FIRST_COLUMN = "assert np.allclose(u[:, 0], [2 ** -0.5, 0, 0, 2 ** -0.5]), u\nprint('ok')\n"


@pytest.mark.parametrize("code", [
    "from kelvara.ketlab import Unitary\nfrom kelvara.core import QCircuit, H, CNOT\n"
    "u = Unitary(QCircuit() << H(0) << CNOT(0, 1)).ndarray()\n",
    "from kelvara.core import QCircuit, H, CNOT\nfrom kelvara.ketlab import Unitary\n"
    "u = Unitary(QCircuit() << H(0) << CNOT(0, 1)).ndarray()\n",
    "import kelvara.ketlab as k\nimport kelvara.core as c\n"
    "u = k.Unitary(c.QCircuit() << c.H(0) << c.CNOT(0, 1)).ndarray()\n",
    # a circuit made by another extension module of the process
    "import kelvara_probe\nfrom kelvara import ketlab\n"
    "u = ketlab.Unitary(kelvara_probe.bell_circuit()).ndarray()\n",
])
def test_circuit_arguments_convert_whatever_is_imported_first(code):
    result = run_python("import numpy as np\n" + code + BELL_FIRST_COLUMN)
    assert result.returncode == 0, result.stderr
    assert result.stdout.split() == ["ok"]


def test_circuit_arguments_need_the_registered_circuit_type():
    # ketlab loaded on its own, outside the package: nothing has registered
    # the circuit type until the package is imported.
    code = (
        "import importlib.machinery, importlib.util\n"
        f"alone = {load_by_file('ketlab', ketlab.__file__)}\n"
        "try:\n"
        "    alone.Unitary(object())\n"
        "except TypeError as error:\n"
        "    print('refused', 'kelvara.core.QCircuit' in str(error))\n"
        "from kelvara import core\n"
        "u = alone.Unitary(core.QCircuit() << core.X(0))\n"
        "print(u.ndarray()[1, 0].real)\n")
    result = run_python(code)
    assert result.returncode == 0, result.stderr
    assert result.stdout.split() == ["refused", "False", "1.0"]


def test_the_python_example_runs_and_its_representations_agree():
    example = os.path.join(os.path.dirname(__file__), "..", "..", "examples", "quantum_information.py")
    result = run_python(open(example).read())
    assert result.returncode == 0, result.stderr
    assert "|+> through each of them (and Kraus again): True" in result.stdout
    fidelity = float(result.stdout.rsplit("Hellinger fidelity:", 1)[1])
    assert 0.7 < fidelity < 0.95
