// The VISCA module's reader of the camera's inquiry replies, on a serial port
// stood in for by a FIFO that holds the camera's bytes.
//
// Input: the bytes the camera sends; an end mark (0xFF) follows them, as it
// ends every frame, so that no input waits out the reply time.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "fuzz_input.h"
#include "visca.h"

namespace {

constexpr const char* kPort = "/dev/ttyPS1";
constexpr uint8_t kEnd = 0xFF;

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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Port port;
    std::string reply(reinterpret_cast<const char*>(data), size);
    reply.push_back(static_cast<char>(kEnd));
    // A FIFO holds at least a page; longer replies are refused long before.
    if (reply.size() > 4096) return 0;
    FUZZ_CHECK(write(port.camera, reply.data(), reply.size()) ==
               static_cast<ssize_t>(reply.size()));

    visca_inq_command cmd{};
    const bool accepted = port.module.visca_wait_for_res(cmd);
    FUZZ_CHECK(accepted == cmd.inq_fill);
    FUZZ_CHECK(accepted == well_formed(reply));
    if (accepted) {
        FUZZ_CHECK(cmd.inq_length == static_cast<int>(reply.size()));
        FUZZ_CHECK(std::memcmp(cmd.inq, reply.data(), reply.size()) == 0);
    } else {
        FUZZ_CHECK(cmd.inq_length == 0);
    }
    return 0;
}
