// The VISCA module's waits for what the camera sends: an acknowledgement, a
// completion, an inquiry reply; on a serial port stood in for by a FIFO that
// holds the camera's bytes.
//
// Input: the wait ('a' acknowledgement, 'c' completion, anything else an
// inquiry reply), the size of the pieces the camera's bytes come in (0: all
// there before the wait starts), then the bytes. An inquiry reply gets an end
// mark (0xFF) after them, as it ends every frame, so that a reply need not
// wait out its time.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>

#include "fuzz_input.h"
#include "visca.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr const char* kPort = "/dev/ttyPS1";
constexpr uint8_t kEnd = 0xFF;
const std::string kAcknowledgement = "\x90\x41\xFF";
const std::string kCompletion = "\x90\x51\xFF";
// A wait that gives up has slept at least this long: 100 polls for an
// acknowledgement, 200 for a completion, 200 steps (less one per byte read,
// at most 16) for a reply, each sleep a millisecond or more.
constexpr auto kAckGivesUp = std::chrono::milliseconds(100);
constexpr auto kCompletionGivesUp = std::chrono::milliseconds(200);
constexpr auto kReplyGivesUp = std::chrono::milliseconds(184);

struct Port {
    Port() {
        const std::string path = fuzz::root().path(kPort);
        FUZZ_CHECK(mkfifo(path.c_str(), 0600) == 0);
        FUZZ_CHECK(module.init_visca());
        camera = open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        FUZZ_CHECK(camera >= 0);
    }
    visca module{kPort};
    int camera = -1;
};

// A reply is the camera's address with the reply kind, up to 13 bytes that
// are not the end mark, then the end mark.
bool well_formed(const std::string& reply) {
    return reply.size() >= 3 && reply.size() <= visca_frame_size &&
           static_cast<uint8_t>(reply[0]) == 0x90 && static_cast<uint8_t>(reply[1]) == 0x50 &&
           reply.find(static_cast<char>(kEnd)) == reply.size() - 1;
}

// The camera: sends the bytes in pieces of the given size, one after the
// other, while the module waits; 0 sends them all before.
class Camera {
  public:
    Camera(int fd, const std::string& bytes, size_t piece) : fd_(fd), bytes_(bytes) {
        if (piece == 0) {
            send(0, bytes.size());
            return;
        }
        sender_ = std::thread([this, piece] {
            for (size_t at = 0; at < bytes_.size(); at += piece) {
                send(at, std::min(piece, bytes_.size() - at));
                std::this_thread::yield();
            }
        });
    }
    ~Camera() {
        if (sender_.joinable()) sender_.join();
    }

  private:
    void send(size_t at, size_t count) {
        FUZZ_CHECK(write(fd_, bytes_.data() + at, count) == static_cast<ssize_t>(count));
    }
    int fd_;
    const std::string& bytes_;
    std::thread sender_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Port port;
    fuzz::FieldReader in(data, size);
    const char wait = static_cast<char>(in.u8());
    const size_t piece = in.u8();
    std::string bytes(in.rest());
    const bool reply_wait = wait != 'a' && wait != 'c';
    if (reply_wait) bytes.push_back(static_cast<char>(kEnd));
    // A FIFO holds at least a page; longer replies are refused long before.
    if (bytes.size() > 4096) return 0;
    // Nothing an earlier input sent is left waiting.
    port.module.visca_cls_rx();

    visca_inq_command cmd{};
    bool accepted = false;
    const Clock::time_point start = Clock::now();
    {
        Camera camera(port.camera, bytes, piece);
        if (wait == 'a') {
            accepted = port.module.visca_wait_for_ack();
        } else if (wait == 'c') {
            accepted = port.module.visca_wait_for_cmp();
        } else {
            accepted = port.module.visca_wait_for_res(cmd);
        }
    }
    const Clock::duration waited = Clock::now() - start;
    // Bytes sent in one piece arrive together; a piece boundary right after
    // the third byte leaves it to timing whether more waited with it.
    const bool more_with_third = bytes.size() > 3 && (piece == 0 || piece > 3 || 3 % piece != 0);

    if (wait == 'a') {
        // The first three bytes decide, whatever follows; a wait that refused
        // them anyway has waited its whole time.
        FUZZ_CHECK(accepted == bytes.starts_with(kAcknowledgement) || waited >= kAckGivesUp);
        if (accepted) FUZZ_CHECK(bytes.starts_with(kAcknowledgement));
    } else if (wait == 'c') {
        // A completion is taken only alone.
        if (accepted) FUZZ_CHECK(bytes.starts_with(kCompletion) && !more_with_third);
        if (bytes == kCompletion) FUZZ_CHECK(accepted || waited >= kCompletionGivesUp);
    } else {
        FUZZ_CHECK(accepted == cmd.inq_fill);
        if (accepted) {
            // A reply is taken only when nothing waits behind its end mark:
            // all of what was sent, or a reply that ends where a piece ended
            // (the bytes of one piece arrive together) and the next had not
            // come yet.
            FUZZ_CHECK(cmd.inq_length > 0 && cmd.inq_length <= static_cast<int>(bytes.size()));
            const std::string reply(reinterpret_cast<const char*>(cmd.inq),
                                    static_cast<size_t>(cmd.inq_length));
            FUZZ_CHECK(well_formed(reply));
            FUZZ_CHECK(bytes.starts_with(reply));
            FUZZ_CHECK(reply.size() == bytes.size() || (piece > 0 && reply.size() % piece == 0));
        } else {
            FUZZ_CHECK(!well_formed(bytes) || waited >= kReplyGivesUp);
            FUZZ_CHECK(cmd.inq_length == 0);
        }
    }
    return 0;
}
