// The distribution measures: Hellinger distance and fidelity of two
// distributions keyed by integers or by text, and the KL divergence of two
// discrete distributions or of two densities given as Python callables.
#include <functional>
#include <utility>
#include <string>
#include <unordered_map>
#include <vector>

#include <pybind11/functional.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include "KetlabBindings.h"
#include "QuantumInformation/Analysis.h"
#include "WithoutGil.h"

namespace py = pybind11;

namespace Kelvara3 {
namespace Bindings {

namespace {

namespace qi = QuantumInformation;

// The distance normalises and erases in its maps: they are the call's own
// copies, never the caller's dicts. The measures of converted arguments run
// without the GIL; the continuous KL divergence keeps it, as it calls Python
// for every step (taking the GIL back at each would cost more than the step).
template <class Key>
double distance(std::unordered_map<Key, double> p, std::unordered_map<Key, double> q) {
    return without_gil([&] { return qi::hellinger_distance(p, q); });
}

template <class Key>
double fidelity(const std::unordered_map<Key, double>& p, const std::unordered_map<Key, double>& q) {
    return without_gil([&] { return qi::hellinger_fidelity(p, q); });
}

// pybind11 hands None over as an empty function, which would fail only when
// first called (and never for an empty range): refused as any other object
// that cannot be called.
void require_density(const std::function<double(double)>& pdf, const char* name) {
    if (!pdf) throw py::type_error(std::string("KL_divergence(): ") + name + " must be callable, not None");
}

// What the two distributions of the Hellinger measures are, by key type.
std::string distributions_doc(const char* keys) {
    return std::string("p and q are dicts from outcome (") + keys +
           ") to probability; an outcome missing from one of them has probability 0 there. Each must hold no "
           "negative probability and sum to 1 within 1e-6, else RuntimeError; each is divided by its sum first. "
           "The dicts are not changed.";
}

}  // namespace

void bind_analysis(py::module_& m) {
    const auto distance_doc = [](const char* keys) {
        return "The Hellinger distance H(p, q) = sqrt(sum_x (sqrt(p(x)) - sqrt(q(x)))**2 / 2), from 0 for "
               "equal distributions to 1 for distributions without a common outcome.\n\n" +
               distributions_doc(keys);
    };
    const auto fidelity_doc = [](const char* keys) {
        return "The Hellinger fidelity (1 - H(p, q)**2)**2, H being hellinger_distance: 1 for equal "
               "distributions, 0 for distributions without a common outcome.\n\n" +
               distributions_doc(keys);
    };
    m.def("hellinger_distance", &distance<long long>, py::arg("p"), py::arg("q"),
          distance_doc("int keys").c_str());
    m.def("hellinger_distance", &distance<std::string>, py::arg("p"), py::arg("q"),
          distance_doc("str keys, such as bit strings").c_str());
    m.def("hellinger_fidelity", &fidelity<long long>, py::arg("p"), py::arg("q"), fidelity_doc("int keys").c_str());
    m.def("hellinger_fidelity", &fidelity<std::string>, py::arg("p"), py::arg("q"),
          fidelity_doc("str keys, such as bit strings").c_str());
    m.def(
        "KL_divergence",
        [](const std::vector<double>& p, const std::vector<double>& q) {
            return without_gil([&] { return qi::KL_divergence(p, q); });
        },
        py::arg("p"), py::arg("q"),
        "The Kullback-Leibler divergence KL(p || q) = sum_i p[i] log(p[i] / q[i]) of two discrete "
        "distributions, in nats.\n\n"
        "p and q are lists of probabilities, each summing to 1 within 1e-6 with no negative or NaN entry, "
        "else RuntimeError; q is at least as long as p. Terms with p[i] = 0 add nothing; p[i] > 0 where "
        "q[i] = 0 makes the divergence inf. Not symmetric: KL(p || q) and KL(q || p) differ in general.");
    m.def(
        "KL_divergence",
        [](std::function<double(double)> p_pdf, std::function<double(double)> q_pdf, double x_start, double x_end,
           double dx) {
            require_density(p_pdf, "p_pdf");
            require_density(q_pdf, "q_pdf");
            return qi::KL_divergence(std::move(p_pdf), std::move(q_pdf), x_start, x_end, dx);
        },
        py::arg("p_pdf"), py::arg("q_pdf"), py::arg("x_start"), py::arg("x_end"), py::arg("dx") = 1e-4,
        "The Kullback-Leibler divergence KL(p || q) = integral of p(x) log(p(x) / q(x)) dx of two "
        "continuous distributions, in nats, as a left Riemann sum over [x_start, x_end) with step dx.\n\n"
        "p_pdf and q_pdf are Python callables from a float x to the density at x. Points where p(x) is 0 or "
        "q(x) is negative add nothing; p(x) > 0 where q(x) = 0 makes the divergence inf. A negative p(x), a "
        "NaN or infinite density, bounds that are not finite or a step that is not finite and positive raise "
        "RuntimeError. Not symmetric: KL(p || q) and KL(q || p) differ in general.");
}

}  // namespace Bindings
}  // namespace Kelvara3
