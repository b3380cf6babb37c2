#include <array>

#include "visca_fixture.h"

namespace visca_test {
namespace {

class ExecutionThread : public ViscaOnModel {
  protected:
    void SetUp() override {
        ViscaOnModel::SetUp();
        port.start_exec_visca();
    }
    // Stopping wakes the thread from its wait for a post.
    void TearDown() override { port.stop_exec_visca(); }
};

TEST_F(ExecutionThread, SendsAPostedCommandWithItsParameters) {
    const std::array<uint8_t, 4> position = {0x01, 0x02, 0x03, 0x04};
    ASSERT_TRUE(port.post_command(&visca::cam_zoom_direct, position));
    EXPECT_EQ(received(1),
              (std::vector<Frame>{{0x81, 0x01, 0x04, 0x47, 0x01, 0x02, 0x03, 0x04, 0xFF}}));
}

TEST_F(ExecutionThread, RefusesParametersTheTemplateDoesNotHold) {
    const std::array<uint8_t, 2> two = {0x01, 0x02};
    EXPECT_FALSE(port.post_command(&visca::cam_zoom_direct, two));
    EXPECT_FALSE(port.post_command(&visca::cam_zoom_stop, {}));
}

// Posts that come one after another, each while the thread sleeps or works on
// the other buffer set, are all sent.
TEST_F(ExecutionThread, NoPostIsLost) {
    constexpr int posts = 25;
    for (int i = 0; i < posts; ++i) {
        const std::array<uint8_t, 1> speed = {static_cast<uint8_t>(i)};
        ASSERT_TRUE(port.post_command(&visca::cam_zoom_speed, speed));
        ASSERT_TRUE(camera.wait_for_frames(i + 1, 5s)) << "post " << i;
    }
    const std::vector<Frame> frames = camera.frames();
    ASSERT_EQ(frames.size(), static_cast<size_t>(posts));
    for (int i = 0; i < posts; ++i)
        EXPECT_EQ(frames[i], (Frame{0x81, 0x01, 0x04, 0x07, static_cast<uint8_t>(i), 0xFF}));
}

// Held back while the video format switches; then one pass sends them in the
// order of the command arrays, not in the order they were posted.
TEST_F(ExecutionThread, HoldsCommandsDuringAFormatSwitchThenSendsThemInCommandOrder) {
    port.vid_fmt_switch = true;
    const std::array<uint8_t, 4> shutter = {0, 0, 0, 7};
    const std::array<uint8_t, 4> zoom = {0, 0, 0, 5};
    const std::array<uint8_t, 4> pan_tilt = {0x10, 0x10, 0x03, 0x01};
    ASSERT_TRUE(port.post_command(&visca::cam_exposure_shut_dir, shutter));
    ASSERT_TRUE(port.post_command(&visca::cam_zoom_direct, zoom));
    ASSERT_TRUE(port.post_command(&visca::cam_pt_dir_move_command, pan_tilt));
    port.vid_fmt_switch = false;
    EXPECT_EQ(received(3), (std::vector<Frame>{
                               {0x81, 0x01, 0x06, 0x01, 0x10, 0x10, 0x03, 0x01, 0xFF},
                               {0x81, 0x01, 0x04, 0x47, 0, 0, 0, 5, 0xFF},
                               {0x81, 0x01, 0x04, 0x4A, 0, 0, 0, 7, 0xFF},
                           }));
}

}  // namespace
}  // namespace visca_test
