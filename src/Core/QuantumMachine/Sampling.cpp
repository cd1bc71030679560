// One-pass sampling (see Sampling.h). The shots' uniform numbers are made in
// ascending order directly, from the running sums of exponential spacings,
// so one walk along the cumulative probabilities assigns all of them; the
// walk skips whole slices of outcomes that no draw falls in.
#include "Core/QuantumMachine/Sampling.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <stdexcept>
#include <string>

#include "CPUQVM/SlicedSum.h"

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

// The sorted draws below hold one double per shot.
[[noreturn]] void too_many_shots(std::size_t shots) {
    throw std::runtime_error("measure: cannot sample " + std::to_string(shots) +
                             " shots: sampling holds one 8-byte number per shot, and that many do not fit "
                             "in memory.");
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

// The last outcome of positive probability (0 when there is none), found
// from the slice sums.
template <class Prob>
std::uint64_t last_possible(std::size_t outcomes, const std::vector<double>& sums, const Prob& prob) {
    for (std::size_t c = sums.size(); c-- > 0;) {
        if (!(sums[c] > 0.0)) continue;
        const std::uint64_t begin = c * kSumSlice;
        for (std::uint64_t x = std::min<std::uint64_t>(outcomes, begin + kSumSlice); x-- > begin;) {
            if (prob(x) > 0.0) return x;
        }
    }
    return 0;
}

template <class Prob>
SampledOutcomes draw(std::size_t outcomes, const Prob& prob, std::size_t shots, std::mt19937_64& engine) {
    // Fixed slices of the outcomes, summed on the team: the same bits on any
    // thread count. The walk below enters only the slices that some draw
    // falls in, so a state with few likely outcomes is read about once.
    const std::vector<double> sums = slice_sums(outcomes, state_team(outcomes, 0), prob);
    double total = 0.0;
    for (const double part : sums) total += part;
    if (!std::isfinite(total)) not_finite();
    if (!(total > 0.0)) throw std::runtime_error("measure: the outcome probabilities sum to zero.");

    SampledOutcomes out;
    if (shots == 0) return out;
    // Sorted uniforms: the partial sums of shots + 1 exponential variables,
    // divided by the whole sum, are the order statistics of shots uniforms.
    std::vector<double> u;
    try {
        u.resize(shots);
    } catch (const std::length_error&) {
        too_many_shots(shots);
    } catch (const std::bad_alloc&) {
        too_many_shots(shots);
    }
    double s = 0.0;
    for (std::size_t i = 0; i < shots; ++i) {
        s -= std::log(open_uniform(engine));
        u[i] = s;
    }
    s -= std::log(open_uniform(engine));
    const double scale = total / s;

    // A draw d belongs to the first outcome whose running sum exceeds d; the
    // running sum is that of the slices before plus the outcomes before in
    // the slice, and a draw that rounding leaves past a slice's last outcome
    // but below the slice's end goes to that outcome.
    std::size_t next = 0;
    double before = 0.0;
    for (std::size_t c = 0; c < sums.size() && next < shots; ++c) {
        const double end = before + sums[c];
        if (!(u[next] * scale < end)) {
            before = end;
            continue;
        }
        const std::uint64_t first = c * kSumSlice;
        const std::uint64_t stop = std::min<std::uint64_t>(outcomes, first + kSumSlice);
        double cumulative = before;
        std::uint64_t last = first;
        for (std::uint64_t x = first; x < stop && next < shots; ++x) {
            const double p = prob(x);
            if (!(p > 0.0)) continue;
            last = x;
            cumulative += p;
            std::size_t count = 0;
            while (next < shots && u[next] * scale < cumulative) {
                ++count;
                ++next;
            }
            if (count != 0) out.counts.emplace_back(x, count);
        }
        std::size_t count = 0;
        while (next < shots && u[next] * scale < end) {
            ++count;
            ++next;
        }
        if (count != 0) {
            if (!out.counts.empty() && out.counts.back().first == last) out.counts.back().second += count;
            else out.counts.emplace_back(last, count);
        }
        before = end;
    }
    // Rounding can leave the last sums a hair below the largest draws.
    if (next < shots) {
        const std::uint64_t last = last_possible(outcomes, sums, prob);
        if (!out.counts.empty() && out.counts.back().first == last) {
            out.counts.back().second += shots - next;
        } else {
            out.counts.emplace_back(last, shots - next);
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
