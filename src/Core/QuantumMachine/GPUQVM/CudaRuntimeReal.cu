// The real CUDA runtime behind the backend's device layer: runtime API only,
// device code for compute capability 8.6. The device code is one kernel (the
// gate functor over a range of groups) and one Thrust transform-reduce (the
// measurement and Kraus-operator sums), so nvcc compiles two device entry
// points, whatever the number of gate kinds.
#include <cuda_runtime.h>
#include <thrust/execution_policy.h>
#include <thrust/functional.h>
#include <thrust/iterator/counting_iterator.h>
#include <thrust/transform_reduce.h>

#include <cstdint>
#include <stdexcept>

#include "Core/QuantumMachine/GPUQVM/DeviceUsageTable.h"
#include "Core/Utilities/MadeOnce.h"
#include "CudaRuntime.h"

namespace QCuda {

namespace {

void check(cudaError_t status) {
    if (status != cudaSuccess) throw std::runtime_error(cudaGetErrorString(status));
}

cudaStream_t as_stream(Stream s) { return static_cast<cudaStream_t>(s); }

template <class Op>
__global__ void exec_gate_kernel(Op op, std::uint64_t first, std::uint64_t count) {
    const std::uint64_t i = static_cast<std::uint64_t>(blockIdx.x) * blockDim.x + threadIdx.x;
    if (i < count) op(first + i);
}

// Raw runtime memory rather than a Thrust device vector: Thrust frees in a
// noexcept destructor and throws when cudaFree fails, which ends the process
// when a backend is torn down after its device has faulted (every later call
// then fails). Here a failed free is dropped, and its error cleared so that
// the next launch check does not report it.
class DeviceBuffer final : public Buffer {
public:
    explicit DeviceBuffer(std::size_t bytes) : m_bytes(bytes) {
        check(cudaMalloc(&m_data, bytes == 0 ? 1 : bytes));
        // On the legacy stream, which the backend's non-blocking streams do
        // not wait for: done before any of them can touch the memory.
        cudaError_t status = cudaMemset(m_data, 0, bytes);
        if (status == cudaSuccess) status = cudaStreamSynchronize(nullptr);
        if (status != cudaSuccess) {
            release();
            check(status);
        }
    }
    ~DeviceBuffer() override { release(); }
    DeviceBuffer(const DeviceBuffer&) = delete;
    DeviceBuffer& operator=(const DeviceBuffer&) = delete;

    void* data() const override { return m_data; }
    std::size_t bytes() const override { return m_bytes; }

private:
    void release() noexcept {
        if (cudaFree(m_data) != cudaSuccess) (void)cudaGetLastError();
        m_data = nullptr;
    }

    void* m_data = nullptr;
    std::size_t m_bytes;
};

class RealRuntime final : public Runtime {
public:
    std::uint32_t registry_key() const override { return kGpuRegistryKey; }

    int device_count() override {
        int count = 0;
        check(cudaGetDeviceCount(&count));
        return count;
    }
    void set_device(int device) override { check(cudaSetDevice(device)); }
    void mem_get_info(std::size_t& free_bytes, std::size_t& total_bytes) override {
        check(cudaMemGetInfo(&free_bytes, &total_bytes));
    }

    Stream create_stream() override {
        cudaStream_t s = nullptr;
        check(cudaStreamCreateWithFlags(&s, cudaStreamNonBlocking));
        return s;
    }
    void destroy_stream(Stream stream) override { check(cudaStreamDestroy(as_stream(stream))); }
    void synchronize(Stream stream) override { check(cudaStreamSynchronize(as_stream(stream))); }

    std::unique_ptr<Buffer> allocate(std::size_t bytes) override {
        return std::make_unique<DeviceBuffer>(bytes);
    }
    void zero(Buffer& buffer, Stream stream) override {
        check(cudaMemsetAsync(buffer.data(), 0, buffer.bytes(), as_stream(stream)));
    }
    void copy_to_device(void* device, const void* host, std::size_t bytes, Stream stream) override {
        check(cudaMemcpyAsync(device, host, bytes, cudaMemcpyHostToDevice, as_stream(stream)));
    }
    void copy_to_host(void* host, const void* device, std::size_t bytes, Stream stream) override {
        check(cudaMemcpyAsync(host, device, bytes, cudaMemcpyDeviceToHost, as_stream(stream)));
    }

    bool can_access_peer(int device, int peer) override {
        int can = 0;
        check(cudaDeviceCanAccessPeer(&can, device, peer));
        return can != 0;
    }
    void enable_peer_access(int peer) override {
        const cudaError_t status = cudaDeviceEnablePeerAccess(peer, 0);
        if (status == cudaErrorPeerAccessAlreadyEnabled) {
            (void)cudaGetLastError();  // so the next check does not report it
            return;
        }
        check(status);
    }
    void disable_peer_access(int peer) override {
        const cudaError_t status = cudaDeviceDisablePeerAccess(peer);
        if (status == cudaErrorPeerAccessNotEnabled) {
            (void)cudaGetLastError();
            return;
        }
        check(status);
    }

    void launch(const GateOp& op, std::uint64_t first, std::uint64_t count, Stream stream) override {
        const LaunchShape shape = launch_shape(count);
        if (shape.blocks == 0) return;
        exec_gate_kernel<GateOp><<<static_cast<unsigned>(shape.blocks), static_cast<unsigned>(shape.threads), 0,
                                   as_stream(stream)>>>(op, first, count);
        check(cudaGetLastError());
    }

    double reduce(const NormOp& op, std::uint64_t count, Stream stream) override {
        return thrust::transform_reduce(thrust::cuda::par.on(as_stream(stream)),
                                        thrust::counting_iterator<std::uint64_t>(0),
                                        thrust::counting_iterator<std::uint64_t>(count), op, 0.0,
                                        thrust::plus<double>());
    }
};

}  // namespace

// Made on the first call, under the device choice's lock (held across fork),
// rather than as the library loads: a process that never asks for a GPU
// never talks to the driver. Never destroyed: a backend may outlive main.
Runtime& real_runtime() {
    static Kelvara3::Immortal<RealRuntime> runtime;
    return runtime.get([] { return RealRuntime(); });
}

}  // namespace QCuda
