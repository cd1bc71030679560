// Helpers of the hostile-input tests of the text front end: silenced streams
// for whole batches of inputs, and long repetitive inputs.
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <string>

namespace hostile_input {

// Silences the reports of a whole batch of inputs.
class Quiet {
public:
    Quiet() {
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
    }
    ~Quiet() {
        testing::internal::GetCapturedStdout();
        testing::internal::GetCapturedStderr();
    }
    Quiet(const Quiet&) = delete;
    Quiet& operator=(const Quiet&) = delete;
};

inline std::string repeated(const std::string& s, std::size_t n) {
    std::string out;
    out.reserve(s.size() * n);
    for (std::size_t i = 0; i < n; ++i) out += s;
    return out;
}

}  // namespace hostile_input
