// Measures of probability distributions and numerical derivatives: Hellinger
// distance and fidelity of two distributions keyed by outcome, the KL
// divergence of discrete and continuous distributions, finite-difference
// gradients of sampled values and the divergence of a function of several
// variables.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <unordered_map>
#include <vector>

namespace Kelvara3 {
namespace QuantumInformation {

namespace detail {

// Tolerance of the probability sums.
constexpr double kProbabilitySumTolerance = 1e-6;

// Written so that a NaN sum fails as well.
inline bool sums_to_one(double sum) { return std::abs(sum - 1.0) <= kProbabilitySumTolerance; }

[[noreturn]] void throw_hellinger_negative(bool first_distribution);
[[noreturn]] void throw_hellinger_sum(bool first_distribution);

// Sum of the probabilities, refusing a negative one.
template <class Key>
double checked_hellinger_sum(const std::unordered_map<Key, double>& dist, bool first_distribution) {
    double sum = 0.0;
    for (const auto& entry : dist) {
        if (entry.second < 0.0) throw_hellinger_negative(first_distribution);
        sum += entry.second;
    }
    if (!sums_to_one(sum)) throw_hellinger_sum(first_distribution);
    return sum;
}

}  // namespace detail

// Hellinger distance of two distributions (outcome -> probability); an
// outcome missing from one of them has probability 0 there. Each must sum to
// 1 within 1e-6 and hold no negative value. Works in place: afterwards
// dist_p holds p normalised and dist_q the normalised probabilities of the
// outcomes that p lacks.
template <class Key>
double hellinger_distance(std::unordered_map<Key, double>& dist_p, std::unordered_map<Key, double>& dist_q) {
    const double sum_p = detail::checked_hellinger_sum(dist_p, true);
    const double sum_q = detail::checked_hellinger_sum(dist_q, false);
    for (auto& entry : dist_p) entry.second /= sum_p;
    for (auto& entry : dist_q) entry.second /= sum_q;

    double acc = 0.0;
    for (const auto& entry : dist_p) {
        const auto shared = dist_q.find(entry.first);
        if (shared == dist_q.end()) {
            acc += entry.second;
            continue;
        }
        const double diff = std::sqrt(entry.second) - std::sqrt(shared->second);
        acc += diff * diff;
        dist_q.erase(shared);
    }
    for (const auto& entry : dist_q) acc += entry.second;
    return std::sqrt(acc) / 1.4142135623730951;
}

// (1 - H^2)^2 with H the Hellinger distance; the arguments are not changed.
template <class Key>
double hellinger_fidelity(const std::unordered_map<Key, double>& dist_p, const std::unordered_map<Key, double>& dist_q) {
    std::unordered_map<Key, double> p = dist_p;
    std::unordered_map<Key, double> q = dist_q;
    const double h = hellinger_distance(p, q);
    return (1.0 - h * h) * (1.0 - h * h);
}

// Sum of p_i ln(p_i / q_i), in nats. p and q must each sum to 1 within 1e-6
// and hold no negative or NaN value; q is at least as long as p (entries
// beyond p are outcomes p never takes). Terms with p_i = 0 add nothing; p_i > 0
// where q_i = 0 makes the divergence infinity (once the sums passed).
double KL_divergence(const std::vector<double>& p, const std::vector<double>& q);

// Left Riemann sum of p ln(p/q) over [x_start, x_end) with step dx: points
// x_start, x_start + dx, ... below x_end; points where p is 0, or q is
// negative, add nothing; a point where p > 0 and q = 0 makes the divergence
// infinity (once the whole grid was read). Refuses a negative p value, a NaN
// or infinite value of either density (naming it and the point), non-finite
// bounds and a step that is not finite and positive.
double KL_divergence(std::function<double(double)> p_pdf, std::function<double(double)> q_pdf, double x_start,
                     double x_end, double dx = 1e-4);

// Finite-difference derivative of sampled values: second order inside, first
// (edge_order 1) or second (any other edge_order) order at the two ends, as
// numpy.gradient computes it.
class Gradient {
public:
    // Samples at uniform spacing h (non-zero and finite).
    std::vector<double> operator()(const std::vector<double>& fun_vals, double h, int edge_order) const;
    // Samples at the points xs (distinct and finite), as many as the values.
    std::vector<double> operator()(const std::vector<double>& fun_vals, const std::vector<double>& xs,
                                   int edge_order) const;
    // The first line along `axis` (every other index 0) of an array flattened
    // row-major with the given shape, sampled at xs: one entry per point, and
    // xs as long as the axis. An array without values has no line.
    std::vector<double> operator()(const std::vector<double>& values, const std::vector<std::size_t>& shape,
                                   const std::vector<double>& xs, std::size_t axis, int edge_order) const;

    // The parts of the result: interior points, first point, last point.
    // `intervals` holds the n - 1 gaps between consecutive sample points.
    void process_interval(std::vector<double>& grad, const std::vector<double>& fun_vals, double h) const;
    void process_interval(std::vector<double>& grad, const std::vector<double>& fun_vals,
                          const std::vector<double>& intervals) const;
    void process_left_edge(std::vector<double>& grad, const std::vector<double>& fun_vals, double h,
                           int edge_order) const;
    void process_left_edge(std::vector<double>& grad, const std::vector<double>& fun_vals,
                           const std::vector<double>& intervals, int edge_order) const;
    void process_right_edge(std::vector<double>& grad, const std::vector<double>& fun_vals, double h,
                            int edge_order) const;
    void process_right_edge(std::vector<double>& grad, const std::vector<double>& fun_vals,
                            const std::vector<double>& intervals, int edge_order) const;
};

// Sum of the partial derivatives of a function of several variables at a
// point, by finite differences of step h (non-zero and finite).
class Divergence {
public:
    // Difference scheme of one coordinate; any value other than FORWARD and
    // BACKWARD acts as CENTRAL.
    enum DifferentialT : std::int32_t { FORWARD = 0, CENTRAL = 1, BACKWARD = 2 };
    using Function = double (*)(std::vector<double>);

    // Central differences in every coordinate.
    double operator()(Function f, std::vector<double> xs, double h) const;
    // The scheme of coordinate i is fun_dts[i]; fun_dts is as long as xs.
    double operator()(Function f, std::vector<double> xs, const std::vector<DifferentialT>& fun_dts, double h) const;
};

}  // namespace QuantumInformation
}  // namespace Kelvara3
