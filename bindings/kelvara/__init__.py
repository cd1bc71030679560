"""Kelvara: a quantum-computing toolkit.

kelvara.core holds the Python types of gates, circuits, variational gates,
Pauli operators and Hamiltonians. It is imported first, whatever module the
user asks for, so that every other module of the package finds those types
registered when it is handed such an object.
"""
from . import core
