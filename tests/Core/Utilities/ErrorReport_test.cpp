// The one-line failure report and the base-name helper.
#include "Core/Utilities/ErrorReport.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

namespace {

TEST(FileName, TakesTextAfterLastSeparator) {
    struct Case {
        const char* path;
        const char* expected;
    };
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

}  // namespace
