/*
 * Runs one background thread that finds the source, connects, shakes hands and moves frames from
 * the socket into the queues, from which take() serves callers. The mutex guards target,
 * generation, stop flag and queues. Each re-pointing raises the generation, and the thread
 * compares it with the one it started from to notice that its connection is outdated. The wake
 * descriptor sits in the thread's polls, so a re-pointing or stop interrupts those waits.
 */
#include "loopback/receiver.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

#include "loopback/registry_watch.h"
#include "loopback/visibility.h"

namespace ndi_loopback {

namespace {

// How often an unconnected receiver looks for its source again.
constexpr int kRetryMs = 100;
constexpr int kConnectTimeoutMs = 1000;
// A frame that starts arriving must arrive whole within this time.
constexpr int kFrameTimeoutMs = 5000;

bool is_field(int32_t frame_format_type) {
    return frame_format_type != 1;  // anything but progressive carries fields
}

}  // namespace

// The thread starts in the initializer list and uses the other members at once, so thread_ must
// stay the last member declared.
LoopbackReceiver::LoopbackReceiver(Registry registry, NetworkConfig network, ReceiveFilter filter,
                                   Target target)
    : registry_(std::move(registry)),
      network_(std::move(network)),
      filter_(filter),
      target_(std::move(target)),
      thread_([this] { run(); }) {}

LoopbackReceiver::~LoopbackReceiver() {
    {
        std::lock_guard lock(mutex_);
        stop_ = true;
    }
    // Signalled after stop_ is set, so the woken thread sees the flag; it must be joined before
    // the members it uses go away.
    wake_.signal();
    thread_.join();
}

void LoopbackReceiver::repoint(Target target) {
    {
        std::lock_guard lock(mutex_);
        // Pointing at the same target again keeps the connection and the queued frames.
        if (target == target_) return;
        target_ = std::move(target);
        // Raising the generation and clearing the queues under one lock leaves no moment in which
        // a frame of the old source could enter the emptied queues.
        ++generation_;
        queues_.clear();
        connected_ = false;
    }
    wake_.signal();
}

std::optional<Frame> LoopbackReceiver::take(KindSet kinds, std::chrono::milliseconds timeout) {
    std::unique_lock lock(mutex_);
    std::optional<Frame> frame;
    // The predicate itself removes the frame, under the lock, so two waiting callers cannot get
    // the same one. It also runs before the first wait, so a zero timeout still takes a frame
    // already queued.
    frame_arrived_.wait_for(lock, timeout, [&] {
        frame = queues_.take(kinds);
        return frame.has_value();
    });
    return frame;
}

bool LoopbackReceiver::current(uint64_t generation) {
    std::lock_guard lock(mutex_);
    return !stop_ && generation == generation_;
}

std::optional<Endpoint> LoopbackReceiver::resolve(const Target& target) const {
    // A URL that is given but unusable ends the search; the name is not tried instead.
    if (target.url && !target.url->empty()) {
        auto endpoint = parse_endpoint(*target.url);
        if (!endpoint || !is_loopback_address(endpoint->host)) return std::nullopt;
        return endpoint;
    }
    if (target.name.empty()) return std::nullopt;
    for (const auto& source : registry_.live_sources())
        if (source.name == target.name && receiver_can_find(source, network_))
            return source.endpoint;
    return std::nullopt;
}

// A connected socket that has passed the handshake, or -1. Waits are cut
// short by a re-pointing or a stop.
int LoopbackReceiver::connect_to(const Endpoint& endpoint) {
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) return -1;
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(endpoint.port);
    inet_pton(AF_INET, endpoint.host.c_str(), &addr.sin_addr);
    bool ok = connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
    if (!ok && errno == EINPROGRESS) {
        // Non-blocking connect lets the wait watch the wake descriptor too. If only that one
        // fires, POLLOUT is missing and the attempt fails. The signal is left undrained, so the
        // poll in run() returns at once and the new state is read without delay.
        pollfd fds[2] = {{fd, POLLOUT, 0}, {wake_.fd(), POLLIN, 0}};
        int error = 0;
        socklen_t len = sizeof error;
        // A failed connect can also report the socket as writable; SO_ERROR tells the two apart.
        ok = poll(fds, 2, kConnectTimeoutMs) > 0 && (fds[0].revents & POLLOUT) &&
             getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &len) == 0 && error == 0;
    }
    if (ok) {
        // The handshake and frame reads expect a blocking socket, bounded by the receive timeout.
        fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
        set_receive_timeout(fd, kHandshakeTimeoutMs);
        std::string source_name;
        ok = write_hello(fd, registry_.dir()) && read_hello(fd, source_name);
        set_receive_timeout(fd, kFrameTimeoutMs);
    }
    if (!ok) {
        close(fd);
        return -1;
    }
    return fd;
}

bool LoopbackReceiver::accepts(const FrameHeader& header) const {
    switch (header.kind) {
        case FrameKind::video:
            // With video_fields off, only frame_format_type 1 passes.
            return filter_.video && (filter_.video_fields || !is_field(header.frame_format_type));
        case FrameKind::audio:
            return filter_.audio;
        case FrameKind::metadata:
            return filter_.metadata;
    }
    return false;
}

void LoopbackReceiver::receive_until_end(int fd, uint64_t generation) {
    for (;;) {
        // No time limit here: a source may stay silent for long, and the frame timeout counts only
        // once reading has begun.
        pollfd fds[2] = {{wake_.fd(), POLLIN, 0}, {fd, POLLIN, 0}};
        if (poll(fds, 2, -1) < 0 && errno != EINTR) return;
        if (fds[0].revents & POLLIN) {
            wake_.drain();
            // A wake-up without a newer generation or a stop leaves the connection in use.
            if (!current(generation)) return;
        }
        if (!(fds[1].revents & (POLLIN | POLLHUP | POLLERR))) continue;
        Frame frame;
        if (!read_frame(fd, frame, payloads_)) return;
        if (!accepts(frame.header)) {
            // Unwanted frames are still read in full, because the next one follows them in the
            // stream.
            recycle(std::move(frame.payload));
            continue;
        }
        std::optional<Frame> dropped;
        {
            std::lock_guard lock(mutex_);
            // A re-pointing may have come while the frame was being read, so this check must share
            // the lock with the push.
            if (stop_ || generation != generation_) return;
            dropped = queues_.push(std::move(frame));
        }
        if (dropped) recycle(std::move(dropped->payload));
        frame_arrived_.notify_all();
    }
}

// An unconnected receiver retries every kRetryMs, but reads the registry again
// only when it may have changed, after a re-pointing, and after a connection
// failed or ended; otherwise it keeps what the last read found.
void LoopbackReceiver::run() {
    RegistryWatch registry_watch(registry_.dir());
    std::optional<Endpoint> endpoint;
    uint64_t resolved_generation = 0;
    for (;;) {
        Target target;
        uint64_t generation;
        {
            std::lock_guard lock(mutex_);
            if (stop_) return;
            target = target_;
            generation = generation_;
        }
        // The cached endpoint belongs to an older target, so the registry must be read again even
        // if it is unchanged.
        if (generation != resolved_generation) registry_watch.forget();
        if (registry_watch.may_have_changed()) {
            endpoint = resolve(target);
            resolved_generation = generation;
        }
        if (endpoint) {
            const int fd = connect_to(*endpoint);
            if (fd >= 0) {
                {
                    std::lock_guard lock(mutex_);
                    // Decided under the lock, so that this cannot overwrite the false that
                    // repoint() stores.
                    connected_ = !stop_ && generation == generation_;
                }
                if (connected_) receive_until_end(fd, generation);
                connected_ = false;
                close(fd);
            }
            registry_watch.forget();
        }
        pollfd wake{wake_.fd(), POLLIN, 0};
        // Draining matters: a signal left in place would end every later wait at once and turn the
        // retry loop into a busy one.
        if (poll(&wake, 1, kRetryMs) > 0) wake_.drain();
    }
}

}  // namespace ndi_loopback
