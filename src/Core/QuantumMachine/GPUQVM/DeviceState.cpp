// Creation and release of one device's stream and buffers.
#include "DeviceState.h"

#include <algorithm>

namespace QCuda {

device_state::device_state(Runtime& rt, int id) : runtime(&rt), device_id(id) {
    runtime->set_device(id);
    stream = runtime->create_stream();
}

device_state::~device_state() {
    // Memory and stream go with the device current, as the runtime wants.
    try {
        runtime->set_device(device_id);
        scratch.reset();
        table.reset();
        qubits.reset();
        matrix.reset();
        slice.reset();
        runtime->destroy_stream(stream);
    } catch (...) {
        // Teardown of a device that failed: nothing more can be given back.
    }
}

void device_state::reserve_matrix(std::size_t entries) {
    if (matrix && matrix->bytes() >= entries * sizeof(Amplitude)) return;
    runtime->set_device(device_id);
    matrix = runtime->allocate(std::max(entries, kMatrixBufferEntries) * sizeof(Amplitude));
}

Amplitude* device_state::reserve_scratch(std::size_t entries) {
    if (!scratch || scratch->bytes() < entries * sizeof(Amplitude)) {
        runtime->set_device(device_id);
        scratch.reset();
        scratch = runtime->allocate(entries * sizeof(Amplitude));
    }
    return static_cast<Amplitude*>(scratch->data());
}

}  // namespace QCuda
