// Moving a circuit onto other qubits.
#pragma once

#include <map>

#include "Core/QuantumCircuit/QCircuit.h"

namespace Kelvara3 {

// A new circuit (new name, no marks) of the flattened gates of c with every
// target and control q replaced by mapping[q]; qubits of c missing from the
// mapping stay where they are. Throws std::runtime_error
// "Kelvara3::remapping check mapping illegal." when two qubits would land on
// the same qubit or a qubit number is negative; c is never changed.
QCircuit circuit_remapping(const QCircuit& c, std::map<int, int> mapping);

}  // namespace Kelvara3
