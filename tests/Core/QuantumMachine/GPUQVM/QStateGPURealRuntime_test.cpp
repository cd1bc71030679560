// The backend on the real runtime of this build. On a machine without a CUDA
// driver (CI's), the CUDA build's runtime cannot count devices and the
// constructor throws the runtime's own text; a build without CUDA says so.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include "Core/QuantumMachine/GPUQVM/QStateGPU.h"
#include "support/ExpectError.h"

namespace {

TEST(QStateGPURealRuntime, ConstructionWithoutADriverThrowsTheRuntimesText) {
    QCuda::set_emulated_devices({});
#if KELVARA3_TEST_CUDA_BUILT
    if (void* driver = dlopen("libcuda.so.1", RTLD_LAZY)) {
        dlclose(driver);
        GTEST_SKIP() << "a CUDA driver is installed here";
    }
    expect_runtime_error([] { QStateGPU gpu; }, "CUDA driver version is insufficient for CUDA runtime version");
#else
    expect_runtime_error([] { QStateGPU gpu; }, "Kelvara3 was built without CUDA; only emulated devices are available.");
#endif
}

}  // namespace
