// Standard noise channels. Arguments are checked first so that no channel
// yields NaN entries or negative weights; in range the formulas are applied
// exactly as written, including the zero operators decoherence may produce.
#include "Core/Noise/NoiseChannels.h"

#include <cmath>
#include <stdexcept>
#include <string>

#include "Core/Utilities/MadeOnce.h"

namespace Kelvara3 {

namespace {

// Written so that NaN fails too.
void check_unit_interval(const char* function, const char* what, double value) {
    if (!(value >= 0.0 && value <= 1.0)) {
        throw std::runtime_error(std::string(function) + " " + what + " must be in [0, 1].");
    }
}

QuantumError flip_error(const char* letter, double p) {
    return QuantumError(NoiseUtils::PauliMap{{letter, p}, {"I", 1.0 - p}});
}

}  // namespace

const std::map<NOISE_MODEL, std::string>& noise_model_name_map() {
    static Immortal<const std::map<NOISE_MODEL, std::string>> names;
    return names.get([] {
        return std::map<NOISE_MODEL, std::string>{
            {NOISE_MODEL::BITFLIP_KRAUS_OPERATOR, "BITFLIP_KRAUS_OPERATOR"},
            {NOISE_MODEL::BIT_PHASE_FLIP_OPRATOR, "BIT_PHASE_FLIP_OPRATOR"},
            {NOISE_MODEL::DAMPING_KRAUS_OPERATOR, "DAMPING_KRAUS_OPERATOR"},
            {NOISE_MODEL::DECOHERENCE_KRAUS_OPERATOR, "DECOHERENCE_KRAUS_OPERATOR"},
            {NOISE_MODEL::DEPHASING_KRAUS_OPERATOR, "DEPHASING_KRAUS_OPERATOR"},
            {NOISE_MODEL::DEPOLARIZING_KRAUS_OPERATOR, "DEPOLARIZING_KRAUS_OPERATOR"},
            {NOISE_MODEL::PHASE_DAMPING_OPRATOR, "PHASE_DAMPING_OPRATOR"},
        };
    });
}

namespace {
// Calls the function during static initialisation, so the table is requested before ordinary code
// first asks for a name.
[[maybe_unused]] const auto& g_noise_names_on_load = noise_model_name_map();
}  // namespace

// Row-major operators diag(1, sqrt(1 - damping)) and a single upper-right entry sqrt(damping),
// which takes |1> to |0>. For damping 0.36 the entries are 0.8 and 0.6, and 0.64 + 0.36 = 1 keeps
// the trace.
QuantumError amplitude_damping_error(double damping) {
    check_unit_interval("amplitude_damping_error", "damping", damping);
    return QuantumError(NoiseUtils::FlatMatrices{
        {1.0, 0.0, 0.0, std::sqrt(1.0 - damping)},
        {0.0, std::sqrt(damping), 0.0, 0.0},
    });
}

QuantumError decoherence_error(double t1, double t2, double gate_time) {
    if (!(t1 > 0.0) || !(t2 > 0.0)) {
        throw std::runtime_error("decoherence_error T1 and T2 must be positive.");
    }
    // A larger T2 would make the exponent for pz positive and pz negative, so its square root
    // would be NaN. At T2 = 2 * T1 pz is 0 and only damping remains.
    if (!(t2 <= 2.0 * t1)) {
        throw std::runtime_error("decoherence_error T2 must not exceed 2 * T1.");
    }
    // An infinite gate time would lead to infinity minus infinity in pz.
    if (!(gate_time >= 0.0) || !std::isfinite(gate_time)) {
        throw std::runtime_error("decoherence_error gate time must be finite and non-negative.");
    }
    // pa is the decay probability and pz the phase-flip probability for the part of T2 that decay
    // does not explain. With T1 = T2 = 100 and a gate time of 10, pa is about 0.095 and pz about
    // 0.024. Together they shrink the off-diagonal entries by exp(-gate_time / T2).
    const double pa = 1.0 - std::exp(-gate_time / t1);
    const double pz = (1.0 - std::exp(-(gate_time / t2 - gate_time / (2.0 * t1)))) / 2.0;

    const NoiseUtils::FlatMatrix a0{1.0, 0.0, 0.0, std::sqrt(1.0 - pa)};
    const NoiseUtils::FlatMatrix a1{0.0, std::sqrt(pa), 0.0, 0.0};
    const double keep = std::sqrt(1.0 - pz);
    const double flip = std::sqrt(pz);
    const NoiseUtils::FlatMatrix d0{keep, 0.0, 0.0, keep};
    const NoiseUtils::FlatMatrix d1{flip, 0.0, 0.0, -flip};

    using NoiseUtils::operator*;
    // Each product applies dephasing first, then damping. As both sets are complete, the four
    // products are complete too.
    return QuantumError(NoiseUtils::FlatMatrices{a0 * d0, a0 * d1, a1 * d0, a1 * d1});
}

QuantumError pauli_x_error(double probability) {
    check_unit_interval("pauli_x_error", "probability", probability);
    return flip_error("X", probability);
}

QuantumError pauli_y_error(double probability) {
    check_unit_interval("pauli_y_error", "probability", probability);
    return flip_error("Y", probability);
}

QuantumError pauli_z_error(double probability) {
    check_unit_interval("pauli_z_error", "probability", probability);
    return flip_error("Z", probability);
}

// Expressed as a Z flip: a flip with probability p scales the off-diagonal entries by 1 - 2p,
// which here equals sqrt(1 - damping). Damping 0.36 gives p = 0.1 and a factor of 0.8. The result
// lies in [0, 0.5], so the check in pauli_z_error passes.
QuantumError phase_damping_error(double damping) {
    check_unit_interval("phase_damping_error", "damping", damping);
    return pauli_z_error(0.5 * (1.0 - std::sqrt(1.0 - damping)));
}

// A probability of 0.04 gives X, Y and Z 0.01 each and I 0.97. At 1 all four weights are 0.25, the
// fully mixing case.
QuantumError depolarizing_error(double probability) {
    check_unit_interval("depolarizing_error", "probability", probability);
    const double x = probability * 0.25;
    return QuantumError(
        NoiseUtils::PauliMap{{"X", x}, {"Y", x}, {"Z", x}, {"I", 1.0 - 3.0 * x}});
}

}  // namespace Kelvara3
