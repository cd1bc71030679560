// Builds a small circuit with nested circuits, control and dagger marks, and
// prints the gates it stands for, one per line, then its picture. Then prints
// the Bell program's picture, runs it for 1000 shots and prints the counts,
// without noise and under a depolarizing noise model.
#include "Kelvara3.h"

#include <iostream>
#include <map>
#include <string>
#include <vector>

using namespace Kelvara3;

namespace {

std::string list(const std::vector<std::size_t>& qs) {
    std::string s = "[";
    for (std::size_t i = 0; i < qs.size(); ++i) s += (i ? "," : "") + std::to_string(qs[i]);
    return s + "]";
}

void print_counts(const char* title, const QResult& result) {
    // Keys put the highest classical bit first; std::map sorts them.
    const std::map<std::string, std::size_t> sorted(result.counts().begin(), result.counts().end());
    std::cout << title << " (" << result.shots() << " shots):";
    for (const auto& [key, count] : sorted) std::cout << " " << key << ": " << count;
    std::cout << "\n";
}

}  // namespace

int main() {
    // A rotation block, used daggered and under a control.
    QCircuit block;
    block << create_gate("RY", {1}, {0.5}) << create_gate("CNOT", {1, 2}, {});

    QCircuit body;
    body << create_gate("H", {0}, {}) << block.control({0});
    body.dagger_in_place();  // the inverse of H then controlled block
    body << create_gate("TOFFOLI", {0, 1, 2}, {});

    QCircuit top;
    top << body << create_gate("RZ", {3}, {0.25});
    top.control_in_place({4});

    std::cout << "circuit " << top.name() << " on qubits " << list(top.qubits()) << "\n";
    for (const QGate& g : top.gate_operations()) {
        std::cout << g.name() << " targets=" << list(g.target_qubits()) << " controls=" << list(g.control_qubits())
                  << " dagger=" << (g.is_dagger() ? 1 : 0) << " params=[";
        const auto ps = g.parameters();
        for (std::size_t i = 0; i < ps.size(); ++i) std::cout << (i ? "," : "") << ps[i];
        std::cout << "]\n";
    }
    std::cout << top;

    // The Bell program: H, CNOT, both qubits measured at the end.
    QProg bell;
    bell << create_gate("H", {0}, {}) << create_gate("CNOT", {0, 1}, {}) << QMeasure(Qubit(0), CBit(0))
         << QMeasure(Qubit(1), CBit(1));
    std::cout << bell;

    CPUQVM<double> qvm;
    qvm.run(bell, 1000, NoiseModel());
    print_counts("Bell counts", qvm.result());

    // Each gate followed by depolarizing noise on its qubits: one-qubit noise
    // after H, the same noise on each of the two qubits after CNOT.
    const QuantumError depolarizing = depolarizing_error(0.1);
    NoiseModel noise;
    noise.add_all_qubit_quantum_error(depolarizing, GateType::H);
    noise.add_all_qubit_quantum_error(depolarizing.tensor(depolarizing), GateType::CNOT);
    qvm.run(bell, 1000, noise);
    print_counts("Bell counts, depolarizing p = 0.1", qvm.result());
    return 0;
}
