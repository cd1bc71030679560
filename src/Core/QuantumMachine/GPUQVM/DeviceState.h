// What one device in use holds: its slice of the state, its stream, the
// buffers the gate kernels read (matrix, qubits, slice table, oracle scratch)
// and the functor of each gate kind.
#pragma once

#include <cstdint>
#include <map>
#include <memory>

#include "Core/QuantumCircuit/QuantumGate/GateType.h"
#include "CudaRuntime.h"
#include "GateFunctors.h"

namespace QCuda {

// Entries of the buffers each device starts with: 64 qubits, a 32 x 32 matrix.
constexpr std::size_t kQubitBufferEntries = 64;
constexpr std::size_t kMatrixBufferEntries = 1024;

struct device_state {
    device_state(Runtime& runtime, int id);
    ~device_state();
    device_state(const device_state&) = delete;
    device_state& operator=(const device_state&) = delete;

    Amplitude* slice_data() const { return static_cast<Amplitude*>(slice->data()); }
    Amplitude* matrix_data() const { return static_cast<Amplitude*>(matrix->data()); }
    std::uint64_t* qubit_data() const { return static_cast<std::uint64_t*>(qubits->data()); }

    // A matrix buffer of at least `entries` entries (a general gate of more
    // than 5 targets needs more than the first one holds).
    void reserve_matrix(std::size_t entries);
    // A scratch buffer of at least `entries` amplitudes.
    Amplitude* reserve_scratch(std::size_t entries);

    Runtime* runtime;
    int device_id;
    std::uint64_t amplitude_count = 0;
    std::uint64_t first_index = 0;
    Stream stream = nullptr;
    std::unique_ptr<Buffer> slice;
    std::unique_ptr<Buffer> matrix;
    std::unique_ptr<Buffer> qubits;
    std::unique_ptr<Buffer> table;
    std::unique_ptr<Buffer> scratch;
    // The whole state as this device's kernels reach it.
    AmplitudeView view;

    std::map<Kelvara3::GateType, std::unique_ptr<BaseGateFun>> functors;
    std::unique_ptr<CORACLEFun> controlled_oracle;
    std::unique_ptr<MeasureFun> measure;
    std::unique_ptr<NormlizeFun> normalize;
};

}  // namespace QCuda
