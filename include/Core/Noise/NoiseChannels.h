// The standard noise channels as ready-made quantum errors, and the named
// list of noise kinds with its name table.
#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "Core/Noise/QuantumError.h"

namespace Kelvara3 {

enum class NOISE_MODEL : std::int32_t {
    BITFLIP_KRAUS_OPERATOR = 0,
    BIT_PHASE_FLIP_OPRATOR = 1,
    DAMPING_KRAUS_OPERATOR = 2,
    DECOHERENCE_KRAUS_OPERATOR = 3,
    DEPHASING_KRAUS_OPERATOR = 4,
    DEPOLARIZING_KRAUS_OPERATOR = 5,
    PHASE_DAMPING_OPRATOR = 6,
};

// The seven kinds and their names. One constant copy, made as the library
// loads and never destroyed: static initialisers and exiting threads read it.
const std::map<NOISE_MODEL, std::string>& noise_model_name_map();

// Every channel rejects parameters outside their physical range with a
// std::runtime_error naming the channel: probabilities and dampings in
// [0, 1], T1 and T2 positive with T2 <= 2 * T1, gate time finite and >= 0.

// Kraus: K0 = [[1, 0], [0, sqrt(1 - g)]], K1 = [[0, sqrt(g)], [0, 0]].
QuantumError amplitude_damping_error(double damping);

// Kraus: amplitude damping by 1 - exp(-t/T1) times dephasing by the pure
// dephasing rate 1/T2 - 1/(2 T1), four operators, zeros kept.
QuantumError decoherence_error(double t1, double t2, double gate_time);

// Pauli: {"X": p, "I": 1 - p} and likewise for Y and Z.
QuantumError pauli_x_error(double probability);
QuantumError pauli_y_error(double probability);
QuantumError pauli_z_error(double probability);

// Pauli: pauli_z_error((1 - sqrt(1 - g)) / 2).
QuantumError phase_damping_error(double damping);

// Pauli: X, Y and Z with p/4 each, I with 1 - 3p/4.
QuantumError depolarizing_error(double probability);

}  // namespace Kelvara3
