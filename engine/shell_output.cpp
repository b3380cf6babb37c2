#include "shell_output.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>

#include "run_command.h"

extern char** environ;

namespace {

constexpr std::size_t kPieceLength = 1033;
constexpr std::size_t kMaxOutput = 16 * 1024;
constexpr auto kMaxTime = std::chrono::seconds(2);

using Clock = std::chrono::steady_clock;

int milliseconds_until(Clock::time_point deadline) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left > 0 ? static_cast<int>(left) : 0;
}

// The command runs in a process group of its own, so that the shell and what
// it started can be ended together.
pid_t spawn_with_output(const std::vector<std::string>& argv, int output_fd) {
    std::vector<char*> args = argument_pointers(argv);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, output_fd, 1);
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setpgroup(&attributes, 0);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGDEF);
    pid_t pid = -1;
    const int rc = posix_spawn(&pid, args[0], &actions, &attributes, args.data(), environ);
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    return rc == 0 ? pid : -1;
}

class PieceReader {
  public:
    void take(const char* bytes, std::size_t n) {
        for (std::size_t i = 0; i < n; ++i) {
            piece_.push_back(bytes[i]);
            if (bytes[i] == '\n' || piece_.size() == kPieceLength) finish_piece();
        }
    }
    void finish_piece() {
        if (piece_.empty()) return;
        std::printf("%s", piece_.c_str());
        last_.swap(piece_);
        piece_.clear();
    }
    const std::string& last() const { return last_; }

  private:
    std::string piece_;
    std::string last_;
};

}  // namespace

std::optional<std::string> last_output_piece(const std::vector<std::string>& argv) {
    int pipe_fds[2];
    if (argv.empty() || pipe2(pipe_fds, O_CLOEXEC) != 0) return std::nullopt;
    const pid_t pid = spawn_with_output(argv, pipe_fds[1]);
    close(pipe_fds[1]);
    if (pid < 0) {
        close(pipe_fds[0]);
        return std::nullopt;
    }

    const auto deadline = Clock::now() + kMaxTime;
    PieceReader reader;
    std::size_t total = 0;
    const char* cut = nullptr;
    char chunk[4096];
    for (;;) {
        pollfd p{pipe_fds[0], POLLIN, 0};
        const int ready = poll(&p, 1, milliseconds_until(deadline));
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) {
            cut = "took longer than 2 seconds";
            break;
        }
        const std::size_t room = std::min(sizeof chunk, kMaxOutput - total);
        const ssize_t got = read(pipe_fds[0], chunk, room);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;  // the end of the output (or of what can be read)
        reader.take(chunk, static_cast<std::size_t>(got));
        total += static_cast<std::size_t>(got);
        if (total == kMaxOutput) {
            cut = "printed 16384 bytes or more";
            break;
        }
    }
    if (cut == nullptr) reader.finish_piece();
    close(pipe_fds[0]);

    if (cut != nullptr) {
        kill(-pid, SIGKILL);
        std::printf("on-screen text: %s %s; it was ended\n", argv.back().c_str(), cut);
    }
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return reader.last();
}
