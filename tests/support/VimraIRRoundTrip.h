// The reader's round-trip property, shared by the regression-corpus test and
// the reader's fuzz target: a program the reader accepts is written back as
// text, and that text reads again to the same operations and, where the
// program is small enough to simulate, to the same state vector.
#pragma once

#include "Core/Noise/NoiseModel.h"
#include "Core/QuantumCircuit/QMeasure.h"
#include "Core/QuantumCircuit/QProg.h"
#include "Core/QuantumCircuit/QuantumGate/QGate.h"
#include "Core/QuantumMachine/CPUQVM/CPUQVM.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstddef>
#include <exception>
#include <string>
#include <variant>
#include <vector>

namespace vimrair_round_trip {

// Parameters go through fixed notation with this many digits after the point.
constexpr unsigned kPrecision = 17;
// Small enough that a fuzzer still runs thousands of inputs a second.
constexpr std::size_t kMaxSimulatedQubits = 10;
constexpr std::size_t kMaxSimulatedGates = 2000;

inline bool close(double a, double b) { return std::abs(a - b) <= 1e-9 * std::max(1.0, std::abs(a)); }

// Empty when equal, else what differs.
inline std::string compare(const Kelvara3::QProgNode& a, const Kelvara3::QProgNode& b) {
    if (a.index() != b.index()) return "a different kind of operation";
    if (const auto* ga = std::get_if<Kelvara3::QGate>(&a)) {
        const auto& gb = std::get<Kelvara3::QGate>(b);
        const auto pa = ga->parameters();
        const auto pb = gb.parameters();
        if (ga->gate_type() != gb.gate_type() || ga->target_qubits() != gb.target_qubits() ||
            ga->control_qubits() != gb.control_qubits() || ga->is_dagger() != gb.is_dagger() ||
            pa.size() != pb.size()) {
            return "gate " + ga->name() + " read back as " + gb.name() + " with other qubits or flags";
        }
        for (std::size_t i = 0; i < pa.size(); ++i) {
            if (!close(pa[i], pb[i])) return "a parameter of " + ga->name() + " changed";
        }
        return "";
    }
    if (const auto* ma = std::get_if<Kelvara3::QMeasure>(&a)) {
        const auto& mb = std::get<Kelvara3::QMeasure>(b);
        if (ma->get_qubit() != mb.get_qubit() || ma->get_cbit().index() != mb.get_cbit().index()) {
            return "a measurement changed";
        }
        return "";
    }
    return "an operation the reader never makes";
}

// The state every gate of the program leaves from |0...0>, or the text of
// the simulator's refusal.
struct Simulated {
    std::vector<std::complex<double>> state;
    std::string refusal;
};

inline Simulated simulate(const Kelvara3::QProg& program) {
    Simulated out;
    try {
        Kelvara3::CPUQVM<double> machine;
        machine.run(Kelvara3::QProg(program.to_circuit()), 1, Kelvara3::NoiseModel());
        out.state = machine.result().final_state();
    } catch (const std::exception& e) {
        out.refusal = e.what();
    }
    return out;
}

// Empty when the program survives the round trip, else what went wrong.
inline std::string failure(const Kelvara3::QProg& program) {
    const std::string text = program.vimrair(kPrecision);
    std::vector<Kelvara3::QProgNode> again;
    try {
        again = Kelvara3::QProg(text, false).operations();
    } catch (const std::exception& e) {
        return "the written text does not read again (" + std::string(e.what()) + "):\n" + text;
    }
    const auto expected = program.operations();
    if (expected.size() != again.size()) return "a different number of operations:\n" + text;
    for (std::size_t i = 0; i < expected.size(); ++i) {
        const std::string difference = compare(expected[i], again[i]);
        if (!difference.empty()) return "operation " + std::to_string(i) + ": " + difference + ":\n" + text;
    }
    if (program.qubits_num() > kMaxSimulatedQubits || expected.size() > kMaxSimulatedGates) return "";
    const Kelvara3::QProg read_again(text, false);
    const Simulated a = simulate(program);
    const Simulated b = simulate(read_again);
    if (a.refusal != b.refusal) return "simulated differently: '" + a.refusal + "' and '" + b.refusal + "'";
    if (a.state.size() != b.state.size()) return "state vectors of different sizes:\n" + text;
    for (std::size_t i = 0; i < a.state.size(); ++i) {
        if (std::abs(a.state[i] - b.state[i]) > 1e-9) return "state vectors differ at " + std::to_string(i) + ":\n" + text;
    }
    return "";
}

}  // namespace vimrair_round_trip
