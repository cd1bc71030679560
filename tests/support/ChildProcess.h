// A forked child process for tests of cross-process behaviour. The child runs
// a function and leaves with _exit, never through the test framework: it
// reports a failure as text (empty when all went well), which the parent reads
// back, or it dies by a signal, which the parent sees in the exit status.
// Two pipes let the parent and the child wait for each other.
#pragma once

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <exception>
#include <fstream>
#include <functional>
#include <stdexcept>
#include <string>
#include <thread>

class ChildProcess {
public:
    // The child's side of the pipes.
    class Side {
    public:
        // Tells the parent that the child reached a point (see wait_signal).
        void signal_parent() const {
            const char c = 1;
            [[maybe_unused]] ssize_t n = write(m_to_parent, &c, 1);
        }
        // Waits until the parent calls release(); false when the parent is gone.
        bool wait_parent() const {
            char c = 0;
            return read(m_from_parent, &c, 1) == 1;
        }

    private:
        friend class ChildProcess;
        int m_to_parent = -1;
        int m_from_parent = -1;
    };

    struct Outcome {
        bool timed_out = false;
        bool exited = false;
        int exit_code = -1;
        int signal = 0;       // the signal that ended it, or 0
        std::string report;   // what the child's function returned
    };

    explicit ChildProcess(const std::function<std::string(const Side&)>& body) {
        int up[2], down[2], report[2];
        if (pipe(up) != 0 || pipe(down) != 0 || pipe(report) != 0) {
            throw std::runtime_error("pipe failed");
        }
        m_pid = fork();
        if (m_pid < 0) throw std::runtime_error("fork failed");
        if (m_pid == 0) {
            close(up[0]);
            close(down[1]);
            close(report[0]);
            Side side;
            side.m_to_parent = up[1];
            side.m_from_parent = down[0];
            std::string text;
            try {
                text = body(side);
            } catch (const std::exception& e) {
                text = std::string("exception: ") + e.what();
            } catch (...) {
                text = "unknown exception";
            }
            for (std::size_t done = 0; done < text.size();) {
                const ssize_t n = write(report[1], text.data() + done, text.size() - done);
                if (n <= 0) break;
                done += static_cast<std::size_t>(n);
            }
            _exit(text.empty() ? 0 : 1);
        }
        close(up[1]);
        close(down[0]);
        close(report[1]);
        m_from_child = up[0];
        m_to_child = down[1];
        m_report = report[0];
    }

    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    ~ChildProcess() {
        if (!m_reaped) {
            ::kill(m_pid, SIGKILL);
            waitpid(m_pid, nullptr, 0);
        }
        close(m_from_child);
        close(m_to_child);
        close(m_report);
    }

    pid_t pid() const { return m_pid; }

    // Waits for the child's signal_parent(); false when it ended first or
    // nothing came within the timeout.
    bool wait_signal(std::chrono::milliseconds timeout = std::chrono::seconds(60)) {
        const auto until = std::chrono::steady_clock::now() + timeout;
        for (;;) {
            timeval tv{0, 10000};
            fd_set fds;
            FD_ZERO(&fds);
            FD_SET(m_from_child, &fds);
            if (select(m_from_child + 1, &fds, nullptr, nullptr, &tv) > 0) {
                char c = 0;
                return read(m_from_child, &c, 1) == 1;
            }
            if (std::chrono::steady_clock::now() >= until) return false;
        }
    }

    // Lets a child waiting in wait_parent() go on.
    void release() {
        const char c = 1;
        [[maybe_unused]] ssize_t n = write(m_to_child, &c, 1);
    }

    void kill(int signal) { ::kill(m_pid, signal); }

    // Waits until the child sleeps (in a blocking call such as wait_parent);
    // false when it ended or did not sleep within the timeout.
    bool wait_asleep(std::chrono::milliseconds timeout = std::chrono::seconds(60)) {
        const std::string path = "/proc/" + std::to_string(m_pid) + "/stat";
        const auto until = std::chrono::steady_clock::now() + timeout;
        while (std::chrono::steady_clock::now() < until) {
            std::ifstream in(path);
            std::string stat;
            if (!std::getline(in, stat)) return false;
            // "pid (name) state ...": the state follows the last ')'.
            const auto close = stat.rfind(')');
            if (close != std::string::npos && close + 2 < stat.size()) {
                const char state = stat[close + 2];
                if (state == 'S') return true;
                if (state == 'Z' || state == 'X') return false;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return false;
    }

    // Waits for the child to end; after the timeout it is killed.
    Outcome wait(std::chrono::milliseconds timeout = std::chrono::seconds(120)) {
        Outcome out;
        const auto until = std::chrono::steady_clock::now() + timeout;
        int status = 0;
        for (;;) {
            const pid_t r = waitpid(m_pid, &status, WNOHANG);
            if (r == m_pid) break;
            if (std::chrono::steady_clock::now() >= until) {
                ::kill(m_pid, SIGKILL);
                waitpid(m_pid, &status, 0);
                out.timed_out = true;
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        m_reaped = true;
        out.exited = WIFEXITED(status);
        if (out.exited) out.exit_code = WEXITSTATUS(status);
        if (WIFSIGNALED(status)) out.signal = WTERMSIG(status);
        char buffer[512];
        ssize_t n;
        while ((n = read(m_report, buffer, sizeof buffer)) > 0) {
            out.report.append(buffer, static_cast<std::size_t>(n));
        }
        return out;
    }

private:
    pid_t m_pid = -1;
    bool m_reaped = false;
    int m_from_child = -1;
    int m_to_child = -1;
    int m_report = -1;
};
