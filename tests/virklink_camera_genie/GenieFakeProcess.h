#pragma once
// A child process for the Genie tests and benchmark, started by fork/exec and stopped by its
// process id: Aravis's fake GigE Vision camera (genie_fake_camera) or the stream-writer helper.
// start() waits for the first output line the child prints when it is ready.
//
// Threading: one thread owns the object.

#include <chrono>
#include <csignal>
#include <cstdio>
#include <string>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

namespace kestryl::test {

class ChildProcess {
public:
    ChildProcess(std::string program, std::vector<std::string> args)
        : program_(std::move(program)), args_(std::move(args)) {}
    ~ChildProcess() { stop(); }
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    // Starts the child and waits for a line starting with `ready`; false (child stopped) when it
    // ended or said nothing within the time-out.
    bool start(const std::string& ready, std::chrono::milliseconds timeout = std::chrono::seconds(20)) {
        int fds[2];
        if (::pipe(fds) != 0)
            return false;
        pid_ = ::fork();
        if (pid_ == 0) {
            ::dup2(fds[1], STDOUT_FILENO);
            ::close(fds[0]);
            ::close(fds[1]);
            std::vector<char*> argv{const_cast<char*>(program_.c_str())};
            for (auto& a : args_)
                argv.push_back(const_cast<char*>(a.c_str()));
            argv.push_back(nullptr);
            ::execv(program_.c_str(), argv.data());
            ::_exit(127);
        }
        ::close(fds[1]);
        out_ = fds[0];
        std::string line;
        if (!readLine(line, timeout) || line.rfind(ready, 0) != 0) {
            stop();
            return false;
        }
        return true;
    }

    // The next output line; false at the end of the output or after the time-out.
    bool readLine(std::string& line, std::chrono::milliseconds timeout = std::chrono::seconds(20)) {
        line.clear();
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        for (;;) {
            if (const auto at = buffer_.find('\n'); at != std::string::npos) {
                line = buffer_.substr(0, at);
                buffer_.erase(0, at + 1);
                return true;
            }
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0 || out_ < 0)
                return false;
            pollfd p{out_, POLLIN, 0};
            if (::poll(&p, 1, static_cast<int>(left.count())) <= 0)
                return false;
            char chunk[4096];
            const ssize_t n = ::read(out_, chunk, sizeof chunk);
            if (n <= 0)
                return false;
            buffer_.append(chunk, static_cast<std::size_t>(n));
        }
    }

    // SIGTERM and wait (SIGKILL after five seconds).
    void stop() {
        if (pid_ > 0) {
            ::kill(pid_, SIGTERM);
            for (int i = 0; i < 500; ++i) {
                if (::waitpid(pid_, nullptr, WNOHANG) == pid_) {
                    pid_ = -1;
                    break;
                }
                ::usleep(10000);
            }
            if (pid_ > 0) {
                ::kill(pid_, SIGKILL);
                ::waitpid(pid_, nullptr, 0);
                pid_ = -1;
            }
        }
        closeOutput();
    }

    void kill9() {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
            pid_ = -1;
        }
        closeOutput();
    }

    bool running() const { return pid_ > 0; }

private:
    void closeOutput() {
        if (out_ >= 0)
            ::close(out_);
        out_ = -1;
    }

    std::string program_;
    std::vector<std::string> args_;
    pid_t pid_ = -1;
    int out_ = -1;
    std::string buffer_;
};

} // namespace kestryl::test
