// Random gates of every kind that has a matrix, for comparing simulators on
// random programs: random distinct qubits, up to two controls and a random
// dagger flag, with a fixed-seed engine from the caller.
#pragma once

#include <Eigen/Dense>
#include <algorithm>
#include <cmath>
#include <complex>
#include <cstddef>
#include <iterator>
#include <random>
#include <vector>

#include "Core/QuantumCircuit/QuantumGate/GateType.h"
#include "Core/QuantumCircuit/QuantumGate/QGate.h"

namespace random_gates {

// A random unitary: the Q factor of a Gaussian complex matrix.
Eigen::MatrixXcd unitary(std::size_t side, std::mt19937_64& rng);

// A gate kind with its number of targets and parameters.
struct Kind {
    Kelvara3::GateType type;
    std::size_t targets;
    std::size_t params;
};

// Every kind the simulators run from a gate, "ORACLE" at 1 to 3 targets.
const std::vector<Kind>& kinds();

// The gate of `kind` on the given targets, with random angles (or a random
// unitary for "ORACLE").
Kelvara3::QGate make(const Kind& kind, const std::vector<std::size_t>& targets, std::mt19937_64& rng);

// A random gate on n qubits (n at least 3) with 0 to 2 controls and a random dagger flag.
Kelvara3::QGate gate(std::size_t n, std::mt19937_64& rng);

}  // namespace random_gates
