// Uses the installed GPU backend through the umbrella header: the real CUDA
// runtime (linked statically when the package was built with CUDA; this
// machine may have no driver) and emulated devices on a registry key of this
// process.
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <iostream>
#include <stdexcept>

#include "Kelvara3.h"

int main() {
    try {
        QStateGPU real;
        std::cout << "real runtime: " << real.device().device_count() << " devices\n";
    } catch (const std::runtime_error& e) {
        std::cout << "real runtime: " << e.what() << '\n';
    }

    const auto key = static_cast<std::uint32_t>(0x70000000u | (static_cast<std::uint32_t>(getpid()) & 0xFFFFFFu));
    DeviceRegistryKeyOverride own_key(QCuda::kEmulatedRegistryKey, key);
    QCuda::set_emulated_devices({314572800 + 16 * 2, 314572800 + 16 * 2});
    bool ok = false;
    {
        Kelvara3::QuantumState<QStateGPU> vm;
        vm.state().init_state(2, {});
        vm.process_gate(Kelvara3::QGate(Kelvara3::GateType::H, {0}, {}));
        vm.process_gate(Kelvara3::QGate(Kelvara3::GateType::CNOT, {0, 1}, {}));
        const auto psi = vm.state().get_state_vector();
        ok = vm.state().device().slices().size() == 2 && std::abs(std::abs(psi[3]) - std::sqrt(0.5)) < 1e-12;
        std::cout << "emulated Bell state: " << psi[0] << ' ' << psi[3] << '\n';
    }
    QCuda::set_emulated_devices({});
    DeviceRegistry::instance(key).detach();
    return ok ? 0 : 1;
}
