// KL divergence, finite-difference gradients and divergences, and the error
// texts of the Hellinger templates.
#include "QuantumInformation/Analysis.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <stdexcept>
#include <string>
#include <utility>

#include "QuantumInformation/Reshape.h"

namespace Kelvara3 {
namespace QuantumInformation {

namespace {

// Computes the KL divergence of two probability lists or of two densities summed over a grid,
// finite-difference gradients of samples, and the sum of a function's partial derivatives at a
// point. Input that a check refuses ends in a std::runtime_error whose text is put together by the
// helpers below. The gradient operators check sizes and steps first, because the interior and edge
// formulas index their vectors unchecked, and then fill one result vector in three parts. The
// array overload extracts a single line of samples and passes it to the overload for uneven
// points.
constexpr const char* kKLHead =
    "Error:\n"
    "\t<Code Pos> Analysis KL_divergence\n";

// The index counts from 0, so a negative first entry is reported as the 0th probability value.
[[noreturn]] void throw_kl_negative(std::size_t index, char which) {
    throw std::runtime_error(std::string(kKLHead) + "\t<Request> Probability values should not be negative\n" +
                             "\t<Problem> Here, the " + std::to_string(index) + "th probability value of " +
                             which + " is negative\n");
}

[[noreturn]] void throw_kl_sum(char which) {
    throw std::runtime_error(std::string(kKLHead) + "\t<Request> Probability values'sum should be 1\n" +
                             "\t<Problem> Here, the probability values'sum of " + which +
                             " is not 1 using +- 1e-6 as tolerance \n");
}

[[noreturn]] void throw_kl_problem(const std::string& request, const std::string& problem) {
    throw std::runtime_error(std::string(kKLHead) + "\t<Request> " + request + "\n\t<Problem> " + problem + "\n");
}

// The point as the shortest text that reads back to it, as Python prints it.
std::string point_text(double x) {
    // The shortest text of a double takes at most 24 characters, as -2.2250738585072014e-308 does,
    // so the conversion cannot run out of room and its error code is not read.
    char buffer[32];
    const auto end = std::to_chars(buffer, buffer + sizeof buffer, x).ptr;
    return std::string(buffer, end);
}

// A NaN density value would drop out of every comparison and leave the sum
// silently short; an infinite one is no density value either.
void check_density_value(double value, const char* name, double x) {
    if (std::isfinite(value)) return;
    throw_kl_problem("Probability density values should be finite numbers",
                     std::string("Here, the density ") + name + " gives " + point_text(value) + " at x = " +
                         point_text(x));
}

[[noreturn]] void throw_gradient_error(const std::string& problem) {
    throw std::runtime_error(
        "Warrning: {Position:QuantumInformation > Analysis > Gradient > operator()}, {Problem: The input "
        "parameters are incorrect. > " +
        problem);
}

[[noreturn]] void throw_divergence_error(const std::string& problem) {
    throw std::runtime_error(
        "Warrning: {Position:QuantumInformation > Analysis > KLDivergence > operator()}, {Problem: The input "
        "parameters are incorrect. > " +
        problem);
}

// Every value other than 1 selects second order, not just 2. The sample count check and both edge
// formulas go through this test, so they agree on how many samples are read.
bool is_second_order(int edge_order) { return edge_order != 1; }

// The two ends need two samples at first order and three at second order.
void check_sample_count(std::size_t count, int edge_order) {
    if (is_second_order(edge_order)) {
        if (count < 3) throw_gradient_error("At least 3 values are needed for second-order edges.");
    } else if (count < 2) {
        throw_gradient_error("At least 2 values are needed for edge_order 1.");
    }
}

// The function passed as fail has to throw, since the caller goes on to divide by h. It is a
// parameter so that the text names the gradient or the divergence. A negative step is accepted.
void check_step(double h, void (*fail)(const std::string&)) {
    if (h == 0.0 || !std::isfinite(h)) fail("The step must be finite and not 0.");
}

// Gaps between consecutive points, none of them 0 or non-finite.
std::vector<double> intervals_of(const std::vector<double>& xs) {
    // Needs a non-empty xs, as size() - 1 would wrap round; the caller checks the sample count
    // first. The gaps keep their sign, so descending points give negative gaps, which the formulas
    // take as they are.
    std::vector<double> d(xs.size() - 1);
    for (std::size_t k = 0; k + 1 < xs.size(); ++k) {
        d[k] = xs[k + 1] - xs[k];
        // Testing the gap also catches bad points: an infinite or NaN neighbour makes the
        // difference infinite or NaN. Finite points too far apart, such as -1e308 and 1e308,
        // overflow and are refused as well.
        if (d[k] == 0.0 || !std::isfinite(d[k])) {
            throw_gradient_error("The sample points must be finite and distinct.");
        }
    }
    return d;
}

}  // namespace

namespace detail {

void throw_hellinger_negative(bool first_distribution) {
    throw std::runtime_error(std::string("\nError: ") + "\t<Code Pos> Analysis hellinger_distance\n" +
                             "\t<Requestment>Probability vals should be no negative.\n" +
                             "\t<Problem> Here be negative numbers in the " +
                             (first_distribution ? "first" : "second") + " input probability distribution.\n");
}

void throw_hellinger_sum(bool first_distribution) {
    // The p text has no leading line end, the q text has one.
    throw std::runtime_error(std::string(first_distribution ? "Error:\n" : "\nError:\n") +
                             "\t<Code Pos> Analysis hellinger_distance\n" +
                             "\t<Request> Probability values'sum should be 1\n" +
                             "\t<Problem> Here, the probability values'sum of " +
                             (first_distribution ? "p" : "q") + " is not 1 using +- 1e-6 as tolerance \n");
}

}  // namespace detail

// ---- KL divergence --------------------------------------------------------------

double KL_divergence(const std::vector<double>& p, const std::vector<double>& q) {
    // The loops below read q at p's indices, so a shorter q is refused before anything else. A
    // longer q is accepted: p gives its extra outcomes no probability, so they add nothing to the
    // divergence but still count in q's sum.
    if (q.size() < p.size()) {
        throw_kl_problem("q should hold a probability for every outcome of p", "Here, q is shorter than p");
    }
    for (std::size_t i = 0; i < p.size(); ++i) {
        if (p[i] < 0.0) throw_kl_negative(i, 'p');
        if (q[i] < 0.0) throw_kl_negative(i, 'q');
    }
    for (std::size_t i = p.size(); i < q.size(); ++i) {
        if (q[i] < 0.0) throw_kl_negative(i, 'q');
    }

    double kl = 0.0;
    double sum_p = 0.0;
    double sum_q = 0.0;
    bool mass_where_q_is_zero = false;
    for (std::size_t i = 0; i < p.size(); ++i) {
        sum_p += p[i];
        if (p[i] > 0.0 && q[i] > 0.0) {
            // The natural logarithm gives the result in nats: p = {0.5, 0.5} and q = {0.25, 0.75}
            // add 0.5 ln 2 = 0.3466 and 0.5 ln(2/3) = -0.2027, together 0.1438. An outcome with
            // p[i] equal to 0 enters neither branch, as p ln p tends to 0 there.
            kl += p[i] * std::log(p[i] / q[i]);
        } else if (p[i] > 0.0 && q[i] == 0.0) {
            mass_where_q_is_zero = true;
        }
    }
    for (const double v : q) sum_q += v;
    // Both sums are checked before the infinite result is returned, so a badly normalised list is
    // reported even when q excludes an outcome of p.
    if (!detail::sums_to_one(sum_p)) throw_kl_sum('p');
    if (!detail::sums_to_one(sum_q)) throw_kl_sum('q');
    // An outcome that p takes and q excludes: p ln(p / 0) is infinite.
    if (mass_where_q_is_zero) return std::numeric_limits<double>::infinity();
    return kl;
}

double KL_divergence(std::function<double(double)> p_pdf, std::function<double(double)> q_pdf, double x_start,
                     double x_end, double dx) {
    if (!std::isfinite(x_start) || !std::isfinite(x_end)) {
        throw_kl_problem("x_start and x_end should be finite", "Here, one of them is not");
    }
    if (!(dx > 0.0) || !std::isfinite(dx)) {
        throw_kl_problem("The step dx should be finite and positive", "Here, it is not");
    }
    // An empty or reversed range gives 0 without calling either density, but only after the bounds
    // and dx have passed their checks.
    if (!(x_start < x_end)) return 0.0;

    double kl = 0.0;
    bool mass_where_q_is_zero = false;
    double x = x_start;
    do {
        const double pv = p_pdf(x);
        // Comes before the finiteness check, so minus infinity is reported as a negative value,
        // while a NaN fails this comparison and is left to check_density_value.
        if (pv < 0.0) {
            throw_kl_problem("Probability values should not be negative",
                             "Here, generate a negative probability value by probability density function p ");
        }
        check_density_value(pv, "p_pdf", x);
        const double qv = q_pdf(x);
        check_density_value(qv, "q_pdf", x);
        if (qv > 0.0 && pv > 0.0) {
            kl += pv * std::log(pv / qv) * dx;
        } else if (pv > 0.0 && qv == 0.0) {
            mass_where_q_is_zero = true;
        }
        const double next = x + dx;
        // A step below the spacing of doubles near x would never reach x_end.
        if (!(next > x)) throw_kl_problem("The step dx should move x forward", "Here, x + dx == x");
        x = next;
    } while (x < x_end);
    // Density where q has none: p ln(p / 0) is infinite. The whole grid is
    // still read first, so that a value refused further on is reported.
    if (mass_where_q_is_zero) return std::numeric_limits<double>::infinity();
    return kl;
}

// ---- Gradient -------------------------------------------------------------------

void Gradient::process_interval(std::vector<double>& grad, const std::vector<double>& f, double h) const {
    // Central difference for the samples that have two neighbours; the ends belong to the edge
    // methods. Writing i + 1 < size() avoids an unsigned wrap, and two samples give no pass at
    // all. For f = {0, 1, 4} and h = 1, grad[1] is (4 - 0) / 2 = 2.
    for (std::size_t i = 1; i + 1 < f.size(); ++i) grad[i] = (f[i + 1] - f[i - 1]) / (2.0 * h);
}

void Gradient::process_interval(std::vector<double>& grad, const std::vector<double>& f,
                                const std::vector<double>& d) const {
    for (std::size_t i = 1; i + 1 < f.size(); ++i) {
        const double a = d[i - 1];
        const double b = d[i];
        // Slope at the middle point of the parabola through three samples, with gap a before it
        // and b after it. For x squared at 0, 1 and 3, a = 1, b = 2 and f = {0, 1, 9}, which gives
        // 0.5 + 1.5 = 2, the exact slope at 1. With a equal to b the middle weight vanishes and
        // the central difference remains.
        grad[i] = -b / (a * (a + b)) * f[i - 1] + (b - a) / (a * b) * f[i] + a / (b * (a + b)) * f[i + 1];
    }
}

void Gradient::process_left_edge(std::vector<double>& grad, const std::vector<double>& f, double h,
                                 int edge_order) const {
    if (!is_second_order(edge_order)) {
        grad[0] = (f[1] - f[0]) / h;
    } else {
        // Slope at the first sample of the parabola through the first three: f = {0, 1, 4} with h
        // = 1 gives 2 - 2 = 0, the exact slope of x squared at 0, where the first-order formula
        // gives 1.
        grad[0] = (-1.5 * f[0] + 2.0 * f[1] - 0.5 * f[2]) / h;
    }
}

void Gradient::process_left_edge(std::vector<double>& grad, const std::vector<double>& f,
                                 const std::vector<double>& d, int edge_order) const {
    if (!is_second_order(edge_order)) {
        grad[0] = (f[1] - f[0]) / d[0];
        return;
    }
    const double a = d[0];
    const double b = d[1];
    // The same parabola for uneven gaps: f = {0, 1, 9} at 0, 1 and 3 gives 1.5 - 1.5 = 0. Equal
    // gaps reduce the weights to -1.5, 2 and -0.5 over h.
    grad[0] = -(2.0 * a + b) / (a * (a + b)) * f[0] + (a + b) / (a * b) * f[1] - a / (b * (a + b)) * f[2];
}

void Gradient::process_right_edge(std::vector<double>& grad, const std::vector<double>& f, double h,
                                  int edge_order) const {
    const std::size_t n = f.size();
    if (!is_second_order(edge_order)) {
        grad[n - 1] = (f[n - 1] - f[n - 2]) / h;
    } else {
        // Mirror image of the left edge, with the signs turned round: f = {0, 1, 4} and h = 1 give
        // -2 + 6 = 4, the slope of x squared at 2. The index n - 3 cannot wrap, because second
        // order has been refused for fewer than 3 samples.
        grad[n - 1] = (0.5 * f[n - 3] - 2.0 * f[n - 2] + 1.5 * f[n - 1]) / h;
    }
}

void Gradient::process_right_edge(std::vector<double>& grad, const std::vector<double>& f,
                                  const std::vector<double>& d, int edge_order) const {
    const std::size_t n = f.size();
    if (!is_second_order(edge_order)) {
        // There is one gap fewer than samples, so d[n - 2] is the last gap.
        grad[n - 1] = (f[n - 1] - f[n - 2]) / d[n - 2];
        return;
    }
    const double a = d[n - 3];
    const double b = d[n - 2];
    // Here b is the gap next to the edge: f = {0, 1, 9} at 0, 1 and 3 gives -1.5 + 7.5 = 6, the
    // slope of x squared at 3.
    grad[n - 1] = b / (a * (a + b)) * f[n - 3] - (a + b) / (a * b) * f[n - 2] + (2.0 * b + a) / (b * (a + b)) * f[n - 1];
}

// The three parts write separate entries of grad, so their order is free, but the checks have to
// precede them all.
std::vector<double> Gradient::operator()(const std::vector<double>& fun_vals, double h, int edge_order) const {
    check_sample_count(fun_vals.size(), edge_order);
    check_step(h, throw_gradient_error);
    std::vector<double> grad(fun_vals.size(), 0.0);
    process_interval(grad, fun_vals, h);
    process_left_edge(grad, fun_vals, h, edge_order);
    process_right_edge(grad, fun_vals, h, edge_order);
    return grad;
}

std::vector<double> Gradient::operator()(const std::vector<double>& fun_vals, const std::vector<double>& xs,
                                         int edge_order) const {
    if (fun_vals.size() != xs.size()) throw_gradient_error("The sizes of fun_vals and xs are different.");
    // Equal sizes are established first, so this one count covers xs too and intervals_of never
    // sees an empty vector.
    check_sample_count(fun_vals.size(), edge_order);
    const std::vector<double> d = intervals_of(xs);
    std::vector<double> grad(fun_vals.size(), 0.0);
    process_interval(grad, fun_vals, d);
    process_left_edge(grad, fun_vals, d, edge_order);
    process_right_edge(grad, fun_vals, d, edge_order);
    return grad;
}

// Differentiates one line of the flat array, the one along axis with every other index at 0, so
// the result has shape[axis] entries and not one for each value.
std::vector<double> Gradient::operator()(const std::vector<double>& values, const std::vector<std::size_t>& shape,
                                         const std::vector<double>& xs, std::size_t axis, int edge_order) const {
    // The shape must hold exactly the given values.
    Reshape({values.size()}, shape);
    if (axis >= shape.size()) throw_gradient_error("The axis is not one of the array's axes.");
    if (xs.size() != shape[axis]) throw_gradient_error("The sizes of fun_vals and xs are different.");
    // A size of 0 on another axis leaves the array without values, while this
    // axis may still name points: there is no line to read.
    if (values.empty()) throw_gradient_error("The array holds no values.");
    // The last axis varies fastest, so a step along axis skips the product of the sizes after it.
    // Shape {2, 3, 4} with axis 1 gives stride 4, and the line reads values 0, 4 and 8.
    std::size_t stride = 1;
    for (std::size_t i = axis + 1; i < shape.size(); ++i) stride *= shape[i];
    std::vector<double> line(shape[axis]);
    for (std::size_t k = 0; k < line.size(); ++k) line[k] = values[k * stride];
    return (*this)(line, xs, edge_order);
}

// ---- Divergence -----------------------------------------------------------------

double Divergence::operator()(Function f, std::vector<double> xs, double h) const {
    // Takes its length from xs, so it has to be built before xs is moved into the call below.
    const std::vector<DifferentialT> central(xs.size(), CENTRAL);
    return (*this)(f, std::move(xs), central, h);
}

// Differentiates the same scalar f along each coordinate and adds the slopes: f = x * y at (2, 3)
// gives 3 + 2 = 5 with central differences. An empty point gives 0 without a call to f.
double Divergence::operator()(Function f, std::vector<double> xs, const std::vector<DifferentialT>& fun_dts,
                              double h) const {
    if (fun_dts.size() != xs.size()) throw_divergence_error("The sizes of fun_dts and xs are different.");
    if (f == nullptr) throw_divergence_error("The function is null.");
    check_step(h, throw_divergence_error);
    // f receives a fresh copy of the point each time.
    const auto shifted = [&xs](std::size_t i, double by) {
        std::vector<double> x = xs;
        x[i] += by;
        return x;
    };
    double sum = 0.0;
    for (std::size_t i = 0; i < xs.size(); ++i) {
        switch (fun_dts[i]) {
            case FORWARD: {
                // Held in a local because C++ leaves open which operand of a subtraction is
                // evaluated first; an f that keeps state thus sees its calls in a fixed order.
                const double ahead = f(shifted(i, h));
                sum += (ahead - f(xs)) / h;
                break;
            }
            case BACKWARD: {
                const double here = f(xs);
                sum += (here - f(shifted(i, -h))) / h;
                break;
            }
            // Any value besides FORWARD and BACKWARD is treated as central. The two points lie 2h
            // apart, hence the divisor.
            default: {
                const double ahead = f(shifted(i, h));
                sum += (ahead - f(shifted(i, -h))) / (2.0 * h);
                break;
            }
        }
    }
    return sum;
}

}  // namespace QuantumInformation
}  // namespace Kelvara3
