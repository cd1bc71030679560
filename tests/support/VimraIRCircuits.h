// Test helpers around the text interpreter: gate-line matrices from the gate
// kinds, full-space unitaries of flattened gate lists, and random programs
// with nested, marked circuits (marks that cover only a prefix included).
#pragma once

#include <algorithm>
#include <cstddef>
#include <map>
#include <random>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "Core/QuantumCircuit/QCircuit.h"
#include "Core/QuantumCircuit/QProg.h"
#include "Core/QuantumCircuit/QuantumGate/GateType.h"
#include "Core/QuantumCircuit/QuantumGate/QGate.h"
#include "support/VimraIRInterpreter.h"

namespace vimrair_ref {

// Full-space matrix of one gate as the flattened lists carry it (controls and
// dagger flag included). "BARRIER" does nothing.
inline Matrix gate_unitary(const Kelvara3::QGate& gate, std::size_t n) {
    const auto dim = Eigen::Index(1) << n;
    if (gate.gate_type() == Kelvara3::GateType::BARRIER) return Matrix::Identity(dim, dim);
    return embed(gate.matrix(true), gate.qubits(), n);
}

inline Matrix gates_unitary(const std::vector<Kelvara3::QGate>& gates, std::size_t n) {
    const auto dim = Eigen::Index(1) << n;
    Matrix u = Matrix::Identity(dim, dim);
    for (const auto& g : gates) u = gate_unitary(g, n) * u;
    return u;
}

// Keyword of a gate line -> kind; the two spellings that differ from the
// display names included.
inline Kelvara3::GateType kind_of_keyword(const std::string& keyword) {
    if (keyword == "CR") return Kelvara3::GateType::CP;
    if (keyword == "RPhi") return Kelvara3::GateType::RPHI;
    if (keyword == "CP" || keyword == "RPHI") throw std::runtime_error("display name written: " + keyword);
    for (const auto& [kind, name] : Kelvara3::gate_type_name_map())
        if (name == keyword) return kind;
    throw std::runtime_error("unknown keyword: " + keyword);
}

// Gate lines carry no controls and no dagger of their own: those come from
// the surrounding blocks.
inline GateLine kind_gate_lines() {
    return [](const std::string& keyword, const std::vector<std::size_t>& targets,
              const std::vector<double>& params, std::size_t n) {
        return gate_unitary(Kelvara3::QGate(kind_of_keyword(keyword), targets, params), n);
    };
}

struct KindSpec {
    Kelvara3::GateType kind;
    std::size_t qubits;
    std::size_t params;
};

inline const std::vector<KindSpec>& random_kinds() {
    using G = Kelvara3::GateType;
    static const std::vector<KindSpec> kinds = {
        {G::H, 1, 0},     {G::X, 1, 0},     {G::Y, 1, 0},     {G::Z, 1, 0},      {G::S, 1, 0},
        {G::T, 1, 0},     {G::X1, 1, 0},    {G::Y1, 1, 0},    {G::Z1, 1, 0},     {G::P, 1, 1},
        {G::RX, 1, 1},    {G::RY, 1, 1},    {G::RZ, 1, 1},    {G::U1, 1, 1},     {G::U2, 1, 2},
        {G::U3, 1, 3},    {G::U4, 1, 4},    {G::RPHI, 1, 2},  {G::CNOT, 2, 0},   {G::CZ, 2, 0},
        {G::CP, 2, 1},    {G::SWAP, 2, 0},  {G::ISWAP, 2, 0}, {G::SQISWAP, 2, 0}, {G::RXX, 2, 1},
        {G::RYY, 2, 1},   {G::RZZ, 2, 1},   {G::RZX, 2, 1},   {G::CU, 2, 4},     {G::TOFFOLI, 3, 0},
    };
    return kinds;
}

// Random gates, circuits and programs on qubits 0 .. n-1.
class RandomPrograms {
public:
    // Gates are drawn from `kinds`.
    RandomPrograms(unsigned seed, std::size_t n, std::vector<KindSpec> kinds = random_kinds())
        : rng_(seed), n_(n), kinds_(std::move(kinds)) {}

    std::size_t pick(std::size_t below) { return std::uniform_int_distribution<std::size_t>(0, below - 1)(rng_); }
    bool chance(double p) { return std::bernoulli_distribution(p)(rng_); }

    std::vector<std::size_t> shuffled_qubits() {
        std::vector<std::size_t> qs(n_);
        for (std::size_t i = 0; i < n_; ++i) qs[i] = i;
        std::shuffle(qs.begin(), qs.end(), rng_);
        return qs;
    }

    Kelvara3::QGate gate() {
        const auto& kind_info = kinds_[pick(kinds_.size())];
        auto qs = shuffled_qubits();
        std::vector<std::size_t> targets(qs.begin(), qs.begin() + long(kind_info.qubits));
        std::vector<double> params;
        std::uniform_real_distribution<double> angle(-3.2, 3.2);
        for (std::size_t i = 0; i < kind_info.params; ++i) params.push_back(angle(rng_));
        std::vector<std::size_t> controls;
        if (kind_info.qubits < n_ && chance(0.3)) controls.push_back(qs[kind_info.qubits]);
        Kelvara3::QGate g(kind_info.kind, targets, controls, params);
        if (chance(0.3)) g.dagger_in_place();
        return g;
    }

    // A circuit of gates and nested circuits, daggered and controlled at
    // random points, so marks may cover all or only a prefix of it.
    Kelvara3::QCircuit circuit(int depth) {
        Kelvara3::QCircuit c;
        const std::size_t ops = 1 + pick(4);
        for (std::size_t i = 0; i < ops; ++i) {
            if (depth > 0 && chance(0.3))
                c << circuit(depth - 1);
            else
                c << gate();
            if (chance(0.25)) c.dagger_in_place();
            if (chance(0.25)) control_with_free_qubit(c);
        }
        return c;
    }

    Kelvara3::QProg program(bool with_measurements) {
        Kelvara3::QProg p;
        const std::size_t ops = 2 + pick(5);
        for (std::size_t i = 0; i < ops; ++i) {
            const std::size_t what = pick(with_measurements ? 4 : 3);
            if (what == 0) {
                p << gate();
            } else if (what == 1) {
                p << circuit(2);
            } else if (what == 2) {
                Kelvara3::QProg inner;
                inner << gate() << circuit(1);
                if (with_measurements && chance(0.5)) inner << Kelvara3::QMeasure(pick(n_), pick(3));
                p << inner;
            } else {
                p << Kelvara3::QMeasure(pick(n_), pick(3));
            }
        }
        return p;
    }

private:
    void control_with_free_qubit(Kelvara3::QCircuit& c) {
        const auto used = c.qubits();
        for (std::size_t q : shuffled_qubits()) {
            if (std::find(used.begin(), used.end(), q) == used.end()) {
                c.control_in_place({q});
                return;
            }
        }
    }

    std::mt19937 rng_;
    std::size_t n_;
    std::vector<KindSpec> kinds_;
};

}  // namespace vimrair_ref
