#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <vector>

#include "camera/camera_model.h"
#include "testing/temp_root.h"
#include "visca.h"

namespace serial_model {
inline void PrintTo(CameraMode mode, std::ostream* os) { *os << camera_mode_name(mode); }
}  // namespace serial_model

namespace visca_test {

using serial_model::CameraMode;
using serial_model::Frame;
using namespace std::chrono_literals;

// A camera model on <root>/dev/ttyPS1 and the module with its port set up.
class ViscaOnModel : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_TRUE(port.init_visca()); }

    // The frames the camera received, once `count` have come (or the wait ran out).
    std::vector<Frame> received(size_t count) {
        camera.wait_for_frames(count, 5s);
        return camera.frames();
    }

    testing_support::TempRoot root;
    serial_model::CameraModel camera{CameraMode::camera};
    visca port{"/dev/ttyPS1"};
};

inline Frame frame_of(const uint8_t* bytes, int length) { return Frame(bytes, bytes + length); }

inline std::string mode_name(CameraMode mode) {
    std::string name(serial_model::camera_mode_name(mode));
    for (char& c : name)
        if (c == '-') c = '_';
    return name;
}

}  // namespace visca_test
