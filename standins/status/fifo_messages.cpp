/*
 * Creates a FIFO and turns each span from a writer's open to the last writer's close into one
 * delivered string. The reading loop opens the FIFO afresh for every message, because a descriptor
 * that has reached end of file would keep poll returning at once. Delivery runs on the reading
 * thread, so nothing is read while the callback works.
 */
#include "fifo_messages.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>

namespace fifo_messages {

namespace {

constexpr int kStopCheckMs = 200;

// Non-blocking, so that the open never waits for a writer; the FIFO is
// followed through no symbolic link.
int open_fifo(const std::string& path) {
    const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return -1;
    struct stat st {};
    if (fstat(fd, &st) != 0 || !S_ISFIFO(st.st_mode)) {
        close(fd);
        // Set after close, which may change errno itself; read prints the reason from errno.
        errno = EINVAL;
        return -1;
    }
    return fd;
}

enum class ending { writers_closed, stopped };

// Reads one message: from the first writer's open until the writers have all
// closed (end of file). Until a writer comes, poll reports nothing.
ending read_message(int fd, const std::atomic<bool>& stop, std::string& message, bool& too_long) {
    char chunk[4096];
    while (!stop) {
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, kStopCheckMs) <= 0) continue;
        const ssize_t n = ::read(fd, chunk, sizeof chunk);
        if (n == 0) return ending::writers_closed;
        if (n < 0) {
            if (errno == EAGAIN || errno == EINTR) continue;
            return ending::writers_closed;
        }
        // Exactly 65536 bytes still pass; 65000 held plus a chunk of 4096 do not. Reading goes on
        // after that until the writers close, so the tail is not taken for a new message.
        if (too_long || message.size() + static_cast<size_t>(n) > kMaxMessageBytes) {
            too_long = true;
            message.clear();
        } else {
            message.append(chunk, static_cast<size_t>(n));
        }
    }
    return ending::stopped;
}

}  // namespace

bool prepare(const std::string& path, std::string& error) {
    if (mkfifo(path.c_str(), 0600) == 0) return true;
    if (errno != EEXIST) {
        error = "cannot make the FIFO " + path + ": " + std::strerror(errno);
        return false;
    }
    struct stat st {};
    // lstat does not follow a symbolic link, so a link to a FIFO is refused here just as open_fifo
    // refuses it.
    if (lstat(path.c_str(), &st) != 0 || !S_ISFIFO(st.st_mode)) {
        error = path + " exists and is not a FIFO";
        return false;
    }
    return true;
}

void read(const std::string& path, const std::atomic<bool>& stop,
          const std::function<void(std::string)>& deliver) {
    bool open_failed = false;
    while (!stop) {
        const int fd = open_fifo(path);
        if (fd < 0) {
            // Reported once per outage, then tried again every second.
            if (!open_failed)
                std::fprintf(stderr, "ws-relay: cannot open the FIFO %s: %s\n", path.c_str(),
                             std::strerror(errno));
            open_failed = true;
            // During an outage this sleep, not the poll timeout, sets how soon stop is noticed.
            std::this_thread::sleep_for(std::chrono::seconds(1));
            continue;
        }
        open_failed = false;
        std::string message;
        bool too_long = false;
        const ending end = read_message(fd, stop, message, too_long);
        close(fd);
        // A message still incomplete when stop is set is discarded, not delivered in part.
        if (end == ending::stopped) return;
        if (too_long)
            std::fprintf(stderr, "ws-relay: dropped a message longer than %zu bytes\n",
                         kMaxMessageBytes);
        else if (!message.empty())
            deliver(std::move(message));
    }
}

}  // namespace fifo_messages
