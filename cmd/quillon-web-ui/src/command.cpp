/*
 * Runs a command without a shell and collects its standard output, up to a time limit. The child
 * writes into a pipe while one loop in the caller reads it, polls for the child's end and checks
 * the deadline. Standard input and standard error are /dev/null, so error text from the command is
 * not in the result.
 */
#include "command.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

extern char** environ;

namespace webui {

namespace {

std::string describe_status(int status) {
    if (WIFEXITED(status)) return "exit status " + std::to_string(WEXITSTATUS(status));
    if (WIFSIGNALED(status)) return std::string("signal: ") + strsignal(WTERMSIG(status));
    return "ended abnormally";
}

// Spawn attributes: default signal handling and an empty mask in the child,
// whatever the server's threads have changed.
struct SpawnSetup {
    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attr;

    explicit SpawnSetup(int out_fd) {
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_adddup2(&actions, out_fd, 1);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        // Comes after the dup2, since it closes the pipe's original descriptor too.
        posix_spawn_file_actions_addclosefrom_np(&actions, 3);
        posix_spawnattr_init(&attr);
        sigset_t none, defaults;
        sigemptyset(&none);
        sigemptyset(&defaults);
        // An ignored signal stays ignored across exec, so SIGPIPE is put back to its default here.
        sigaddset(&defaults, SIGPIPE);
        posix_spawnattr_setsigmask(&attr, &none);
        posix_spawnattr_setsigdefault(&attr, &defaults);
        // Without these flags the mask and default set above are ignored.
        posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    }
    ~SpawnSetup() {
        posix_spawn_file_actions_destroy(&actions);
        posix_spawnattr_destroy(&attr);
    }
};

}  // namespace

CommandResult run_command(const std::vector<std::string>& argv, std::chrono::milliseconds limit) {
    CommandResult result;
    if (argv.empty()) {
        result.error = "no command";
        return result;
    }
    int fds[2];
    // Close-on-exec keeps the pipe out of other programs started at the same moment by other
    // threads.
    if (pipe2(fds, O_CLOEXEC) != 0) {
        result.error = std::string("pipe: ") + std::strerror(errno);
        return result;
    }
    std::vector<char*> cargv;
    for (const std::string& a : argv) cargv.push_back(const_cast<char*>(a.c_str()));
    cargv.push_back(nullptr);

    pid_t pid = -1;
    int rc;
    {
        SpawnSetup setup(fds[1]);
        rc = posix_spawnp(&pid, cargv[0], &setup.actions, &setup.attr, cargv.data(), environ);
    }
    // The parent's copy of the write end must go, or read would never report end of file.
    close(fds[1]);
    if (rc != 0) {
        close(fds[0]);
        // posix_spawnp returns the error number instead of setting errno.
        result.error = "cannot run " + argv[0] + ": " + std::strerror(rc);
        return result;
    }

    // Read until the command has ended and its output is drained; a process it
    // left behind holding the pipe does not keep us waiting.
    const auto deadline = std::chrono::steady_clock::now() + limit;
    int status = 0;
    bool ended = false, eof = false, timed_out = false;
    char buf[4096];
    for (;;) {
        bool got_data = false;
        if (!eof) {
            pollfd p{fds[0], POLLIN, 0};
            // The 50 ms wait lets the loop come back to check the child and the deadline; once the
            // child has ended, only what is already in the pipe is taken.
            if (poll(&p, 1, ended ? 0 : 50) > 0) {
                const ssize_t n = read(fds[0], buf, sizeof buf);
                if (n > 0) {
                    result.output.append(buf, static_cast<std::size_t>(n));
                    got_data = true;
                } else if (n == 0 || errno != EINTR) {
                    eof = true;
                }
            }
        } else if (!ended) {
            // With the output closed, poll can no longer pace the loop.
            usleep(10000);
        }
        if (got_data) continue;
        if (ended) break;
        if (waitpid(pid, &status, WNOHANG) == pid) {
            // No break here: further rounds drain what the child wrote just before it ended.
            ended = true;
        } else if (std::chrono::steady_clock::now() >= deadline) {
            kill(pid, SIGKILL);
            // Reaps the killed child, so that no zombie stays behind.
            waitpid(pid, &status, 0);
            timed_out = true;
            break;
        }
    }
    close(fds[0]);
    if (timed_out) {
        result.error = "timed out after " + std::to_string(limit.count()) + " ms";
    } else if (WIFEXITED(status) && WEXITSTATUS(status) == 0) {
        result.ok = true;
    } else {
        result.error = describe_status(status);
    }
    return result;
}

}  // namespace webui
