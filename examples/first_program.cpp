// Placeholder replaced as soon as circuits exist.
#include "Kelvara3.h"

#include <iostream>

int main() {
    std::cout << Kelvara3::gate_type_name(Kelvara3::GateType::H) << '\n';
    return 0;
}
