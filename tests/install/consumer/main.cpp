// Uses the installed libraries only through their umbrella headers.
#include "Kelvara3.h"
#include "Kelvara3Variational.h"

#include <cmath>
#include <iostream>

// Checks gate naming and circuit printing, then runs a one-parameter variational circuit and
// compares its Z0 expectation with the closed form; the exit status carries the verdict, 1 for a
// mismatch.
int main() {
    std::cout << Kelvara3::gate_type_name(Kelvara3::GateType::H) << '\n';
    std::cout << Kelvara3::QCircuit();
    if (!Kelvara3::is_single_gate(Kelvara3::GateType::H)) return 1;

    // RY(theta) on qubit 0 gives <Z0> = cos(theta).
    Kelvara3::VariationalQuantumCircuit vqc;
    vqc.set_Param({1});
    Kelvara3::VariationalQuantumGate ry;
    ry.qubits = {0};
    ry.gate_type = Kelvara3::GateType::RY;
    ry.param_num = 1;
    vqc << Kelvara3::VarionGatePair{ry, {std::vector<std::size_t>{0}}};
    const double theta = 0.3;
    Kelvara3::VarionResult result = vqc.apply_params(&theta, {1});
    const double z = result.expval_pauli_operator(Kelvara3::PauliOperator({"Z0"}, {1.0})).at(0);
    std::cout << z << '\n';
    // With theta = 0.3 both sides should be about 0.955336.
    return std::abs(z - std::cos(theta)) < 1e-12 ? 0 : 1;
}
