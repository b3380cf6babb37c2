#pragma once

#include <chrono>
#include <vector>

#include "camera/camera_model.h"

namespace serial_model {

// One write to the port, made `delay` after the previous one.
struct Write {
    std::chrono::milliseconds delay;
    Frame bytes;
};

// What the far side writes back for one complete frame in `mode`; updates the
// camera's state for the commands it knows. Loop-back of single bytes is not
// framed and happens before this.
std::vector<Write> answer_frame(CameraMode mode, CameraState& state, const Frame& frame);

}  // namespace serial_model
