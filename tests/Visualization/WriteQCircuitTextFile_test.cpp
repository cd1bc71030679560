// The picture file: banners between pictures, emptying an existing file, the
// failure line, and pictures presented to two files in one process.
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include "Core/QuantumCircuit/QProg.h"
#include "Core/QuantumCircuit/QuantumGate/CreateGate.h"
#include "Visualization/DrawPicture.h"
#include "Visualization/WriteQCircuitTextFile.h"

namespace {

namespace fs = std::filesystem;

// Compares picture files byte for byte with expected text, first by driving WriteQCircuitTextFile
// directly and then through DrawPicture::present(). A separator carries the number of the picture
// it closes and is written only when another picture follows, so the expected strings put
// banner(n) between pictures and nothing after the last one. read_file() opens in binary mode so
// that line ends are compared as stored. The present() tests draw one fixed circuit through
// present_bell(), which makes the texts interchangeable across files.
std::string banner(unsigned number) {
    return "\n\n\n//-----------------------  QCircuit_" + std::to_string(number) +
           " END -----------------------\n\n\n";
}

std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// A fresh directory per test, removed afterwards: the writers of present()
// live for the whole process, so every test names files of its own.
class PictureFile : public testing::Test {
protected:
    // The process id and test name together keep concurrently running tests apart. Removing the
    // directory first matters because a process id can recur and an interrupted run may have left
    // files behind.
    void SetUp() override {
        const auto* info = testing::UnitTest::GetInstance()->current_test_info();
        m_dir = fs::temp_directory_path() /
                ("kelvara_pictures_" + std::to_string(::getpid()) + "_" + info->name());
        fs::remove_all(m_dir);
        fs::create_directories(m_dir);
    }
    void TearDown() override { fs::remove_all(m_dir); }

    std::string path(const std::string& name) const { return (m_dir / name).string(); }

    fs::path m_dir;
};

TEST_F(PictureFile, OnePictureHasNoBanner) {
    {
        WriteQCircuitTextFile writer(path("one.txt"));
        writer.write("P0");
        EXPECT_EQ(read_file(path("one.txt")), "P0\n");  // flushed after each picture
    }
    // Destroying the writer must leave the file as it was, with no closing banner after the last
    // picture.
    EXPECT_EQ(read_file(path("one.txt")), "P0\n");
}

TEST_F(PictureFile, BannersCloseAndNumberThePreviousPictures) {
    WriteQCircuitTextFile writer(path("three.txt"));
    writer.write("A\nB");
    writer.write("C");
    writer.write("D");
    EXPECT_EQ(read_file(path("three.txt")), "A\nB\n" + banner(0) + "C\n" + banner(1) + "D\n");
}

TEST_F(PictureFile, AClosedWriterAppendsAndCountsOn) {
    WriteQCircuitTextFile writer(path("reopened.txt"));
    writer.write("A\nB");
    writer.close();
    // Writing after close() has to reopen the file without emptying it, and the count must
    // survive: C is preceded by banner(0) and D by banner(1), just as if the writer had stayed
    // open.
    writer.write("C");
    writer.close();
    // A second close() in a row must change neither the text nor the count.
    writer.close();
    writer.write("D");
    EXPECT_EQ(read_file(path("reopened.txt")), "A\nB\n" + banner(0) + "C\n" + banner(1) + "D\n");
}

TEST_F(PictureFile, EmptiesAnExistingFile) {
    // The temporary stream is destroyed at the end of this statement, so the old text is on disk
    // before the writer opens the same path.
    std::ofstream(path("old.txt")) << "an older picture\n";
    WriteQCircuitTextFile writer(path("old.txt"));
    writer.write("new");
    EXPECT_EQ(read_file(path("old.txt")), "new\n");
}

TEST_F(PictureFile, ReportsAFileThatCannotBeOpenedOnEveryWrite) {
    // The parent directory "no/such" does not exist, so opening fails. The last check also shows
    // that the writer does not create it.
    const std::string missing = path("no/such/dir.txt");
    WriteQCircuitTextFile writer(missing);
    const std::string line = "DrawText 58 write Can NOT open the output file: " + missing + "\n";
    testing::internal::CaptureStderr();
    EXPECT_NO_THROW(writer.write("P0"));
    EXPECT_NO_THROW(writer.write("P1"));
    // Two failed writes give the line twice: the first failure must neither silence the later one
    // nor throw.
    EXPECT_EQ(testing::internal::GetCapturedStderr(), line + line);
    EXPECT_FALSE(fs::exists(missing));
}

// The steps run in order: init() with the qubits, draw_by_layer(), then present(), whose return
// value is the picture. That text lacks the newline that ends it in the file, which is why the
// callers add one when comparing.
std::string present_bell(const std::string& file_name) {
    Kelvara3::QProg prog;
    prog << Kelvara3::create_gate("H", {0}, {}) << Kelvara3::create_gate("CNOT", {0, 1}, {});
    Kelvara3::DrawPicture picture(prog, {{"all", 1}}, 0);
    picture.init({0, 1}, {});
    picture.draw_by_layer();
    return picture.present(file_name);
}

TEST_F(PictureFile, PresentWritesEachNamedFileWithItsOwnCount) {
    const std::string first = path("first.txt");
    const std::string second = path("second.txt");
    std::ofstream(second) << "stale\n";

    // The calls alternate between the files to show that each name keeps its own count: p3 is the
    // second picture of the first file and p5 the second of the other, so both follow banner(0).
    // The stale text must vanish at p2 yet p5 must not empty the file again.
    const std::string p1 = present_bell(first);
    const std::string p2 = present_bell(second);
    const std::string p3 = present_bell(first);
    const std::string p4 = present_bell("");  // no file
    const std::string p5 = present_bell(second);

    EXPECT_EQ(read_file(first), p1 + "\n" + banner(0) + p3 + "\n");
    EXPECT_EQ(read_file(second), p2 + "\n" + banner(0) + p5 + "\n");
    EXPECT_EQ(p1, p4);
}

// The iterator's own descriptor is open while the directory is listed, so the result is one higher
// than the number open before the call.
std::size_t open_descriptors() {
    std::size_t count = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator("/proc/self/fd")) ++count;
    return count;
}

// Presenting to many files must not hold a descriptor per file: with only a
// few descriptors to spare, every file still receives its pictures.
TEST_F(PictureFile, PresentToManyFilesKeepsFewFilesOpen) {
    constexpr int kFiles = 40;
    rlimit saved{};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &saved), 0);
    rlimit tight = saved;
    // The limit bounds descriptor numbers. With descriptors 0 to 4 open the count is 6 and the
    // limit 14, leaving numbers 5 to 13 free, far fewer than the forty files.
    tight.rlim_cur = open_descriptors() + 8;
    // If the process already held many descriptors, the limit could exceed kFiles and the test
    // would pass even with every file kept open.
    ASSERT_LT(tight.rlim_cur, static_cast<rlim_t>(kFiles));
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &tight), 0);
    std::vector<std::string> pictures;
    // The second round returns to each file after all the others were used, so a file closed in
    // between must be reopened for appending with its count intact.
    for (int round = 0; round < 2; ++round) {
        for (int f = 0; f < kFiles; ++f) pictures.push_back(present_bell(path("many_" + std::to_string(f) + ".txt")));
    }
    // Only the soft limit was lowered, so an unprivileged process may raise it again. This comes
    // before the files are read back.
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &saved), 0);
    const std::string expected = pictures[0] + "\n" + banner(0) + pictures[0] + "\n";
    for (int f = 0; f < kFiles; ++f) {
        EXPECT_EQ(read_file(path("many_" + std::to_string(f) + ".txt")), expected) << f;
    }
}

TEST_F(PictureFile, PresentStillReturnsThePictureWhenTheFileCannotBeOpened) {
    const std::string missing = path("missing/picture.txt");
    testing::internal::CaptureStderr();
    const std::string text = present_bell(missing);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "DrawText 58 write Can NOT open the output file: " + missing + "\n");
    EXPECT_EQ(text, present_bell(""));
}

}  // namespace
