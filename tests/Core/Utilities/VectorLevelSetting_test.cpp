// KELVARA3_SIMD in a fresh process (vector_level_setting.cpp): a narrower
// level is taken in silence; a value that names no level, or a level that the
// processor or the build lacks, is named in one line on stderr and the widest
// level there is runs.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

extern char** environ;

namespace {

struct Output {
    std::string out;
    std::string err;
};

std::string drain(int fd) {
    std::string text;
    char buffer[512];
    ssize_t n;
    while ((n = read(fd, buffer, sizeof buffer)) > 0) text.append(buffer, static_cast<std::size_t>(n));
    close(fd);
    return text;
}

// Runs the program with KELVARA3_SIMD set to `value`, or unset.
Output run_with(const std::optional<std::string>& value) {
    std::vector<std::string> env;
    for (char** e = environ; *e != nullptr; ++e) {
        if (std::strncmp(*e, "KELVARA3_SIMD=", 14) != 0) env.emplace_back(*e);
    }
    if (value) env.push_back("KELVARA3_SIMD=" + *value);
    std::vector<char*> envp;
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    int out[2], err[2];
    if (pipe(out) != 0 || pipe(err) != 0) throw std::runtime_error("pipe failed");
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(out[1], 1);
        dup2(err[1], 2);
        char* argv[] = {const_cast<char*>(KELVARA3_LEVEL_PROGRAM), nullptr};
        execve(KELVARA3_LEVEL_PROGRAM, argv, envp.data());
        _exit(127);
    }
    close(out[1]);
    close(err[1]);
    Output o{drain(out[0]), drain(err[0])};
    int status = 0;
    waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) o.out = "failed: " + o.out;
    return o;
}

// What this processor and this build have, found here independently.
int available_level() {
#if defined(__GNUC__) && !defined(__clang__) && defined(__x86_64__)
    __builtin_cpu_init();
    int processor = __builtin_cpu_supports("avx2") ? 1 : 0;
    if (processor == 1 && __builtin_cpu_supports("avx512f")) processor = 2;
    return std::min(processor, KELVARA3_TEST_BUILT_LEVEL);
#else
    return 0;
#endif
}

TEST(VectorLevelSetting, NarrowerLevelsAreTakenAndOthersNamedOnceOnStderr) {
    const int available = available_level();
    const char* const names[] = {"generic", "avx2", "avx512"};
    struct Case {
        std::optional<std::string> value;
        int level;
        bool named;
    };
    const std::vector<Case> cases = {
        {std::nullopt, available, false},
        {"", available, false},
        {"generic", 0, false},
        {"avx2", std::min(available, 1), available < 1},
        {"avx512", available, available < 2},
        {"banana", available, true},
        {"GENERIC", available, true},
        {" generic", available, true},
        {"avx2\n", available, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value ? "KELVARA3_SIMD=\"" + *c.value + "\"" : "KELVARA3_SIMD unset");
        const Output o = run_with(c.value);
        EXPECT_EQ(o.out, std::to_string(c.level) + "\n");
        if (!c.named) {
            EXPECT_EQ(o.err, "");
            continue;
        }
        // One line, naming the setting and the level that runs instead.
        ASSERT_FALSE(o.err.empty());
        EXPECT_EQ(std::count(o.err.begin(), o.err.end(), '\n'), 1) << o.err;
        EXPECT_EQ(o.err.rfind("kelvara: KELVARA3_SIMD=\"", 0), 0u) << o.err;
        EXPECT_NE(o.err.find(std::string("; running at ") + names[available] + "\n"), std::string::npos) << o.err;
    }
}

}  // namespace
