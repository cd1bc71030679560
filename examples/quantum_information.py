"""kelvara.ketlab in a few lines: a Bell circuit's unitary, a state evolved by
it, a depolarizing channel through all five representations, and the Hellinger
fidelity of two measured distributions. scripts/run-example runs it."""
import numpy as np
from kelvara import core, ketlab

bell = core.QCircuit() << core.H(0) << core.CNOT(0, 1)
print("Unitary of H(0), CNOT(0, 1) (bit q of an index is qubit q):")
print(ketlab.Unitary(bell).ndarray().real.round(3))

state = ketlab.StateVector(2).evolve(bell)  # from |00>
print("\n|00> evolved by it:", state.ndarray().round(3))

# One-qubit depolarizing channel: rho -> (1 - p) rho + p I/2.
p = 0.2
paulis = [np.eye(2), np.array([[0, 1], [1, 0]]), np.array([[0, -1j], [1j, 0]]), np.diag([1, -1])]
weights = [1 - 3 * p / 4, p / 4, p / 4, p / 4]
kraus = ketlab.Kraus([np.sqrt(w) * s for w, s in zip(weights, paulis)])
choi = ketlab.Choi(kraus)
superop = ketlab.SuperOp(choi)
chi = ketlab.Chi(superop)
ptm = ketlab.PTM(chi)
back = ketlab.Kraus(ptm)
print(f"\nDepolarizing channel, p = {p}:")
with np.printoptions(precision=3, suppress=True):  # a channel prints as numpy prints its matrix
    for name, channel in [("Choi", choi), ("SuperOp", superop), ("Chi", chi), ("PTM", ptm)]:
        print(f"{name}:\n{channel}")
plus = ketlab.StateVector([1, 1])
images = [c.evolve(plus).ndarray() for c in (kraus, choi, superop, chi, ptm, back)]
print("|+> through each of them (and Kraus again):",
      all(np.allclose(image, images[0]) for image in images))
print(images[0].real.round(3))

# Both qubits of the Bell state through the channel, then 1000 shots of each
# state measured; keys are bit strings, qubit 1 first.
ops = [k.ndarray() for k in kraus.left()]
both = ketlab.Kraus([np.kron(a, b) for a in ops for b in ops])
rng = np.random.default_rng(2024)


def measured(probabilities, shots=1000):
    counts = rng.multinomial(shots, probabilities / probabilities.sum())
    return {format(i, "02b"): c / shots for i, c in enumerate(counts) if c}


ideal = measured(np.abs(state.ndarray()) ** 2)
noisy = measured(np.diag(both.evolve(state).ndarray()).real)
print("\nmeasured, ideal:", ideal)
print("measured, noisy:", noisy)
print(f"Hellinger fidelity: {ketlab.hellinger_fidelity(ideal, noisy):.4f}")
