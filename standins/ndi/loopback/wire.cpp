/*
 * Moves handshakes and frames over a stream socket, building both on write_all() and read_all(),
 * which loop until the full size has passed. Readers check the lengths a header declares before
 * they allocate or read what follows it.
 */
#include "loopback/wire.h"

#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

#include "loopback/payload_pool.h"

namespace ndi_loopback {

bool write_all(int fd, const void* data, size_t size) {
    const auto* p = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t n = send(fd, p, size, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        // A short send is not a failure: the loop goes on from where it stopped.
        if (n <= 0) return false;
        p += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

bool read_all(int fd, void* data, size_t size) {
    auto* p = static_cast<char*>(data);
    while (size > 0) {
        const ssize_t n = recv(fd, p, size, 0);
        if (n < 0 && errno == EINTR) continue;
        // Zero means the peer closed the connection, and an expired receive timeout gives -1; both
        // end the read, perhaps with part of the data already stored.
        if (n <= 0) return false;
        p += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

void set_receive_timeout(int fd, int ms) {
    // 1500 ms becomes 1 s and 500000 µs.
    timeval tv{ms / 1000, (ms % 1000) * 1000};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
}

bool write_hello(int fd, const std::string& text) {
    const uint32_t head[2] = {kHelloMagic, static_cast<uint32_t>(text.size())};
    return text.size() <= kMaxHelloText && write_all(fd, head, sizeof head) &&
           write_all(fd, text.data(), text.size());
}

bool read_hello(int fd, std::string& text) {
    uint32_t head[2];
    if (!read_all(fd, head, sizeof head) || head[0] != kHelloMagic || head[1] > kMaxHelloText)
        return false;
    text.assign(head[1], '\0');
    return read_all(fd, text.data(), text.size());
}

bool write_frame(int fd, const FrameHeader& header, const std::byte* payload) {
    return write_all(fd, &header, sizeof header) && write_all(fd, payload, header.payload_size);
}

bool read_frame(int fd, Frame& frame, PayloadPool& pool) {
    if (!read_all(fd, &frame.header, sizeof frame.header)) return false;
    const FrameHeader& h = frame.header;
    if (h.magic != kFrameMagic || h.payload_size > kMaxPayload) return false;
    if (h.kind != FrameKind::video && h.kind != FrameKind::audio && h.kind != FrameKind::metadata)
        return false;
    // Two channels of 1600 samples must come with 12800 bytes. Negative counts are refused before
    // the casts, and the largest 32-bit counts still give a product below 2^64, so it cannot wrap
    // round to a matching size.
    if (h.kind == FrameKind::audio &&
        (h.no_channels < 0 || h.no_samples < 0 ||
         static_cast<uint64_t>(h.no_channels) * static_cast<uint64_t>(h.no_samples) *
                 sizeof(float) !=
             h.payload_size))
        return false;
    frame.payload = pool.take(h.payload_size);
    return read_all(fd, frame.payload.bytes.get(), h.payload_size);
}

}  // namespace ndi_loopback
