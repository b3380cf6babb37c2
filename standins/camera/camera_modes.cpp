/*
 * Holds one table that ties each mode to its name and description, and searches it in both
 * directions. The listing, the lookup by name and the lookup by mode all use it, so they cannot
 * disagree.
 */
#include <array>

#include "camera/camera_model.h"

namespace serial_model {
namespace {

// A new mode needs a row here and a larger array size. Names must be single words, because
// visca-camera reads its mode file one word at a time.
constexpr std::array<CameraModeInfo, 12> modes = {{
    {CameraMode::loopback, "loopback", "plug joining transmit to receive"},
    {CameraMode::loopback_extra_byte, "loopback-extra-byte",
     "plug that sends each frame back followed by a stray 00"},
    {CameraMode::silent, "silent", "nothing connected"},
    {CameraMode::camera, "camera", "VISCA camera: acknowledgement, completion, replies"},
    {CameraMode::error_reply, "error-reply", "every frame answered with 90 60 02 FF"},
    {CameraMode::missing_ack, "missing-ack", "first frame unanswered, then camera"},
    {CameraMode::missing_completion, "missing-completion", "commands never completed"},
    {CameraMode::split, "split", "camera, answers written one byte at a time"},
    {CameraMode::run_together, "run-together", "camera, acknowledgement and completion at once"},
    {CameraMode::trailing_byte, "trailing-byte", "camera, stray 00 behind completion or reply"},
    {CameraMode::long_reply, "long-reply", "camera, inquiry replies of 63 bytes"},
    {CameraMode::short_reply, "short-reply", "camera, inquiry replies 90 50 FF"},
}};

}  // namespace

// The table lives as long as the program, so the span and its texts stay valid.
std::span<const CameraModeInfo> camera_modes() { return modes; }

// The match is exact, including case; an unknown name gives no value.
std::optional<CameraMode> camera_mode_named(std::string_view name) {
    for (const CameraModeInfo& m : modes)
        if (m.name == name) return m.mode;
    return std::nullopt;
}

std::string_view camera_mode_name(CameraMode mode) {
    for (const CameraModeInfo& m : modes)
        if (m.mode == mode) return m.name;
    return "unknown";
}

}  // namespace serial_model
