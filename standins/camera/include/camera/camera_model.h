#pragma once

#include <termios.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/root_path.h"

namespace serial_model {

// What sits on the far side of the serial port.
enum class CameraMode {
    loopback,             // a plug joining transmit to receive: every byte comes straight back
    loopback_extra_byte,  // a plug that sends each frame back followed by a stray 0x00
    silent,               // nothing connected: bytes are received, nothing answers
    camera,               // a VISCA camera: acknowledgement, completion, inquiry replies
    error_reply,          // every frame answered with a syntax error, 90 60 02 FF
    missing_ack,          // the first frame after the mode is set goes unanswered, then camera
    missing_completion,   // commands acknowledged but never completed; inquiries answered
    split,                // camera, each byte of an answer written on its own, 2 ms apart
    run_together,         // camera, acknowledgement and completion in one write
    trailing_byte,        // camera, a stray 0x00 right behind the completion or the reply
    long_reply,           // camera, inquiry replies of 63 bytes (more than a 16-byte buffer)
    short_reply,          // camera, inquiry replies without a value: 90 50 FF
};

struct CameraModeInfo {
    CameraMode mode;
    std::string_view name;  // as given to the visca-camera program
    std::string_view description;
};

std::span<const CameraModeInfo> camera_modes();
std::optional<CameraMode> camera_mode_named(std::string_view name);
std::string_view camera_mode_name(CameraMode mode);

using Frame = std::vector<uint8_t>;

// What the camera keeps between frames.
struct CameraState {
    uint8_t video_format = 0x14;  // register 0x72, set by 81 01 04 24 72 0p 0q FF
    bool display_on = false;      // inquiry 81 09 04 15 FF; 81 01 06 06 10 FF switches it
};

// A camera on the master side of a pseudo-terminal whose slave side, in raw
// mode, is what the programs open as their serial port (`link` points to it).
// Every frame received (bytes up to 0xFF) is recorded, in every mode.
class CameraModel {
  public:
    explicit CameraModel(CameraMode mode = CameraMode::camera,
                         std::string link = platform::root_path("/dev/ttyPS1"));
    ~CameraModel();
    CameraModel(const CameraModel&) = delete;
    CameraModel& operator=(const CameraModel&) = delete;

    void set_mode(CameraMode mode);
    CameraMode mode() const { return mode_; }
    const std::string& slave_path() const { return slave_path_; }
    // The port's terminal settings as its user left them.
    termios terminal_settings() const;

    // Frames received (since the last take).
    std::vector<Frame> frames() const;
    bool wait_for_frames(size_t count, std::chrono::milliseconds timeout) const;
    // The frames received since the last take, forgotten by the model.
    std::vector<Frame> take_frames();

    CameraState state() const;
    void set_state(const CameraState& state);

  private:
    void serve();
    void take(const uint8_t* bytes, size_t count);
    void frame_complete();
    void send(const Frame& bytes);

    std::string link_;
    std::string slave_path_;
    int master_ = -1;
    int slave_ = -1;  // kept open so the port survives its users closing it
    int wake_[2] = {-1, -1};
    std::atomic<CameraMode> mode_;

    mutable std::mutex mtx_;
    mutable std::condition_variable received_;
    std::vector<Frame> frames_;
    CameraState state_;
    bool ignore_next_ = false;
    Frame partial_;

    std::thread thread_;
};

}  // namespace serial_model
