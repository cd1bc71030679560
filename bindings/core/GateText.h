// One-line texts of gates and circuits for repr(): what a reader needs to
// recognise the object at a glance, without its matrices.
#pragma once

#include <string>

#include "Core/QuantumCircuit/QCircuit.h"
#include "Core/QuantumCircuit/QuantumGate/QGate.h"

namespace Kelvara3 {
namespace Bindings {

// "RX(0.3) [1]", "X [2] controls [0, 1] dagger": name, parameters, targets,
// then the controls and the dagger flag when present.
std::string gate_text(const QGate& gate);

// "<QGate RX(0.3) [1]>"
std::string gate_repr(const QGate& gate);

// "<QCircuit QCircuit_0, 2 gates: H [0], CNOT [0, 1]>": the gates with every
// mark applied, as the circuit runs them; long circuits end in "...".
std::string circuit_repr(const QCircuit& circuit);

}  // namespace Bindings
}  // namespace Kelvara3
