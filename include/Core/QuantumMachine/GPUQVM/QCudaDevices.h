// Which devices the GPU backend runs on: the machine's GPUs through the CUDA
// runtime, or devices emulated on the host. The emulation runs the backend's
// own kernels in host loops, multi-device splits included, so programs can be
// developed and tested against the GPU backend on a machine without a GPU.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "Core/QuantumMachine/GPUQVM/DeviceUsageTable.h"

namespace QCuda {

// Emulated devices are shared between processes through a registry of their
// own, so a process that emulates devices never touches the real GPUs' table.
constexpr std::uint32_t kEmulatedRegistryKey = kGpuRegistryKey + 1;
static_assert(kEmulatedRegistryKey == 41597);

// Every GPU backend constructed after this call uses emulated devices, one per
// entry, each with the given free bytes (the backend keeps 300 MiB of every
// device free, so a device offers (free - 314572800) / 16 amplitudes). Backends
// constructed before keep the devices they had. An empty list returns to the
// real CUDA runtime.
void set_emulated_devices(const std::vector<std::size_t>& free_bytes_per_device);

// The memory survey of one device, as the runtime reports it.
struct device_status {
    int device_id = 0;
    std::size_t free_bytes = 0;
    std::size_t total_bytes = 0;
};

}  // namespace QCuda
