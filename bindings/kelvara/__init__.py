"""Kelvara: a quantum-computing toolkit.

kelvara.core holds the Python types of gates, circuits, variational gates,
Pauli operators and Hamiltonians. It is imported first, whatever module the
user asks for, so that every other module of the package finds those types
registered when it is handed such an object.

Loading kelvara.core loads the OpenMP runtime, which reads how its idle
threads wait (OMP_WAIT_POLICY, GOMP_SPINCOUNT) once, as it loads; the
package leaves both as the user set them. A short spin helps beside work at
a lower priority but, on a virtual machine, makes every call after a pause
wake threads that went to sleep mid-circuit: a 20-qubit QFT after 0.2 s idle
took 161 ms with GOMP_SPINCOUNT=10000 and 40 ms with the runtime's own spin
(bench/peers/python_spin.py, "gap"). Scripts and notebooks pause between
calls far more often than they share a machine with niced jobs.
"""
from . import core
