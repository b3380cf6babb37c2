#pragma once

// Helpers for tests that run test sources as processes and receive from them
// through the library.

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ndi/ndi_lib.h"
#include "testing/child_process.h"
#include "testing/eventually.h"

namespace ndi_tests {

using namespace std::chrono_literals;

// Waits long: sources first run ffmpeg, and tests run in parallel under the
// sanitizers.
inline constexpr auto kLongWait = 60s;
inline constexpr auto kConnectWait = 15s;

// A test source process; the constructor waits for its "ready" line unless
// it was started withdrawn.
class TestSource {
  public:
    explicit TestSource(std::vector<std::string> args, std::map<std::string, std::string> env = {});
    const std::string& url() const { return url_; }
    testing_support::ChildProcess& process() { return process_; }
    // Sends the signal and waits for the line the source prints in answer.
    void signal_and_wait(int sig, const std::string& answer);
    // Waits for a new "ready" line (after SIGUSR2 brought the source back).
    std::string wait_ready();
    void signal(int sig) { process_.signal(sig); }

  private:
    testing_support::ChildProcess process_;
    std::string url_;
    size_t seen_ = 0;  // output consumed so far
};

std::string test_source_program();

using testing_support::eventually;
// True when the condition holds at no point during the whole time.
bool never(const std::function<bool()>& condition, std::chrono::milliseconds during);

struct RecvDeleter {
    void operator()(NDIlib_recv_instance_type* r) const { NDIlib_recv_destroy(r); }
};
using Receiver = std::unique_ptr<NDIlib_recv_instance_type, RecvDeleter>;

struct ReceiverSettings {
    NDIlib_recv_color_format_e color_format = NDIlib_recv_color_format_compressed;
    NDIlib_recv_bandwidth_e bandwidth = NDIlib_recv_bandwidth_highest;
    bool allow_video_fields = true;
    const char* config = nullptr;
};

// A receiver pointed at name (null: no name) and url (null: none).
Receiver make_receiver(const char* name, const char* url, const ReceiverSettings& settings = {});

bool connected(const Receiver& receiver);

// Captures until a frame of the wanted type arrives (others are freed);
// copies it out and frees it.
struct CapturedVideo {
    NDIlib_video_frame_v2_t frame{};
    std::vector<std::byte> data;
};
std::optional<CapturedVideo> capture_video(const Receiver& receiver,
                                           std::chrono::milliseconds timeout);
struct CapturedAudio {
    NDIlib_audio_frame_v2_t frame{};
    std::vector<float> interleaved;
};
std::optional<CapturedAudio> capture_audio(const Receiver& receiver,
                                           std::chrono::milliseconds timeout);
std::optional<std::string> capture_metadata(const Receiver& receiver,
                                            std::chrono::milliseconds timeout);

}  // namespace ndi_tests
