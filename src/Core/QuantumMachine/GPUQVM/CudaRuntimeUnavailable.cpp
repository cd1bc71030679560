// The real runtime of a build without CUDA: the backend still builds, and any
// backend constructed without emulated devices reports why it cannot run.
#include <stdexcept>

#include "Core/QuantumMachine/GPUQVM/DeviceUsageTable.h"
#include "Core/Utilities/MadeOnce.h"
#include "CudaRuntime.h"

namespace QCuda {

namespace {

[[noreturn]] void unavailable() {
    throw std::runtime_error("Kelvara3 was built without CUDA; only emulated devices are available.");
}

class UnavailableRuntime final : public Runtime {
public:
    std::uint32_t registry_key() const override { return kGpuRegistryKey; }
    int device_count() override { unavailable(); }
    void set_device(int) override { unavailable(); }
    void mem_get_info(std::size_t&, std::size_t&) override { unavailable(); }
    Stream create_stream() override { unavailable(); }
    void destroy_stream(Stream) override { unavailable(); }
    void synchronize(Stream) override { unavailable(); }
    std::unique_ptr<Buffer> allocate(std::size_t) override { unavailable(); }
    void zero(Buffer&, Stream) override { unavailable(); }
    void copy_to_device(void*, const void*, std::size_t, Stream) override { unavailable(); }
    void copy_to_host(void*, const void*, std::size_t, Stream) override { unavailable(); }
    bool can_access_peer(int, int) override { unavailable(); }
    void enable_peer_access(int) override { unavailable(); }
    void disable_peer_access(int) override { unavailable(); }
    void launch(const GateOp&, std::uint64_t, std::uint64_t, Stream) override { unavailable(); }
    double reduce(const NormOp&, std::uint64_t, Stream) override { unavailable(); }
};

}  // namespace

// Made on the first call, under the device choice's lock (held across fork),
// rather than as the library loads: a process that never asks for a GPU
// never talks to the driver. Never destroyed: a backend may outlive main.
Runtime& real_runtime() {
    static Kelvara3::Immortal<UnavailableRuntime> runtime;
    return runtime.get([] { return UnavailableRuntime(); });
}

}  // namespace QCuda
