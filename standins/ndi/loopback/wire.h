#pragma once

// What travels over a receiver's TCP connection on the loopback network: a
// handshake in each direction, then frames, each a fixed header and its bytes.
// Both ends run on the same machine, so records go in native layout.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace ndi_loopback {

enum class FrameKind : uint32_t { video = 1, audio = 2, metadata = 3 };

struct FrameHeader {
    uint32_t magic = 0;
    FrameKind kind = FrameKind::video;
    uint32_t payload_size = 0;
    // video
    int32_t xres = 0, yres = 0;
    uint32_t fourcc = 0;
    int32_t frame_rate_n = 0, frame_rate_d = 0;
    float picture_aspect_ratio = 0;
    int32_t frame_format_type = 0;
    // audio: payload is planar float, one channel after the other
    int32_t sample_rate = 0, no_channels = 0, no_samples = 0;
    int32_t reserved = 0;  // keeps the record free of padding
    int64_t timecode = 0;
};
static_assert(sizeof(FrameHeader) == 64);

inline constexpr uint32_t kFrameMagic = 0x46444E51;  // "QNDF"
inline constexpr uint32_t kHelloMagic = 0x48444E51;  // "QNDH"
inline constexpr uint32_t kMaxPayload = 64u << 20;   // no real frame comes near
inline constexpr uint32_t kMaxHelloText = 4096;
// Either side waits this long for the other's hello before giving up.
inline constexpr int kHandshakeTimeoutMs = 1000;

// Frame bytes as owned storage: an array of bytes may hold samples of any
// type. One zero byte follows the bytes, so a text frame is a C string as it is.
// Reused storage may have room for more (capacity, not counting that byte).
struct Payload {
    std::unique_ptr<std::byte[]> bytes;
    size_t size = 0;
    size_t capacity = 0;

    static Payload of_size(size_t size) {
        Payload payload{std::unique_ptr<std::byte[]>(new std::byte[size + 1]), size, size};
        payload.bytes[size] = std::byte{0};
        return payload;
    }
};

struct Frame {
    FrameHeader header;
    Payload payload;
};

// Blocking transfers that go on after interruptions; false when the
// connection ended or failed. Writes never raise SIGPIPE.
bool write_all(int fd, const void* data, size_t size);
bool read_all(int fd, void* data, size_t size);
// Bounds every blocking read of the socket (0: no bound).
void set_receive_timeout(int fd, int ms);

// Handshake message: magic, length, text (the network's identity from the
// receiver, the source's name from the source).
bool write_hello(int fd, const std::string& text);
bool read_hello(int fd, std::string& text);

class PayloadPool;

bool write_frame(int fd, const FrameHeader& header, const std::byte* payload);
// Reads one frame into storage from the pool; false on a broken connection or
// a malformed header.
bool read_frame(int fd, Frame& frame, PayloadPool& pool);

}  // namespace ndi_loopback
