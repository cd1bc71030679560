// The workloads the benchmarks share with bench/peers/workloads.py: the brick
// circuit and a Pauli sum whose letters and coefficients come from a 64-bit
// LCG.
#pragma once

#include <complex>
#include <cstddef>
#include <cstdint>
#include <string>
#include <tuple>
#include <vector>

#include "Core/Hamiltonian/Hamiltonian.h"
#include "Core/QuantumCircuit/QProg.h"

namespace bench_workloads {

// Layer l: RX(0.1 + 0.37 l + 0.11 q) and RZ(0.2 + 0.23 l - 0.07 q) on every
// qubit q, then CNOT(q, q + 1) for q = l mod 2, l mod 2 + 2, ...
inline Kelvara3::QProg brick(std::size_t n, std::size_t depth, std::size_t* gates = nullptr) {
    using Kelvara3::GateType;
    using Kelvara3::QGate;
    Kelvara3::QProg prog;
    std::size_t count = 0;
    for (std::size_t l = 0; l < depth; ++l) {
        for (std::size_t q = 0; q < n; ++q) {
            const double ld = static_cast<double>(l), qd = static_cast<double>(q);
            prog << QGate(GateType::RX, {q}, {0.1 + 0.37 * ld + 0.11 * qd})
                 << QGate(GateType::RZ, {q}, {0.2 + 0.23 * ld - 0.07 * qd});
            count += 2;
        }
        for (std::size_t q = l % 2; q + 1 < n; q += 2, ++count) prog << QGate(GateType::CNOT, {q, q + 1}, {});
    }
    if (gates != nullptr) *gates = count;
    return prog;
}

// The terms of workloads.py: the LCG picks each letter and coefficient.
inline Kelvara3::Hamiltonian lcg_hamiltonian(std::size_t n, std::size_t terms) {
    std::uint64_t x = 12345;
    const auto next = [&x] {
        x = x * 6364136223846793005ULL + 1442695040888963407ULL;
        return x >> 33;
    };
    std::vector<std::tuple<std::string, std::vector<std::size_t>, std::complex<double>>> list;
    for (std::size_t t = 0; t < terms; ++t) {
        std::string letters;
        std::vector<std::size_t> qubits;
        for (std::size_t q = 0; q < n; ++q) {
            const char l = "IXYZ"[next() % 4];
            if (l == 'I') continue;
            letters += l;
            qubits.push_back(q);
        }
        const double coef = static_cast<double>(next() % 1000) / 1000.0 - 0.5;
        list.emplace_back(letters, qubits, coef);
    }
    return Kelvara3::Hamiltonian(list);
}

}  // namespace bench_workloads
