// The host emulation of the device layer: devices with the free memory the
// caller gives, memory from Thrust's OpenMP system, streams that do nothing
// (every call completes before it returns), and launches that run the same
// functors as the device code in host loops, on the OpenMP team when a launch
// is large. A process that emulates devices shares them through a registry of
// its own, so it never touches the table of the machine's real GPUs.
#include <thrust/for_each.h>
#include <thrust/functional.h>
#include <thrust/iterator/counting_iterator.h>
#include <thrust/system/omp/execution_policy.h>
#include <thrust/system/omp/memory.h>
#include <thrust/transform_reduce.h>

#include <algorithm>
#include <cstring>
#include <mutex>
#include <set>
#include <stdexcept>
#include <utility>

#include "Core/QuantumMachine/GPUQVM/QCudaDevices.h"
#include "Core/Utilities/ForkSafeLock.h"
#include "CudaRuntime.h"

namespace QCuda {

namespace {

// Launches and sums below this many groups run on the calling thread: an
// OpenMP region costs more than the work.
constexpr std::uint64_t kParallelGroups = std::uint64_t{1} << 14;

// Guards every emulation's memory bookkeeping: one lock for all, so that it
// can be held across a fork (buffers go on every thread).
std::mutex g_memory_mutex;
[[maybe_unused]] const bool g_memory_fork_safe = Kelvara3::hold_across_fork<g_memory_mutex>();

// The memory each emulated device has left, shared with the buffers that
// return their bytes when they go.
struct DeviceMemory {
    std::vector<std::size_t> total;
    std::vector<std::size_t> used;
    std::vector<std::set<int>> peers;
};

class EmulatedBuffer final : public Buffer {
public:
    // Thrust's allocation of its OpenMP system, zeroed here: a vector would
    // fill it in an OpenMP region, which costs more than a small buffer.
    EmulatedBuffer(std::shared_ptr<DeviceMemory> memory, int device, std::size_t bytes)
        : m_memory(std::move(memory)),
          m_device(device),
          m_data(thrust::omp::malloc(std::max<std::size_t>(bytes, 1))),
          m_bytes(bytes) {
        if (m_data.get() == nullptr) throw std::runtime_error("out of memory");
        std::memset(m_data.get(), 0, bytes);
    }
    ~EmulatedBuffer() override {
        thrust::omp::free(m_data);
        std::lock_guard<std::mutex> guard(g_memory_mutex);
        m_memory->used[static_cast<std::size_t>(m_device)] -= m_bytes;
    }
    EmulatedBuffer(const EmulatedBuffer&) = delete;
    EmulatedBuffer& operator=(const EmulatedBuffer&) = delete;

    void* data() const override { return m_data.get(); }
    std::size_t bytes() const override { return m_bytes; }

private:
    std::shared_ptr<DeviceMemory> m_memory;
    int m_device;
    thrust::omp::pointer<void> m_data;
    std::size_t m_bytes;
};

// Like the real runtime, the current device belongs to the calling thread.
thread_local int t_current_device = 0;

class EmulatedRuntime final : public Runtime {
public:
    explicit EmulatedRuntime(const std::vector<std::size_t>& free_bytes) : m_memory(std::make_shared<DeviceMemory>()) {
        m_memory->total = free_bytes;
        m_memory->used.assign(free_bytes.size(), 0);
        m_memory->peers.resize(free_bytes.size());
    }

    std::uint32_t registry_key() const override { return kEmulatedRegistryKey; }
    int device_count() override { return static_cast<int>(m_memory->total.size()); }
    void set_device(int device) override {
        check_device(device);
        t_current_device = device;
    }
    void mem_get_info(std::size_t& free_bytes, std::size_t& total_bytes) override {
        const auto d = static_cast<std::size_t>(current());
        std::lock_guard<std::mutex> guard(g_memory_mutex);
        total_bytes = m_memory->total[d];
        free_bytes = total_bytes - m_memory->used[d];
    }

    Stream create_stream() override { return this; }
    void destroy_stream(Stream) override {}
    void synchronize(Stream) override {}

    std::unique_ptr<Buffer> allocate(std::size_t bytes) override {
        const int device = current();
        {
            std::lock_guard<std::mutex> guard(g_memory_mutex);
            const auto d = static_cast<std::size_t>(device);
            if (bytes > m_memory->total[d] - m_memory->used[d]) throw std::runtime_error("out of memory");
            m_memory->used[d] += bytes;
        }
        try {
            return std::make_unique<EmulatedBuffer>(m_memory, device, bytes);
        } catch (...) {
            std::lock_guard<std::mutex> guard(g_memory_mutex);
            m_memory->used[static_cast<std::size_t>(device)] -= bytes;
            throw;
        }
    }
    void zero(Buffer& buffer, Stream) override { std::memset(buffer.data(), 0, buffer.bytes()); }
    void copy_to_device(void* device, const void* host, std::size_t bytes, Stream) override {
        if (bytes != 0) std::memcpy(device, host, bytes);
    }
    void copy_to_host(void* host, const void* device, std::size_t bytes, Stream) override {
        if (bytes != 0) std::memcpy(host, device, bytes);
    }

    bool can_access_peer(int device, int peer) override {
        check_device(device);
        check_device(peer);
        return device != peer;
    }
    void enable_peer_access(int peer) override {
        check_device(peer);
        const int device = current();
        if (device == peer) throw std::runtime_error("invalid argument");
        std::lock_guard<std::mutex> guard(g_memory_mutex);
        m_memory->peers[static_cast<std::size_t>(device)].insert(peer);
    }
    void disable_peer_access(int peer) override {
        check_device(peer);
        const int device = current();
        std::lock_guard<std::mutex> guard(g_memory_mutex);
        m_memory->peers[static_cast<std::size_t>(device)].erase(peer);
    }

    void launch(const GateOp& op, std::uint64_t first, std::uint64_t count, Stream) override {
        if (count < kParallelGroups) {
            for (std::uint64_t g = first; g < first + count; ++g) op(g);
            return;
        }
        thrust::for_each_n(thrust::omp::par, thrust::counting_iterator<std::uint64_t>(first), count, op);
    }

    double reduce(const NormOp& op, std::uint64_t count, Stream) override {
        if (count < kParallelGroups) {
            double sum = 0.0;
            for (std::uint64_t g = 0; g < count; ++g) sum += op(g);
            return sum;
        }
        return thrust::transform_reduce(thrust::omp::par, thrust::counting_iterator<std::uint64_t>(0),
                                        thrust::counting_iterator<std::uint64_t>(count), op, 0.0,
                                        thrust::plus<double>());
    }

private:
    void check_device(int device) const {
        if (device < 0 || static_cast<std::size_t>(device) >= m_memory->total.size()) {
            throw std::runtime_error("invalid device ordinal");
        }
    }
    int current() const {
        check_device(t_current_device);
        return t_current_device;
    }

    std::shared_ptr<DeviceMemory> m_memory;
};

}  // namespace

std::shared_ptr<Runtime> make_emulated_runtime(const std::vector<std::size_t>& free_bytes_per_device) {
    return std::make_shared<EmulatedRuntime>(free_bytes_per_device);
}

}  // namespace QCuda
