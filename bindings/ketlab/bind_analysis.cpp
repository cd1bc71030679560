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

constexpr const char* kEnd = "\n        ";  // module functions end with eight blanks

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

std::string distance_doc(const char* key) {
    const std::string k(key);
    return "\n@brief Template function to calculate the Hellinger distance between two probability distributions.\n\n"
           "@param dist_p A reference to the first probability distribution, represented as an unordered map with "
           "keys of type " + k + " and values of type double.\n"
           "@param dist_q A reference to the second probability distribution, represented as an unordered map "
           "with keys of type " + k + " and values of type double.\n"
           "@return double The Hellinger distance between the two distributions." + kEnd;
}

}  // namespace

void bind_analysis(py::module_& m) {
    const std::string fidelity_doc =
        std::string("\n@brief Calculates the Hellinger fidelity between two probability distributions represented "
                    "as unordered maps.\n\n"
                    "@param dist_p A constant reference to the first probability distribution.\n"
                    "@param dist_q A constant reference to the second probability distribution.\n"
                    "@return double The Hellinger fidelity between the two distributions.") + kEnd;
    m.def("hellinger_distance", &distance<long long>, py::arg("p"), py::arg("q"),
          distance_doc("long long").c_str());
    m.def("hellinger_distance", &distance<std::string>, py::arg("p"), py::arg("q"), distance_doc("string").c_str());
    m.def("hellinger_fidelity", &fidelity<long long>, py::arg("p"), py::arg("q"), fidelity_doc.c_str());
    m.def("hellinger_fidelity", &fidelity<std::string>, py::arg("p"), py::arg("q"), fidelity_doc.c_str());
    m.def(
        "KL_divergence",
        [](const std::vector<double>& p, const std::vector<double>& q) {
            return without_gil([&] { return qi::KL_divergence(p, q); });
        },
        py::arg("p"), py::arg("q"),
        (std::string(
             "\n@brief Calculates the Kullback-Leibler (KL) divergence between two discrete probability "
             "distributions.\n\nThe KL divergence is defined as:\n\\[\n"
             "\\mathrm{KL}(\\mathrm{p} \\| \\mathrm{q})=\\sum \\mathrm{p}(\\mathrm{x}) \\log "
             "\\frac{\\mathrm{p}(\\mathrm{x})}{\\mathrm{q}(\\mathrm{x})}\n\\]\n\n"
             "@note The KL divergence is not commutative, i.e., \\(\\mathrm{KL}(\\mathrm{p} \\| \\mathrm{q}) "
             "\\neq \\mathrm{KL}(\\mathrm{q} \\| \\mathrm{p})\\).\n\n"
             "@param p A constant reference to the first probability distribution.\n"
             "@param q A constant reference to the second probability distribution.\n"
             "@return double The KL divergence between the two distributions.") +
         kEnd)
            .c_str());
    m.def(
        "KL_divergence",
        [](std::function<double(double)> p_pdf, std::function<double(double)> q_pdf, double x_start, double x_end,
           double dx) {
            require_density(p_pdf, "p_pdf");
            require_density(q_pdf, "q_pdf");
            return qi::KL_divergence(std::move(p_pdf), std::move(q_pdf), x_start, x_end, dx);
        },
        py::arg("p_pdf"), py::arg("q_pdf"), py::arg("x_start"), py::arg("x_end"), py::arg("dx") = 1e-4,
        (std::string("\n@brief Calculates the KL divergence for continuous probability distributions using "
                     "function pointers.\n\nThe KL divergence is given by the formula:\n\\f[\n"
                     "\\mathrm{KL}(\\mathrm{p} \\| \\mathrm{q})=\\int \\mathrm{p}(\\mathrm{x}) \\log "
                     "\\frac{\\mathrm{p}(\\mathrm{x})}{\\mathrm{q}(\\mathrm{x})} \\mathrm{dx}\n\\f]\n\n"
                     "@param p_pdf A pointer to a function representing the probability distribution p(x).\n"
                     "@param q_pdf A pointer to a function representing the probability distribution q(x).\n"
                     "@param x_start The starting point of the integration.\n"
                     "@param x_end The end point of the integration.\n"
                     "@param dx The step size for the numerical integration (default is 1e-4).\n"
                     "@return double The calculated KL divergence.\n\n"
                     "@note The KL divergence is not commutative.") +
         kEnd)
            .c_str());
}

}  // namespace Bindings
}  // namespace Kelvara3
