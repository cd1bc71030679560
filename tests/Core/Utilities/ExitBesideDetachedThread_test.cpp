// Processes whose main returns while a detached thread works inside the
// library (exit_beside_detached_thread.cpp) end with main's status: the exit
// handlers destroy nothing that thread reads. Runs two at a time, with main
// returning at moments spread over the thread's rounds; each run under a
// deadline far beyond its moments of work.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr int kRuns = 120;
constexpr int kAtOnce = 2;
constexpr std::chrono::seconds kDeadline{60};

pid_t start(long wait_us) {
    const std::string wait = std::to_string(wait_us);
    const pid_t pid = fork();
    if (pid == 0) {
        execl(KELVARA3_EXIT_PROGRAM, KELVARA3_EXIT_PROGRAM, wait.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    return pid;
}

// "exit 0", "signal N", "exit N" or "hung" (then killed).
std::string finish(pid_t pid) {
    const auto until = std::chrono::steady_clock::now() + kDeadline;
    int status = 0;
    while (waitpid(pid, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() >= until) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            return "hung";
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    if (WIFSIGNALED(status)) return "signal " + std::to_string(WTERMSIG(status));
    return "exit " + std::to_string(WEXITSTATUS(status));
}

TEST(ExitBesideDetachedThread, MainReturnsWhileTheThreadWorksAndTheProcessEndsCleanly) {
    int failures = 0;
    for (int run = 0; run < kRuns && failures < 3; run += kAtOnce) {
        std::vector<pid_t> pids;
        // 0 to about 3 ms after the first round: a round takes about as long.
        for (int k = 0; k < kAtOnce; ++k) pids.push_back(start(((run + k) * 277L) % 3000));
        for (std::size_t k = 0; k < pids.size(); ++k) {
            ASSERT_GT(pids[k], 0) << "fork failed";
            const std::string outcome = finish(pids[k]);
            if (outcome != "exit 0") {
                ADD_FAILURE() << "run " << run + static_cast<int>(k) + 1 << ": " << outcome;
                ++failures;
            }
        }
    }
}

}  // namespace
