// Emulated devices of a build without the CUDA toolkit's Thrust: the backend
// still builds, and asking for emulated devices says why there are none.
#include <stdexcept>

#include "CudaRuntime.h"

namespace QCuda {

std::shared_ptr<Runtime> make_emulated_runtime(const std::vector<std::size_t>& /*free_bytes_per_device*/) {
    throw std::runtime_error("Kelvara3 was built without the CUDA toolkit; emulated devices are not available.");
}

}  // namespace QCuda
