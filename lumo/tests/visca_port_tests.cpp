/*
 * Runs a visca port against a camera model at the far end of its serial line, covering opening,
 * closing and the echo check. The set-up tests build their own port and, where one is wanted,
 * their own model; the echo tests use the ViscaOnModel fixture, switch the model's mode and
 * compare the frames it recorded. A model has to exist before init_visca is called, because
 * without one there is no device to open.
 */
#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include "visca_fixture.h"

namespace visca_test {
namespace {

const Frame probe = {0x90, 0x41, 0xFF};

// Leaves the port the way a console would: cooked, 9600 baud, 7E2, flow control.
void cook(const std::string& device) {
    const int fd = open(device.c_str(), O_RDWR | O_NOCTTY);
    ASSERT_NE(fd, -1);
    termios t{};
    tcgetattr(fd, &t);
    t.c_iflag |= ICRNL | IXON | IXOFF | BRKINT | ISTRIP;
    t.c_oflag |= OPOST | ONLCR;
    t.c_lflag |= ICANON | ECHO | ECHOE | ISIG;
    // CSIZE is a field of several bits, so it is cleared first: OR-ing CS7 (0x20 on Linux) onto
    // CS8 (0x30) would leave eight data bits.
    t.c_cflag = (t.c_cflag & ~CSIZE) | CS7 | PARENB | CSTOPB | CRTSCTS;
    cfsetispeed(&t, B9600);
    cfsetospeed(&t, B9600);
    tcsetattr(fd, TCSANOW, &t);
    close(fd);
}

TEST(ViscaPortSetUp, LeavesThePortRawEightN1At115200WithoutFlowControl) {
    testing_support::TempRoot root;
    serial_model::CameraModel camera(CameraMode::silent);
    cook(camera.slave_path());
    // Confirms the cooked starting state, so that ICANON being clear further down shows the work
    // of init_visca.
    ASSERT_NE(camera.terminal_settings().c_lflag & ICANON, 0u);

    visca port("/dev/ttyPS1");
    ::testing::internal::CaptureStdout();
    ASSERT_TRUE(port.init_visca());
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "/dev/ttyPS1 opened successfully\n");

    const termios t = camera.terminal_settings();
    EXPECT_EQ(t.c_iflag, 0u);
    EXPECT_EQ(t.c_oflag & OPOST, 0u);
    EXPECT_EQ(t.c_lflag & (ICANON | ECHO | ECHOE | ISIG), 0u);
    EXPECT_EQ(t.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
    EXPECT_EQ(t.c_cflag & (PARENB | CSTOPB | CRTSCTS), 0u);
    // CREAD turns the receiver on, and CLOCAL makes the line ignore modem control signals.
    EXPECT_EQ(t.c_cflag & (CREAD | CLOCAL), static_cast<tcflag_t>(CREAD | CLOCAL));
    EXPECT_EQ(cfgetispeed(&t), static_cast<speed_t>(B115200));
    EXPECT_EQ(cfgetospeed(&t), static_cast<speed_t>(B115200));
}

// With no port to open, every operation fails at once and nothing is written.
TEST(ViscaPortSetUp, WithoutAPortEveryOperationFails) {
    testing_support::TempRoot root;
    visca port("/dev/ttyPS1");
    ::testing::internal::CaptureStdout();
    EXPECT_FALSE(port.init_visca());
    EXPECT_FALSE(port.echo_chk());
    EXPECT_FALSE(port.vid_format_change(41));
    EXPECT_EQ(port.vid_format_get(), 0);
    // The whole output is compared, so one more message from these calls would fail the test.
    EXPECT_EQ(::testing::internal::GetCapturedStdout(),
              "cannot open /dev/ttyPS1\nvid_format_get\n");

    visca_inq_command inquiry{};
    ASSERT_TRUE(port.create_inqcommand(inquiry, 1, 0x04, 0x24, 0x72));
    // Failure shows only in inq_fill, which has to stay false as in the zeroed struct.
    port.visca_exec_inq_cmd(inquiry);
    EXPECT_FALSE(inquiry.inq_fill);
}

TEST(ViscaPortSetUp, ClosedAgainAfterDeinit) {
    testing_support::TempRoot root;
    serial_model::CameraModel camera(CameraMode::loopback);
    visca port("/dev/ttyPS1");
    ASSERT_TRUE(port.init_visca());
    EXPECT_TRUE(port.echo_chk());
    port.deinit_visca();
    // The model is still looping back here, so a port left open would pass the check.
    EXPECT_FALSE(port.echo_chk());
    // The model may record the echoed frame just after echoing it.
    EXPECT_TRUE(camera.wait_for_frames(1, std::chrono::seconds(2)));
    // One frame from two checks shows that the check after deinit_visca wrote nothing.
    EXPECT_EQ(camera.frames().size(), 1u);
}

struct LoopbackCase {
    CameraMode mode;
    bool passes;
};

class LoopbackCheck : public ViscaOnModel, public ::testing::WithParamInterface<LoopbackCase> {};

TEST_P(LoopbackCheck, PassesOnlyWhenTheProbeComesBack) {
    camera.set_mode(GetParam().mode);
    EXPECT_EQ(port.echo_chk(), GetParam().passes);
    // The check sends its probe once and never resends.
    EXPECT_EQ(received(1), std::vector<Frame>{probe});
}

// Cases are named after their mode, so a mode can be listed only once: GoogleTest rejects
// duplicate names within a suite.
INSTANTIATE_TEST_SUITE_P(CameraModes, LoopbackCheck,
                         ::testing::Values(LoopbackCase{CameraMode::loopback, true},
                                           LoopbackCase{CameraMode::loopback_extra_byte, true},
                                           LoopbackCase{CameraMode::split,
                                                        false},  // a camera answers an error
                                           LoopbackCase{CameraMode::silent, false},
                                           LoopbackCase{CameraMode::camera, false},
                                           LoopbackCase{CameraMode::error_reply, false}),
                         [](const auto& info) { return mode_name(info.param.mode); });

// Without draining, the second check would read 00 90 41 and fail. The third check shows that
// nothing stale remains after the second.
TEST_F(ViscaOnModel, StaleByteAfterTheProbeIsDrainedByTheNextCheck) {
    camera.set_mode(CameraMode::loopback_extra_byte);
    EXPECT_TRUE(port.echo_chk());  // 90 41 FF read, 00 left waiting
    camera.set_mode(CameraMode::loopback);
    EXPECT_TRUE(port.echo_chk());
    EXPECT_TRUE(port.echo_chk());
    EXPECT_EQ(received(3), (std::vector<Frame>{probe, probe, probe}));
}

}  // namespace
}  // namespace visca_test
