// The process-wide choice between the real runtime and emulated devices.
#include "Core/QuantumMachine/GPUQVM/QCudaDevices.h"

#include <mutex>

#include "Core/Utilities/ForkSafeLock.h"
#include "Core/Utilities/MadeOnce.h"

#include "Core/QuantumMachine/GPUQVM/DeviceRegistry.h"
#include "CudaRuntime.h"

namespace QCuda {

namespace {

struct Choice {
    std::shared_ptr<Runtime> emulation;  // null: the real runtime
};

std::mutex g_choice_mutex;
[[maybe_unused]] const bool g_choice_fork_safe = Kelvara3::hold_across_fork<g_choice_mutex>();

// With g_choice_mutex held.
Choice& choice() {
    static Kelvara3::Immortal<Choice> c;
    return c.get([] { return Choice(); });
}
[[maybe_unused]] const Choice& g_choice_on_load = choice();

}  // namespace

void set_emulated_devices(const std::vector<std::size_t>& free_bytes_per_device) {
    std::shared_ptr<Runtime> next;
    if (!free_bytes_per_device.empty()) next = make_emulated_runtime(free_bytes_per_device);
    {
        std::lock_guard<std::mutex> guard(g_choice_mutex);
        choice().emulation = std::move(next);
    }
    // The registry fills its slots from the first device count it sees. When
    // this process holds no emulated device, it leaves the registry, so that a
    // registry it alone used starts afresh with the new number of devices.
    DeviceRegistry& registry = DeviceRegistry::instance(kEmulatedRegistryKey);
    if (registry.held().empty()) registry.detach();
}

std::shared_ptr<Runtime> runtime_for_new_backend() {
    std::lock_guard<std::mutex> guard(g_choice_mutex);
    const Choice& c = choice();
    if (c.emulation) return c.emulation;
    // The real runtime lives as long as the process; the pointer owns nothing.
    return std::shared_ptr<Runtime>(std::shared_ptr<Runtime>(), &real_runtime());
}

}  // namespace QCuda
