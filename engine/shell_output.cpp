/*
 * Runs a command with its output on a pipe and returns the last piece it printed.
 * last_output_piece() polls and reads under one deadline and one byte limit, PieceReader splits
 * and echoes the bytes, and child_group starts and ends the command. Once the command has started,
 * the pipe is closed and the child waited for before the result is returned, whichever way the
 * reading stopped.
 */
#include "shell_output.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>

#include "child_group/child_group.h"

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

// Pieces run across read() boundaries: 2500 bytes without a line end give 1033, 1033 and a pending
// 434, which stays until finish_piece() is called.
class PieceReader {
  public:
    void take(const char* bytes, std::size_t n) {
        for (std::size_t i = 0; i < n; ++i) {
            piece_.push_back(bytes[i]);
            if (bytes[i] == '\n' || piece_.size() == kPieceLength) finish_piece();
        }
    }
    void finish_piece() {
        // Output that ends in a line end leaves nothing pending; without this check the empty
        // piece would replace the real last one.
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
    // The shell and what it started are ended together when they overrun.
    pid_t pid = -1;
    const int start_error =
        child_group::start(argv, pipe_fds[1], child_group::error_output::inherited, pid);
    // Our copy of the write end has to go, or the read below would never see the end of the
    // output.
    close(pipe_fds[1]);
    if (start_error != 0) {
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
        // The room is never 0, as the loop ends once total reaches the limit; a read of 0 bytes
        // would look like the end of the output.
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
    // After a cut the pending piece is dropped: "a", a line end and "b" give "b" at a normal end,
    // but "a" with its line end when cut.
    if (cut == nullptr) reader.finish_piece();
    close(pipe_fds[0]);

    if (cut != nullptr) {
        child_group::end(pid);
        std::printf("on-screen text: %s %s; it was ended\n", argv.back().c_str(), cut);
    }
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return reader.last();
}
