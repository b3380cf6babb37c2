/*
 * Starts a program with standard output and error on one pipe, which a reader thread drains into a
 * buffer that callers search and wait on. The buffer and its end flag are shared under mtx_, and
 * each change wakes waiters through cv_. The process id and the reaped state lie outside that
 * lock.
 */
#include "testing/child_process.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <stdexcept>
#include <utility>

#include "testing/program_command.h"

extern char** environ;

namespace testing_support {

ChildProcess::ChildProcess(std::vector<std::string> argv, std::map<std::string, std::string> env) {
    argv = program_command(std::move(argv));
    std::map<std::string, std::string> merged;
    for (char** e = environ; *e != nullptr; ++e) {
        const char* eq = std::strchr(*e, '=');
        if (eq != nullptr) merged[std::string(*e, static_cast<size_t>(eq - *e))] = eq + 1;
    }
    if (const std::string emulator = emulator_words(); !emulator.empty())
        merged["QUILLON_TEST_EMULATOR"] = emulator;
    // Later entries win: inherited variables first, then the emulator's words, then the caller's
    // values.
    for (auto& [k, v] : env) merged[k] = v;
    std::vector<std::string> env_strings;
    for (auto& [k, v] : merged) env_strings.push_back(k + "=" + v);

    // These arrays point into the strings of argv and env_strings, so neither vector may change
    // before the spawn.
    std::vector<char*> cargv;
    for (auto& a : argv) cargv.push_back(a.data());
    cargv.push_back(nullptr);
    std::vector<char*> cenv;
    for (auto& e : env_strings) cenv.push_back(e.data());
    cenv.push_back(nullptr);

    int fds[2];
    // Close-on-exec keeps the pipe's own descriptors out of the child; the dup2 copies on 1 and 2
    // lose the flag and survive.
    if (pipe2(fds, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 2);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    const int rc = posix_spawn(&pid_, cargv[0], &actions, nullptr, cargv.data(), cenv.data());
    posix_spawn_file_actions_destroy(&actions);
    // With the parent's write end still open, pump would never see the end of the output.
    close(fds[1]);
    if (rc != 0) {
        close(fds[0]);
        throw std::runtime_error("cannot start " + argv[0] + ": " + std::strerror(rc));
    }
    reader_ = std::thread([this, fd = fds[0]] { pump(fd); });
}

ChildProcess::~ChildProcess() {
    // Killing comes before the join, since a running child holds the pipe open and the reader
    // would stay in read.
    if (!reaped_) {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
    if (reader_.joinable()) reader_.join();
}

void ChildProcess::pump(int fd) {
    char buf[4096];
    for (;;) {
        const ssize_t n = read(fd, buf, sizeof buf);
        if (n <= 0) break;
        std::lock_guard lock(mtx_);
        out_.append(buf, static_cast<size_t>(n));
        cv_.notify_all();
    }
    close(fd);
    std::lock_guard lock(mtx_);
    eof_ = true;
    cv_.notify_all();
}

std::optional<size_t> ChildProcess::wait_for(const std::string& text,
                                             std::chrono::milliseconds timeout, size_t from) {
    std::unique_lock lock(mtx_);
    std::optional<size_t> found;
    // Each wake searches again from the same position, so text split across two reads is found.
    // With "x ready 5" and "ready ", the match at 2 gives 8, the index of the 5. The end of the
    // output stops the wait early.
    cv_.wait_for(lock, timeout, [&] {
        const size_t pos = out_.find(text, from);
        if (pos != std::string::npos) found = pos + text.size();
        return found.has_value() || eof_;
    });
    return found;
}

std::string ChildProcess::output(size_t from) const {
    std::lock_guard lock(mtx_);
    return from < out_.size() ? out_.substr(from) : std::string();
}

// Once reaped, the process id may belong to another process.
void ChildProcess::signal(int sig) const {
    if (!reaped_) kill(pid_, sig);
}

std::optional<int> ChildProcess::wait_exit(std::chrono::milliseconds timeout) {
    if (reaped_) return exit_status_;
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        int status = 0;
        // Polls without blocking, so a zero timeout still checks once. The status is the raw wait
        // status: exit code 3 arrives as 768 on Linux.
        const pid_t r = waitpid(pid_, &status, WNOHANG);
        if (r == pid_) {
            reaped_ = true;
            exit_status_ = status;
            // Joining here lets the reader take what is left in the pipe, so output() is complete
            // afterwards.
            if (reader_.joinable()) reader_.join();
            return status;
        }
        if (std::chrono::steady_clock::now() >= deadline) return std::nullopt;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

std::string built_program(const std::string& relative) {
    return std::string(QUILLON_BINARY_DIR) + "/" + relative;
}

}  // namespace testing_support
