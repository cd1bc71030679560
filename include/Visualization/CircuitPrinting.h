// Printing circuits and programs as text pictures: `std::cout << circuit`.
// The print options (KelvaraOptions.h) choose whether gate boxes show their
// parameters and where the picture wraps.
#pragma once

#include <ostream>

#include "Core/QuantumCircuit/QCircuit.h"
#include "Core/QuantumCircuit/QProg.h"

namespace Kelvara3 {

// The circuit flattened into gates, one row per qubit it uses (its control
// qubits included; qubit 0 alone when it uses none) and the classical row.
std::ostream& operator<<(std::ostream& stream, const QCircuit& circuit);

// The program flattened to one level: gates and measurements; Kraus
// operations are not drawn.
std::ostream& operator<<(std::ostream& stream, const QProg& prog);

}  // namespace Kelvara3
