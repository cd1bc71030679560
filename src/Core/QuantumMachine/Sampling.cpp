// One-pass sampling (see Sampling.h). The shots' uniform numbers are made in
// ascending order directly, from the running sums of exponential spacings,
// so one walk along the cumulative probabilities assigns all of them.
#include "Core/QuantumMachine/Sampling.h"

#include <cmath>
#include <stdexcept>

namespace Kelvara3 {

namespace {

// A uniform number in (0, 1] from 53 bits of the engine.
double open_uniform(std::mt19937_64& engine) {
    return static_cast<double>((engine() >> 11) + 1) * 0x1.0p-53;
}

[[noreturn]] void not_finite() {
    throw std::runtime_error("measure: the outcome probabilities are not finite; "
                             "a NaN or infinite amplitude reached the state.");
}

// The outcome probabilities over the listed qubits (bit j = qubits[j]).
std::vector<double> marginal(const std::vector<std::complex<double>>& amplitudes,
                             const std::vector<std::size_t>& qubits) {
    std::vector<double> probs(std::size_t{1} << qubits.size(), 0.0);
    for (std::size_t i = 0; i < amplitudes.size(); ++i) {
        std::uint64_t x = 0;
        for (std::size_t j = 0; j < qubits.size(); ++j) x |= ((i >> qubits[j]) & 1U) << j;
        probs[x] += std::norm(amplitudes[i]);
    }
    return probs;
}

bool all_qubits_in_order(const std::vector<std::size_t>& qubits, std::size_t amplitudes) {
    if ((std::size_t{1} << qubits.size()) != amplitudes) return false;
    for (std::size_t j = 0; j < qubits.size(); ++j) {
        if (qubits[j] != j) return false;
    }
    return true;
}

template <class Prob>
SampledOutcomes draw(std::size_t outcomes, const Prob& prob, std::size_t shots, std::mt19937_64& engine) {
    double total = 0.0;
    for (std::size_t x = 0; x < outcomes; ++x) total += prob(x);
    if (!std::isfinite(total)) not_finite();
    if (!(total > 0.0)) throw std::runtime_error("measure: the outcome probabilities sum to zero.");

    SampledOutcomes out;
    if (shots == 0) return out;
    // Sorted uniforms: the partial sums of shots + 1 exponential variables,
    // divided by the whole sum, are the order statistics of shots uniforms.
    std::vector<double> u(shots);
    double s = 0.0;
    for (std::size_t i = 0; i < shots; ++i) {
        s -= std::log(open_uniform(engine));
        u[i] = s;
    }
    s -= std::log(open_uniform(engine));
    const double scale = total / s;

    std::size_t next = 0;
    std::uint64_t last_possible = 0;
    double cumulative = 0.0;
    for (std::size_t x = 0; x < outcomes && next < shots; ++x) {
        const double p = prob(x);
        if (!(p > 0.0)) continue;
        last_possible = x;
        cumulative += p;
        std::size_t count = 0;
        while (next < shots && u[next] * scale < cumulative) {
            ++count;
            ++next;
        }
        if (count != 0) out.counts.emplace_back(x, count);
    }
    // Rounding can leave the last sums a hair below the largest draws.
    if (next < shots) {
        if (!out.counts.empty() && out.counts.back().first == last_possible) {
            out.counts.back().second += shots - next;
        } else {
            out.counts.emplace_back(last_possible, shots - next);
        }
    }
    std::uniform_int_distribution<std::size_t> pick(0, shots - 1);
    std::size_t rank = pick(engine);
    for (const auto& entry : out.counts) {
        if (rank < entry.second) {
            out.one_shot = entry.first;
            break;
        }
        rank -= entry.second;
    }
    return out;
}

}  // namespace

SampledOutcomes sample_outcomes(const std::vector<std::complex<double>>& amplitudes,
                                const std::vector<std::size_t>& qubits, std::size_t shots,
                                std::mt19937_64& engine) {
    if (all_qubits_in_order(qubits, amplitudes.size())) {
        return draw(
            amplitudes.size(), [&](std::size_t x) { return std::norm(amplitudes[x]); }, shots, engine);
    }
    const std::vector<double> probs = marginal(amplitudes, qubits);
    return draw(probs.size(), [&](std::size_t x) { return probs[x]; }, shots, engine);
}

}  // namespace Kelvara3
