/*
 * Serves one source to receivers over TCP. announce() claims the name, binds a port, publishes the
 * entry and starts the accept thread, which checks each newcomer's hello and hands its socket to a
 * Connection with a writer thread of its own. send() puts one shared frame on the queues of the
 * live connections, and the writers carry it to the sockets. mutex_ guards the connection list and
 * the observer; connection threads take it too when they report their end, which decides where
 * connections may be destroyed.
 */
#include "loopback/sender.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <utility>

namespace ndi_loopback {

namespace {

constexpr size_t kConnectionQueueFrames = 32;

}  // namespace

int64_t realtime_ns() {
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    return static_cast<int64_t>(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

// One receiver: its own writer thread and queue, so a slow reader holds up
// nobody else. The thread also notices when the receiver hangs up.
class LoopbackSender::Connection {
  public:
    Connection(int fd, std::function<void()> on_end)
        : fd_(fd), on_end_(std::move(on_end)), thread_([this] { run(); }) {}
    // The flag is set before the signal, so the woken thread finds it. The descriptor is closed
    // only after the join, since the thread still polls it and shuts it down.
    ~Connection() {
        {
            std::lock_guard lock(mutex_);
            stop_ = true;
        }
        wake_.signal();
        thread_.join();
        close(fd_);
    }

    bool alive() const { return alive_.load(); }

    void push(const std::shared_ptr<const Frame>& frame) {
        {
            std::lock_guard lock(mutex_);
            // A full queue drops the new frame and keeps the 32 older ones, so the receiver sees a
            // gap rather than a reordering.
            if (queue_.size() >= kConnectionQueueFrames) return;
            queue_.push_back(frame);
        }
        wake_.signal();
    }

  private:
    void run() {
        while (write_pending()) {
            pollfd fds[2] = {{wake_.fd(), POLLIN, 0}, {fd_, POLLRDHUP, 0}};
            if (poll(fds, 2, -1) < 0 && errno != EINTR) break;
            if (fds[1].revents & (POLLRDHUP | POLLHUP | POLLERR)) break;
            // Draining comes before the queue is looked at again: a frame pushed earlier is found
            // by write_pending(), and one pushed later leaves the descriptor readable for the next
            // poll.
            wake_.drain();
        }
        shutdown(fd_, SHUT_RDWR);
        on_end_();
        // Last: once a connection reads as dead, it may be destroyed at once.
        alive_ = false;
    }

    // Writes what is queued; false once the connection is to end.
    bool write_pending() {
        for (;;) {
            // The frame is taken out under the lock but written after its release, so push() does
            // not wait for a slow socket.
            std::shared_ptr<const Frame> frame;
            {
                std::lock_guard lock(mutex_);
                if (stop_) return false;
                if (queue_.empty()) return true;
                frame = std::move(queue_.front());
                queue_.pop_front();
            }
            if (!write_frame(fd_, frame->header, frame->payload.bytes.get())) return false;
        }
    }

    int fd_;
    std::function<void()> on_end_;
    WakeFd wake_;
    std::mutex mutex_;
    std::deque<std::shared_ptr<const Frame>> queue_;
    bool stop_ = false;
    std::atomic<bool> alive_{true};
    // Declared last so that the queue, mutex and wake descriptor exist before the thread starts
    // using them.
    std::thread thread_;
};

LoopbackSender::LoopbackSender(Registry registry, SourceSpec spec)
    : registry_(std::move(registry)), spec_(std::move(spec)) {
    if (spec_.groups.empty()) spec_.groups.emplace_back(kDefaultGroup);
}

LoopbackSender::~LoopbackSender() { withdraw(); }

std::string LoopbackSender::url() const { return endpoint_text({spec_.host, port_}); }

void LoopbackSender::set_connection_observer(std::function<void(int)> observer) {
    std::lock_guard lock(mutex_);
    observer_ = std::move(observer);
}

// Port 0 lets the kernel choose, and getsockname() then reads the real port back. listen_fd_ and
// port_ are set only on success, so a failed try leaves both as they were.
bool LoopbackSender::listen_on(uint16_t port, std::string& error) {
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        error = std::string("socket: ") + std::strerror(errno);
        return false;
    }
    const int on = 1;
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(port);
    inet_pton(AF_INET, spec_.host.c_str(), &addr.sin_addr);
    if (bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || listen(fd, 16) != 0) {
        error =
            "cannot listen on " + endpoint_text({spec_.host, port}) + ": " + std::strerror(errno);
        close(fd);
        return false;
    }
    socklen_t len = sizeof addr;
    getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    listen_fd_ = fd;
    port_ = ntohs(addr.sin_port);
    return true;
}

bool LoopbackSender::announce(std::string& error) {
    if (announced()) return true;
    if (!is_loopback_address(spec_.host)) {
        error = "the address " + spec_.host + " is not a loopback address";
        return false;
    }
    auto claim = Announcement::claim(registry_, spec_.name, error);
    if (!claim) return false;

    // Come back where receivers pointed by URL expect us; otherwise take a
    // fresh port that no other source of this network remembers as its own.
    const uint16_t previous =
        port_ != 0 ? port_ : registry_.remembered_port(spec_.name).value_or(0);
    std::string ignored;
    if (previous == 0 || !listen_on(previous, ignored)) {
        // Rejected sockets stay open until the search ends, so the kernel cannot offer the same
        // port twice. After 16 of them the next port is taken even if another source remembers it.
        // A failed listen leaves listen_fd_ at -1, which ends the announcement below.
        std::vector<int> passed_over;
        while (listen_on(0, error) && registry_.port_remembered_for_other(port_, spec_.name) &&
               passed_over.size() < 16) {
            passed_over.push_back(std::exchange(listen_fd_, -1));
        }
        for (int fd : passed_over) close(fd);
        if (listen_fd_ < 0) return false;
    }
    registry_.remember_port(spec_.name, port_);

    SourceEntry entry{spec_.name,  {spec_.host, port_},     spec_.groups,
                      spec_.reach, spec_.discovery_servers, realtime_ns()};
    if (!claim->publish(entry, error)) {
        close(std::exchange(listen_fd_, -1));
        return false;
    }
    announcement_.emplace(std::move(*claim));
    // withdraw() leaves its signal unread when the acceptor stops; without this drain a new
    // acceptor would see it and return at once.
    wake_.drain();
    acceptor_ = std::thread([this] { accept_loop(); });
    return true;
}

// The acceptor is joined before its listening socket is closed and before the list is emptied, so
// no connection can be added behind the sweep.
void LoopbackSender::withdraw() {
    if (!announced()) return;
    announcement_.reset();
    wake_.signal();
    acceptor_.join();
    close(std::exchange(listen_fd_, -1));
    // Connections are destroyed outside the lock: their destructors join threads that may be
    // waiting for mutex_ in connection_count_changed(), and holding it here would deadlock.
    std::list<std::unique_ptr<Connection>> dropped;
    {
        std::lock_guard lock(mutex_);
        dropped.swap(connections_);
    }
    dropped.clear();
}

void LoopbackSender::accept_loop() {
    for (;;) {
        pollfd fds[2] = {{wake_.fd(), POLLIN, 0}, {listen_fd_, POLLIN, 0}};
        if (poll(fds, 2, -1) < 0 && errno != EINTR) return;
        if (fds[0].revents & POLLIN) return;
        if (!(fds[1].revents & POLLIN)) continue;
        const int fd = accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd >= 0) admit(fd);
    }
}

// Only receivers of the same network (registry) are served: processes under
// another root share the machine's ports but not our network.
void LoopbackSender::admit(int fd) {
    set_receive_timeout(fd, kHandshakeTimeoutMs);
    std::string network;
    // The receiver speaks first, and it gets the source's name back only if its registry folder
    // matches ours.
    if (!read_hello(fd, network) || network != registry_.dir() || !write_hello(fd, spec_.name)) {
        close(fd);
        return;
    }
    set_receive_timeout(fd, 0);
    // Counted before the Connection exists, because its thread may report the end immediately and
    // the count would otherwise dip below its true value. It also has to precede the lock, which
    // this call takes itself.
    connection_count_changed(+1);
    auto connection = std::make_unique<Connection>(fd, [this] { connection_count_changed(-1); });
    std::lock_guard lock(mutex_);
    // Destroying under the lock works here because a dead connection has already returned from its
    // end callback, so the join cannot wait for mutex_.
    connections_.remove_if([](const auto& c) { return !c->alive(); });
    connections_.push_back(std::move(connection));
}

void LoopbackSender::connection_count_changed(int delta) {
    // fetch_add returns the old value, so going from 2 with a delta of -1 reports 1.
    const int now = live_connections_.fetch_add(delta) + delta;
    std::function<void(int)> observer;
    {
        std::lock_guard lock(mutex_);
        // Copied so that it runs without the lock and may itself replace the observer or send a
        // frame.
        observer = observer_;
    }
    if (observer) observer(now);
}

void LoopbackSender::send(const std::shared_ptr<const Frame>& frame) {
    std::lock_guard lock(mutex_);
    for (const auto& connection : connections_)
        if (connection->alive()) connection->push(frame);
}

}  // namespace ndi_loopback
