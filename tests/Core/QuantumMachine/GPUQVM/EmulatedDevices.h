// Emulated GPUs for the backend's tests. Each fixture emulates devices on a
// registry key of its own process (never the emulation's real key 41597), so
// test binaries running at once never share devices.
#pragma once

#include <gtest/gtest.h>

#include <complex>
#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include "Core/QuantumMachine/GPUQVM/QCudaDevices.h"
#include "RegistryTestKey.h"

// Every device keeps this many bytes free.
constexpr std::size_t kDeviceReserve = 314572800;

// Free bytes of a device that offers exactly `amplitudes` amplitudes.
inline std::size_t offering(std::size_t amplitudes) { return kDeviceReserve + 16 * amplitudes; }

class EmulatedGpuTest : public ::testing::Test {
protected:
    // One device that holds any state of the tests.
    void SetUp() override { emulate({std::size_t{1} << 12}); }
    void TearDown() override { QCuda::set_emulated_devices({}); }

    // Backends constructed from now on see devices offering these amplitudes.
    static void emulate(const std::vector<std::size_t>& amplitudes_per_device) {
        std::vector<std::size_t> bytes;
        for (const std::size_t a : amplitudes_per_device) bytes.push_back(offering(a));
        QCuda::set_emulated_devices(bytes);
    }

    DeviceRegistry& registry() { return m_key.registry(); }

private:
    TestRegistryKey m_key;
    DeviceRegistryKeyOverride m_override{QCuda::kEmulatedRegistryKey, m_key.value()};
};

// Parameterised: false on one device, true on the devices of `split`.
class OneOrSplitDevices : public EmulatedGpuTest, public ::testing::WithParamInterface<bool> {
protected:
    explicit OneOrSplitDevices(std::vector<std::size_t> split) : m_split(std::move(split)) {}
    void SetUp() override {
        if (GetParam()) {
            emulate(m_split);
        } else {
            EmulatedGpuTest::SetUp();
        }
    }

private:
    std::vector<std::size_t> m_split;
};

inline std::string one_or_split_name(const ::testing::TestParamInfo<bool>& info) {
    return info.param ? "Split" : "One";
}

using Amps = std::vector<std::complex<double>>;

inline void expect_amps_near(const Amps& actual, const Amps& expected, double tol) {
    ASSERT_EQ(actual.size(), expected.size());
    for (std::size_t i = 0; i < actual.size(); ++i) {
        EXPECT_NEAR(std::abs(actual[i] - expected[i]), 0.0, tol) << "amplitude " << i;
    }
}
