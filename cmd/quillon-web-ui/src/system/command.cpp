#include "system/command.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <thread>

#include "child_group/child_group.h"
#include "system/deadline.h"

namespace webui {

namespace {

std::string describe_status(int status) {
    if (WIFEXITED(status)) return "exit status " + std::to_string(WEXITSTATUS(status));
    if (WIFSIGNALED(status)) return std::string("signal: ") + strsignal(WTERMSIG(status));
    return "ended abnormally";
}

}  // namespace

CommandResult run_command(const std::vector<std::string>& argv, std::chrono::milliseconds limit) {
    CommandResult result;
    if (argv.empty()) {
        result.error = "no command";
        return result;
    }
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) {
        result.error = std::string("pipe: ") + std::strerror(errno);
        return result;
    }
    // A command that overruns is ended with everything it started: a unit
    // script's children would otherwise live on, blocked for good.
    pid_t pid = -1;
    const int rc = child_group::start(argv, fds[1], child_group::error_output::discarded, pid);
    close(fds[1]);
    if (rc != 0) {
        close(fds[0]);
        result.error = "cannot run " + argv[0] + ": " + std::strerror(rc);
        return result;
    }

    // A waiter thread sees the command end (without reaping it, so the kill
    // below can never hit a reused process id) and closes its end of a pipe:
    // the output and the end of the command wake one poll, nothing polls on a
    // timer, and a process the command left holding the output pipe does not
    // keep us waiting.
    int ended_fds[2];
    if (pipe2(ended_fds, O_CLOEXEC) != 0) {
        child_group::end(pid);
        waitpid(pid, nullptr, 0);
        close(fds[0]);
        result.error = std::string("pipe: ") + std::strerror(errno);
        return result;
    }
    std::thread waiter([pid, done = ended_fds[1]] {
        siginfo_t info{};
        while (waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOWAIT) < 0 &&
               errno == EINTR) {
        }
        close(done);
    });
    const auto deadline = std::chrono::steady_clock::now() + limit;
    bool ended = false, eof = false, timed_out = false, too_long = false;
    char buf[4096];
    while (!ended || !eof) {
        if (ended && std::chrono::steady_clock::now() >= deadline) break;
        pollfd p[2] = {{eof ? -1 : fds[0], POLLIN, 0}, {ended ? -1 : ended_fds[0], POLLIN, 0}};
        // Once the command has ended, only what is already in the pipe is read.
        const int n = poll(p, 2, ended ? 0 : millis_until(deadline));
        if (n < 0 && errno == EINTR) continue;
        if (n == 0 && ended) break;
        if (n == 0) {
            child_group::end(pid);
            timed_out = true;
            break;
        }
        if (p[1].revents != 0) ended = true;
        if (p[0].revents != 0) {
            const ssize_t got = read(fds[0], buf, sizeof buf);
            if (got > 0 &&
                result.output.size() + static_cast<std::size_t>(got) > kCommandOutputLimit) {
                child_group::end(pid);
                too_long = true;
                break;
            }
            if (got > 0)
                result.output.append(buf, static_cast<std::size_t>(got));
            else if (got == 0 || errno != EINTR)
                eof = true;
        }
    }
    waiter.join();
    close(ended_fds[0]);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    close(fds[0]);
    if (timed_out) {
        result.error = "timed out after " + std::to_string(limit.count()) + " ms";
    } else if (too_long) {
        result.error = "output longer than " + std::to_string(kCommandOutputLimit) + " bytes";
    } else if (WIFEXITED(status) && WEXITSTATUS(status) == 0) {
        result.ok = true;
    } else {
        result.error = describe_status(status);
    }
    return result;
}

}  // namespace webui
