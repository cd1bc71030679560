// The one thin layer through which the GPU backend reaches devices. Every CUDA
// runtime call of the backend is a member here, with two implementations: the
// real runtime (nvcc, CudaRuntimeReal.cu) and a host emulation
// (CudaRuntimeEmulated.cpp: Thrust's OpenMP system, fake devices with given
// free memory, streams that do nothing, launches that loop over the same
// functors). A failed call throws std::runtime_error with the runtime's text.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "GateKernels.h"

namespace QCuda {

// A stream of the runtime; null is never a created stream.
using Stream = void*;

// Device memory of one device, freed with the object.
class Buffer {
public:
    virtual ~Buffer() = default;
    virtual void* data() const = 0;
    virtual std::size_t bytes() const = 0;
};

class Runtime {
public:
    virtual ~Runtime() = default;

    // The registry under which this runtime's devices are shared between processes.
    virtual std::uint32_t registry_key() const = 0;

    virtual int device_count() = 0;
    // The calling thread's current device.
    virtual void set_device(int device) = 0;
    // Free and total bytes of the current device.
    virtual void mem_get_info(std::size_t& free_bytes, std::size_t& total_bytes) = 0;

    virtual Stream create_stream() = 0;
    virtual void destroy_stream(Stream stream) = 0;
    virtual void synchronize(Stream stream) = 0;

    // Zero-filled memory on the current device.
    virtual std::unique_ptr<Buffer> allocate(std::size_t bytes) = 0;
    virtual void zero(Buffer& buffer, Stream stream) = 0;
    virtual void copy_to_device(void* device, const void* host, std::size_t bytes, Stream stream) = 0;
    virtual void copy_to_host(void* host, const void* device, std::size_t bytes, Stream stream) = 0;

    virtual bool can_access_peer(int device, int peer) = 0;
    // From the current device to `peer`; enabling twice is no error.
    virtual void enable_peer_access(int peer) = 0;
    // Disabling what was never enabled is no error.
    virtual void disable_peer_access(int peer) = 0;

    // Runs op on groups first .. first + count - 1 with the launch shape of
    // `count` groups, queued on the stream of the current device.
    virtual void launch(const GateOp& op, std::uint64_t first, std::uint64_t count, Stream stream) = 0;
    // The sum of op over 0 .. count - 1, computed on the stream of the current
    // device; returns once the sum is on the host.
    virtual double reduce(const NormOp& op, std::uint64_t count, Stream stream) = 0;
};

// The process's real runtime (one object, kept for the life of the process).
// Without a CUDA build every call of it throws.
Runtime& real_runtime();

// A host emulation of devices with the given free bytes each.
std::shared_ptr<Runtime> make_emulated_runtime(const std::vector<std::size_t>& free_bytes_per_device);

// The runtime a backend constructed now uses: the emulation that
// set_emulated_devices chose, else the real runtime.
std::shared_ptr<Runtime> runtime_for_new_backend();

}  // namespace QCuda
