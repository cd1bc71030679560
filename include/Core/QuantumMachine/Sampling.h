// Sampling of end-of-program measurements: every shot is drawn from the
// final amplitudes in one pass, without a draw or a bit string per shot.
#pragma once

#include <complex>
#include <cstddef>
#include <cstdint>
#include <random>
#include <utility>
#include <vector>

namespace Kelvara3 {

struct SampledOutcomes {
    // (outcome, number of shots) in ascending outcome order; bit j of an
    // outcome is the value of the j-th measured qubit.
    std::vector<std::pair<std::uint64_t, std::size_t>> counts;
    // The outcome of one shot chosen uniformly among all shots.
    std::uint64_t one_shot = 0;
};

// Draws `shots` outcomes of the listed qubits (each below the state's qubit
// count) with probabilities |a_x|^2 summed over the other qubits. Throws
// std::runtime_error when the probabilities are not finite or sum to zero.
SampledOutcomes sample_outcomes(const std::vector<std::complex<double>>& amplitudes,
                                const std::vector<std::size_t>& qubits, std::size_t shots,
                                std::mt19937_64& engine);

}  // namespace Kelvara3
