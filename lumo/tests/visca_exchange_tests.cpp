/*
 * Checks how visca sends one frame and waits for the answer, against a camera model that replies
 * properly, in pieces, wrongly or not at all. Two tables give, for each camera mode, what the
 * caller ends up with and how many frames the camera received, which is how a resend shows. The
 * remaining tests cover a reply too long for its buffer, a record used twice and commands that
 * cannot form a frame.
 */
#include <memory>

#include "visca_fixture.h"

namespace visca_test {
namespace {

// Zoom to position 0x1234: 81 01 04 47 01 02 03 04 FF.
visca_command zoom_command(visca& port) {
    visca_command cmd{};
    // The parameter bytes go out highest first, so each nibble of position 0x1234 takes a byte of
    // its own in 0x01020304.
    port.create_command(cmd, 4, 0x04, 0x47, 0x01020304);
    return cmd;
}

const Frame zoom_frame = {0x81, 0x01, 0x04, 0x47, 0x01, 0x02, 0x03, 0x04, 0xFF};
// The 09 in second place marks an inquiry, where a command has 01.
const Frame format_inquiry = {0x81, 0x09, 0x04, 0x24, 0x72, 0xFF};

struct CommandCase {
    CameraMode mode;
    bool ack;
    bool comp;
    // Counts the first send as well, so 2 means one resend.
    size_t frames_sent;
};

// GoogleTest finds this by argument-dependent lookup; without it a failing case would be shown as
// raw bytes.
void PrintTo(const CommandCase& c, std::ostream* os) { *os << mode_name(c.mode); }

class CommandExchange : public ViscaOnModel, public ::testing::WithParamInterface<CommandCase> {};

TEST_P(CommandExchange, WaitsForAcknowledgementAndCompletionResendingOnlyForAMissingAck) {
    camera.set_mode(GetParam().mode);
    visca_command cmd = zoom_command(port);
    // Set beforehand so that the check below proves the call clears it, whether or not the camera
    // answered.
    cmd.cmd_fill = true;
    port.visca_exec_cmd(cmd);
    EXPECT_EQ(cmd.ack, GetParam().ack);
    EXPECT_EQ(cmd.comp, GetParam().comp);
    EXPECT_FALSE(cmd.cmd_fill);
    EXPECT_EQ(received(GetParam().frames_sent),
              std::vector<Frame>(GetParam().frames_sent, zoom_frame));
}

// Only the acknowledgement decides on a resend: a missing completion leaves it at one frame, while
// an error reply, silence or an echo of the command counts as no acknowledgement and brings a
// second.
INSTANTIATE_TEST_SUITE_P(CameraBehaviours, CommandExchange,
                         ::testing::Values(CommandCase{CameraMode::camera, true, true, 1},
                                           CommandCase{CameraMode::split, true, true, 1},
                                           CommandCase{CameraMode::run_together, true, true, 1},
                                           CommandCase{CameraMode::missing_ack, true, true, 2},
                                           CommandCase{CameraMode::missing_completion, true, false,
                                                       1},
                                           // A completion with a byte behind it is refused.
                                           CommandCase{CameraMode::trailing_byte, true, false, 1},
                                           CommandCase{CameraMode::error_reply, false, false, 2},
                                           CommandCase{CameraMode::silent, false, false, 2},
                                           CommandCase{CameraMode::loopback, false, false, 2}),
                         [](const auto& info) { return mode_name(info.param.mode); });

struct InquiryCase {
    CameraMode mode;
    int format_code;  // what vid_format_get makes of the reply
    size_t frames_sent;
};

void PrintTo(const InquiryCase& c, std::ostream* os) { *os << mode_name(c.mode); }

class InquiryExchange : public ViscaOnModel, public ::testing::WithParamInterface<InquiryCase> {};

TEST_P(InquiryExchange, TakesOnlyAWholeReplyResendingOnce) {
    // Register value 0x14 is format code 41, so a result of 0 in the table means that no value was
    // taken from the reply.
    camera.set_state({.video_format = 0x14});
    camera.set_mode(GetParam().mode);
    ::testing::internal::CaptureStdout();
    EXPECT_EQ(port.vid_format_get(), GetParam().format_code);
    const std::string printed = ::testing::internal::GetCapturedStdout();
    // The second line appears only when a value was read, and shows it in hex without a prefix.
    EXPECT_EQ(printed, GetParam().format_code == 41 ? "vid_format_get\nvalid responce 14\n"
                                                    : "vid_format_get\n");
    EXPECT_EQ(received(GetParam().frames_sent),
              std::vector<Frame>(GetParam().frames_sent, format_inquiry));
}

// An inquiry has a single reply and no separate acknowledgement, so a trailing byte spoils the
// whole answer and costs a resend, unlike in the command table above.
INSTANTIATE_TEST_SUITE_P(
    CameraBehaviours, InquiryExchange,
    ::testing::Values(
        InquiryCase{CameraMode::camera, 41, 1}, InquiryCase{CameraMode::split, 41, 1},
        InquiryCase{CameraMode::missing_ack, 41, 2},
        // A reply with a byte behind it is refused.
        InquiryCase{CameraMode::trailing_byte, 0, 2}, InquiryCase{CameraMode::long_reply, 0, 2},
        // A well-formed reply without the value: taken, but not read.
        InquiryCase{CameraMode::short_reply, 0, 1}, InquiryCase{CameraMode::error_reply, 0, 2},
        InquiryCase{CameraMode::silent, 0, 2}, InquiryCase{CameraMode::loopback, 0, 2}),
    [](const auto& info) { return mode_name(info.param.mode); });

// The reply buffer is 16 bytes; a 63-byte reply must neither overrun it nor be
// taken. The record is alone on the heap, so a write past it trips the sanitizer.
TEST_F(ViscaOnModel, ReplyLongerThanTheBufferIsRefusedWithoutOverrun) {
    camera.set_mode(CameraMode::long_reply);
    auto inquiry = std::make_unique<visca_inq_command>();
    ASSERT_TRUE(port.create_inqcommand(*inquiry, 1, 0x04, 0x24, 0x72));
    // A recognisable value in another field of the same record: it has to survive the refused
    // reply unchanged.
    inquiry->sequence_number = 0x5EC0DE;
    port.visca_exec_inq_cmd(*inquiry);
    EXPECT_FALSE(inquiry->inq_fill);
    EXPECT_EQ(inquiry->inq_length, 0);
    EXPECT_EQ(inquiry->sequence_number, 0x5EC0DEu);
    EXPECT_EQ(received(2), std::vector<Frame>(2, format_inquiry));
}

// A record reused for a shorter reply keeps the earlier reply's bytes beyond
// the new length; inq_length tells where the new reply ends.
TEST_F(ViscaOnModel, ShortReplyIsReportedWithItsOwnLength) {
    visca_inq_command inquiry{};
    ASSERT_TRUE(port.create_inqcommand(inquiry, 1, 0x04, 0x24, 0x72));
    port.visca_exec_inq_cmd(inquiry);
    ASSERT_TRUE(inquiry.inq_fill);
    // The test sets no camera state, so this is the model's starting value: nibbles 1 and 4, or
    // 0x14.
    EXPECT_EQ(frame_of(inquiry.inq, inquiry.inq_length), (Frame{0x90, 0x50, 0x01, 0x04, 0xFF}));

    camera.set_mode(CameraMode::short_reply);
    port.visca_exec_inq_cmd(inquiry);
    ASSERT_TRUE(inquiry.inq_fill);
    EXPECT_EQ(frame_of(inquiry.inq, inquiry.inq_length), (Frame{0x90, 0x50, 0xFF}));
    // A three-byte reply has no room for the value, so the format reads as 0 although the reply
    // itself was accepted.
    EXPECT_EQ(port.vid_format_get(), 0);
}

TEST_F(ViscaOnModel, CommandThatCannotBeAFrameIsNotSent) {
    visca_command cmd = zoom_command(port);
    // One byte more than a frame can hold; visca_exec_cmd has to check the length itself, since
    // the record was changed after it was built.
    cmd.cmd_length = visca_frame_size + 1;
    port.visca_exec_cmd(cmd);
    EXPECT_FALSE(cmd.ack);
    // Twelve parameters with four leading bytes and the closing FF would make 17 bytes, one too
    // many. The refused record must then not send the zoom frame it held before.
    EXPECT_FALSE(port.create_command(cmd, 12, 0x04, 0x47, 0));
    port.visca_exec_cmd(cmd);
    EXPECT_FALSE(cmd.ack);
    EXPECT_TRUE(camera.frames().empty());
}

}  // namespace
}  // namespace visca_test
