// Replays the reader's fuzzing corpus without libFuzzer: the seed programs
// and the regression inputs (tests/fuzz/regressions: inputs the fuzzer or
// users found, and the hostile inputs they stand for). Every input either
// reads, writes back and reads again to the same program, with equal state
// vectors where small enough to simulate, without writing a word, or is
// refused with a positioned CompilerError; never anything else.
#include "Compiler/CompilerError.h"
#include "Core/QuantumCircuit/QProg.h"
#include "support/VimraIRRoundTrip.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

std::vector<fs::path> inputs(const fs::path& folder) {
    std::vector<fs::path> files;
    for (const auto& entry : fs::directory_iterator(folder)) {
        if (entry.is_regular_file()) files.push_back(entry.path());
    }
    std::sort(files.begin(), files.end());
    return files;
}

std::string contents(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

struct Replayed {
    std::size_t read = 0;
    std::size_t refused = 0;
    std::vector<std::string> failures;
};

Replayed replay(const fs::path& folder) {
    Replayed out;
    for (const auto& file : inputs(folder)) {
        const std::string name = file.filename().string();
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        bool read = false;
        try {
            const Kelvara3::QProg program(contents(file), false);
            const std::string failure = vimrair_round_trip::failure(program);
            if (!failure.empty()) out.failures.push_back(name + ": " + failure);
            read = true;
            ++out.read;
        } catch (const CompilerParser::CompilerError& e) {
            if (!e.debugInfo() || e.debugInfo()->line == 0) out.failures.push_back(name + ": refused without a position");
            ++out.refused;
        } catch (const std::exception& e) {
            out.failures.push_back(name + ": refused with another exception: " + e.what());
        }
        const std::string said = testing::internal::GetCapturedStdout() + testing::internal::GetCapturedStderr();
        if (read && !said.empty()) out.failures.push_back(name + ": read, but wrote: " + said);
    }
    return out;
}

TEST(ReaderCorpus, SeedsReadAndSurviveTheRoundTrip) {
    const Replayed r = replay(KELVARA3_FUZZ_DIR "/seeds");
    for (const auto& failure : r.failures) ADD_FAILURE() << failure;
    EXPECT_GT(r.read, 0u);
    EXPECT_EQ(r.refused, 0u);
}

TEST(ReaderCorpus, RegressionsRoundTripOrAreRefusedWithCompilerError) {
    const Replayed r = replay(KELVARA3_FUZZ_DIR "/regressions");
    for (const auto& failure : r.failures) ADD_FAILURE() << failure;
    // Both outcomes are represented: a folder emptied by mistake fails.
    EXPECT_GT(r.read, 0u);
    EXPECT_GT(r.refused, 0u);
}

}  // namespace
