// Uses the installed quantum-information library only through its umbrella header.
#include "Kelvara3QuantumInformation.h"

#include <iostream>

int main() {
    using namespace Kelvara3;
    QCircuit bell;
    bell << QGate(GateType::H, {0}, {}) << QGate(GateType::CNOT, {0, 1}, {});
    QuantumInformation::StateVector state(std::size_t{2});
    state.update_by_evolve(bell);
    std::cout << state.at(0) << ' ' << state.at(3) << '\n';
    return std::abs(std::abs(state.at(3)) - std::sqrt(0.5)) < 1e-12 ? 0 : 1;
}
