// The one-line failure report and the base-name helper.
#include "Core/Utilities/ErrorReport.h"

#include <gtest/gtest.h>

#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

// Checks how a source path is cut to its base name, and how a failure is written to stderr as one
// line of file name, line number, function and message. The reporting tests capture stderr, make
// the calls, then compare the captured text. The last one writes from several threads and parses
// each line back to its writer.
TEST(FileName, TakesTextAfterLastSeparator) {
    struct Case {
        const char* path;
        const char* expected;
    };
    // A backslash separates only in a path with no forward slash, and a path ending in a separator
    // gives an empty name.
    const Case cases[] = {
        {"plain.cpp", "plain.cpp"},
        {"/a/b/QGate.h", "QGate.h"},
        {"a/b\\c.h", "b\\c.h"},  // a backslash after the last slash stays
        {"C:\\src\\x.cpp", "x.cpp"},
        {"dir/", ""},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(Kelvara3::_file_name(c.path), c.expected) << c.path;
}

TEST(ReportError, WritesOneLineAndThrowsMessageAlone) {
    testing::internal::CaptureStderr();
    try {
        Kelvara3::report_error("/x/y/QGate.cpp", 44, "QGate", "Oracle gate arg error.");
        FAIL() << "no exception";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Oracle gate arg error.");
    }
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "QGate.cpp 44 QGate Oracle gate arg error.\n");
}

TEST(ReportError, LinesWrittenFromSeveralThreadsAtOnceStayWhole) {
    constexpr int kThreads = 8;
    constexpr int kLines = 200;
    // Long enough that a line written piece by piece would interleave.
    const std::string message(300, 'm');
    testing::internal::CaptureStderr();
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&message, t] {
            const std::string function = "worker" + std::to_string(t);
            for (int i = 0; i < kLines; ++i) Kelvara3::write_error_line("/src/Batch.cpp", 7, function.c_str(), message);
        });
    }
    // Joining before the capture is read ensures that every worker's lines are in it.
    for (std::thread& thread : threads) thread.join();
    std::istringstream captured(testing::internal::GetCapturedStderr());
    std::vector<int> lines_of(kThreads, 0);
    std::string line;
    while (std::getline(captured, line)) {
        const std::string head = "Batch.cpp 7 worker";
        ASSERT_EQ(line.compare(0, head.size(), head), 0) << line;
        // For "Batch.cpp 7 worker3 mmm", head covers 18 characters, the blank is at index 19, and
        // the text between gives t = 3.
        const std::size_t blank = line.find(' ', head.size());
        ASSERT_NE(blank, std::string::npos) << line;
        const int t = std::stoi(line.substr(head.size(), blank - head.size()));
        ASSERT_EQ(line.substr(blank + 1), message) << line;
        ++lines_of.at(static_cast<std::size_t>(t));
    }
    // Exact counts per thread also catch lost or repeated lines, which the checks on each line
    // would pass.
    for (int t = 0; t < kThreads; ++t) EXPECT_EQ(lines_of[static_cast<std::size_t>(t)], kLines) << t;
}

}  // namespace
