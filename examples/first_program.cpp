// Builds a small circuit with nested circuits, control and dagger marks, and
// prints the gates it stands for, one per line.
#include "Kelvara3.h"

#include <iostream>
#include <string>
#include <vector>

using namespace Kelvara3;

namespace {

std::string list(const std::vector<std::size_t>& qs) {
    std::string s = "[";
    for (std::size_t i = 0; i < qs.size(); ++i) s += (i ? "," : "") + std::to_string(qs[i]);
    return s + "]";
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
    return 0;
}
