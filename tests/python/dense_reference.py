"""Small, slow, obviously correct references for the Python tests.

Textbook gate matrices over the core's local basis (position 0 is the lowest
index bit), and dense embeddings built basis state by basis state: bit j of an
index belongs to the j-th smallest qubit.
"""
import numpy as np

R = 1 / np.sqrt(2)
I2 = np.eye(2, dtype=complex)
PX = np.array([[0, 1], [1, 0]], dtype=complex)
PY = np.array([[0, -1j], [1j, 0]], dtype=complex)
PZ = np.diag([1, -1]).astype(complex)


def rotation(generator, theta):
    """exp(-i theta/2 G) for a Hermitian G with G^2 = 1."""
    return np.cos(theta / 2) * np.eye(len(generator)) - 1j * np.sin(theta / 2) * generator


def two(high, low):
    """Operator with `high` on position 1 and `low` on position 0."""
    return np.kron(high, low)


def u3(theta, phi, lam):
    c, s = np.cos(theta / 2), np.sin(theta / 2)
    return np.array(
        [[c, -np.exp(1j * lam) * s], [np.exp(1j * phi) * s, np.exp(1j * (phi + lam)) * c]]
    )


def u4(alpha, beta, gamma, delta):
    """e^{i alpha} RZ(beta) RY(gamma) RZ(delta)."""
    return np.exp(1j * alpha) * rotation(PZ, beta) @ rotation(PY, gamma) @ rotation(PZ, delta)


def controlled(u):
    """Control on position 1, u on position 0."""
    m = np.eye(4, dtype=complex)
    m[2:, 2:] = u
    return m


def textbook(name, params):
    """The kind's matrix over its local basis (CNOT, CU, CP: control on position 1)."""
    p = list(params)
    table = {
        "I": lambda: I2,
        "X": lambda: PX,
        "Y": lambda: PY,
        "Z": lambda: PZ,
        "H": lambda: np.array([[1, 1], [1, -1]]) * R,
        "S": lambda: np.diag([1, 1j]),
        "T": lambda: np.diag([1, np.exp(1j * np.pi / 4)]),
        "X1": lambda: rotation(PX, np.pi / 2),
        "Y1": lambda: rotation(PY, np.pi / 2),
        "Z1": lambda: rotation(PZ, np.pi / 2),
        "P": lambda: np.diag([1, np.exp(1j * p[0])]),
        "U1": lambda: np.diag([1, np.exp(1j * p[0])]),
        "RX": lambda: rotation(PX, p[0]),
        "RY": lambda: rotation(PY, p[0]),
        "RZ": lambda: rotation(PZ, p[0]),
        "RPHI": lambda: rotation(np.cos(p[1]) * PX + np.sin(p[1]) * PY, p[0]),
        "U2": lambda: u3(np.pi / 2, p[0], p[1]),
        "U3": lambda: u3(p[0], p[1], p[2]),
        "U4": lambda: u4(*p[:4]),
        "CNOT": lambda: controlled(PX),
        "CZ": lambda: np.diag([1, 1, 1, -1]),
        "CP": lambda: np.diag([1, 1, 1, np.exp(1j * p[0])]),
        "CU": lambda: controlled(u4(*p[:4])),
        "SWAP": lambda: np.eye(4)[[0, 2, 1, 3]],
        "ISWAP": lambda: np.array([[1, 0, 0, 0], [0, 0, 1j, 0], [0, 1j, 0, 0], [0, 0, 0, 1]]),
        "SQISWAP": lambda: np.array(
            [[1, 0, 0, 0], [0, R, 1j * R, 0], [0, 1j * R, R, 0], [0, 0, 0, 1]]
        ),
        "RXX": lambda: rotation(two(PX, PX), p[0]),
        "RYY": lambda: rotation(two(PY, PY), p[0]),
        "RZZ": lambda: rotation(two(PZ, PZ), p[0]),
        "RZX": lambda: rotation(two(PX, PZ), p[0]),
        "P0": lambda: np.diag([1, 0]),
        "P1": lambda: np.diag([0, 1]),
        "P00": lambda: np.diag([1, 1, 1, 0]),
        "P11": lambda: np.diag([0, 0, 0, 1]),
    }
    return np.asarray(table[name](), dtype=complex)


def embed(local, positions, qubits, controls=()):
    """`local` acting with qubit positions[j] on its index bit j, under `controls`,
    as a matrix over `qubits` (sorted ascending, bit j = j-th smallest)."""
    qubits = sorted(qubits)
    bit = {q: j for j, q in enumerate(qubits)}
    dim = 2 ** len(qubits)
    full = np.zeros((dim, dim), dtype=complex)
    for col in range(dim):
        if not all(col >> bit[c] & 1 for c in controls):
            full[col, col] = 1
            continue
        local_col = sum((col >> bit[q] & 1) << j for j, q in enumerate(positions))
        rest = col & ~sum(1 << bit[q] for q in positions)
        for local_row in range(len(local)):
            row = rest | sum((local_row >> j & 1) << bit[q] for j, q in enumerate(positions))
            full[row, col] = local[local_row, local_col]
    return full


def gate_on_register(gate, n):
    """The gate's expanded matrix placed on qubits 0..n-1."""
    return embed(gate.matrix(expanded=True), sorted(gate.qubits()), range(n))


def circuit_unitary(gates, n):
    """Product of the gates' matrices on n qubits, the first gate applied first."""
    u = np.eye(2**n, dtype=complex)
    for gate in gates:
        u = gate_on_register(gate, n) @ u
    return u
