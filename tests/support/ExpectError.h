// Checks of the core's failures: the thrown message, and the one-line report
// written to the error stream before the throw.
#pragma once

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

// The message of the exception of type E (std::runtime_error unless named)
// that f throws, or "<nothing thrown>".
template <class E = std::runtime_error, class F>
std::string thrown_text(F&& f) {
    try {
        f();
    } catch (const E& e) {
        return e.what();
    }
    return "<nothing thrown>";
}

template <class F>
void expect_runtime_error(F&& f, const std::string& message) {
    try {
        f();
        ADD_FAILURE() << "no exception, expected: " << message;
    } catch (const std::runtime_error& e) {
        EXPECT_EQ(e.what(), message);
    }
}

// The error line written before the throw, and the thrown message.
template <class F>
void expect_reported(F&& f, const std::string& line, const std::string& message) {
    testing::internal::CaptureStderr();
    expect_runtime_error(f, message);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), line + "\n");
}
