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
    // A bit flip on two qubits, as a Pauli transfer matrix, keeps the trace.
    const QuantumInformation::PTM flip{QuantumInformation::Kraus(Eigen::MatrixXcd(Eigen::Matrix4cd::Identity().colwise().reverse()))};
    const auto rho = flip.evolve(state);
    const bool channel_ok = std::abs(rho.at(0, 0) + rho.at(3, 3) - 1.0) < 1e-12;
    return channel_ok && std::abs(std::abs(state.at(3)) - std::sqrt(0.5)) < 1e-12 ? 0 : 1;
}
