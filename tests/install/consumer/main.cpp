// Uses the installed library only through its umbrella header.
#include "Kelvara3.h"

#include <iostream>

int main() {
    std::cout << Kelvara3::gate_type_name(Kelvara3::GateType::H) << '\n';
    std::cout << Kelvara3::QCircuit();
    return Kelvara3::is_single_gate(Kelvara3::GateType::H) ? 0 : 1;
}
