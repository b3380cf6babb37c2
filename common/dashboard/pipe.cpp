#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <thread>

#include "dashboard.h"
#include "json_text/json_text.h"
#include "platform/root_path.h"

namespace dashboard {
namespace {

// How often a message looks again for a reader, or for room in the FIFO, and
// at the exit flag while it waits.
constexpr std::chrono::milliseconds kRetry{20};

// A socket refuses the open with the same ENXIO as a FIFO without a reader;
// only the FIFO will ever take the message.
bool is_fifo(const std::string& path) {
    struct stat st {};
    return lstat(path.c_str(), &st) == 0 && S_ISFIFO(st.st_mode);
}

}  // namespace

std::string message_prefix(std::string_view key) { return "{\"" + std::string(key) + "\":\""; }

pipe::pipe(std::string path, const std::atomic<bool>& exit_flag)
    : path_(std::move(path)), exit_flag_(exit_flag) {}

// A FIFO without a reader refuses a non-blocking open for writing (ENXIO):
// that is the wait for the reader, retried until the program exits. Any other
// failure loses the message.
int pipe::open_for_message() const {
    const std::string path = platform::root_path(path_);
    for (;;) {
        const int fd =
            ::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_NOFOLLOW | O_CREAT | O_CLOEXEC, 0666);
        if (fd >= 0) return fd;
        if (errno == EINTR) continue;
        if (errno != ENXIO || exiting() || !is_fifo(path)) return -1;
        std::this_thread::sleep_for(kRetry);
    }
}

void pipe::send(std::string_view prefix, std::string_view value) const {
    std::string message(prefix);
    message += json_text::escape(value);
    message += "\"}";

    const int fd = open_for_message();
    if (fd < 0) return;
    struct stat st {};
    bool usable = fstat(fd, &st) == 0;
    // Without a FIFO the message replaces the plain file's content; a FIFO is
    // never truncated, and nothing else is written to.
    if (usable && S_ISREG(st.st_mode))
        usable = ftruncate(fd, 0) == 0;
    else if (usable)
        usable = S_ISFIFO(st.st_mode);
    size_t done = 0;
    while (usable && done < message.size()) {
        const ssize_t n = ::write(fd, message.data() + done, message.size() - done);
        if (n > 0) {
            done += static_cast<size_t>(n);
        } else if (n < 0 && errno == EAGAIN && !exiting()) {
            // The reader has not taken what is in the FIFO yet.
            pollfd p{fd, POLLOUT, 0};
            ::poll(&p, 1, static_cast<int>(kRetry.count()));
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else {
            break;  // the reader left (EPIPE) or the program stops
        }
    }
    ::close(fd);
}

void pipe::pause(std::chrono::milliseconds length) const {
    const auto end = std::chrono::steady_clock::now() + length;
    while (!exiting()) {
        const auto left = end - std::chrono::steady_clock::now();
        if (left <= std::chrono::milliseconds::zero()) return;
        std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(left, kRetry));
    }
}

}  // namespace dashboard
