/*
 * Pins down the exact bytes of the frames that visca builds and sends. The builder tests need no
 * camera; the others run on the camera model and compare the frames it received, and often its
 * state afterwards. They cover the video format codes in both directions, closing the on-screen
 * display, and the command templates in each buffer set. A change to a frame layout, the format
 * table or a template shows up here first as a differing frame.
 */
#include "visca_fixture.h"

namespace visca_test {
namespace {

// prefil carries the parameters as one integer: the lowest cmd_bytes bytes of it go into the
// frame, the highest of them first.
struct BuilderCase {
    const char* name;
    int cmd_bytes;
    int cmd_type;
    int cmd_id;
    uint64_t prefil;
    Frame frame;  // as a command; empty when refused
};

void PrintTo(const BuilderCase& c, std::ostream* os) { *os << c.name; }

class FrameBuilders : public ::testing::TestWithParam<BuilderCase> {};

TEST_P(FrameBuilders, BuildCommandAndInquiryFrames) {
    const BuilderCase& c = GetParam();
    // init_visca is not called: building a frame only fills the record and needs no open port.
    visca port("/dev/ttyPS1");

    visca_command cmd{};
    // All three start out true, so the check below shows that create_command clears them, for a
    // refused frame too.
    cmd.cmd_fill = cmd.ack = cmd.comp = true;
    EXPECT_EQ(port.create_command(cmd, c.cmd_bytes, c.cmd_type, c.cmd_id, c.prefil),
              !c.frame.empty());
    // For a refused case the expected frame is empty, so cmd_length has to be 0 and nothing is
    // left to send.
    EXPECT_EQ(frame_of(cmd.cmd, cmd.cmd_length), c.frame);
    EXPECT_FALSE(cmd.cmd_fill || cmd.ack || cmd.comp);

    Frame inquiry_frame = c.frame;
    // Apart from this second byte an inquiry is built like a command. A refused case has no byte
    // to patch, hence the test for empty.
    if (!inquiry_frame.empty()) inquiry_frame[1] = 0x09;
    visca_inq_command inquiry{};
    inquiry.inq_fill = true;
    EXPECT_EQ(port.create_inqcommand(inquiry, c.cmd_bytes, c.cmd_type, c.cmd_id, c.prefil),
              !c.frame.empty());
    EXPECT_EQ(frame_of(inquiry.cmd, inquiry.cmd_length), inquiry_frame);
    EXPECT_FALSE(inquiry.inq_fill);
}

// A frame is four leading bytes, the parameters and FF, so eleven parameters make 16 bytes and
// twelve are too many. The 64-bit prefil supplies only eight bytes; with eleven asked for, the
// first three are zero. With one byte asked for, 0x1122 gives just 22.
INSTANTIATE_TEST_SUITE_P(
    Cases, FrameBuilders,
    ::testing::Values(
        BuilderCase{"four_parameters",
                    4,
                    0x04,
                    0x47,
                    0x01020304,
                    {0x81, 0x01, 0x04, 0x47, 0x01, 0x02, 0x03, 0x04, 0xFF}},
        BuilderCase{"no_parameter", 0, 0x04, 0x07, 0, {0x81, 0x01, 0x04, 0x07, 0xFF}},
        BuilderCase{"low_byte_only", 1, 0x04, 0x07, 0x1122, {0x81, 0x01, 0x04, 0x07, 0x22, 0xFF}},
        BuilderCase{"all_eight_bytes",
                    8,
                    0x06,
                    0x01,
                    0x0102030405060708,
                    {0x81, 0x01, 0x06, 0x01, 1, 2, 3, 4, 5, 6, 7, 8, 0xFF}},
        BuilderCase{"eleven_fill_sixteen_bytes",
                    11,
                    0x06,
                    0x01,
                    0x0102030405060708,
                    {0x81, 0x01, 0x06, 0x01, 0, 0, 0, 1, 2, 3, 4, 5, 6, 7, 8, 0xFF}},
        BuilderCase{"twelve_refused", 12, 0x04, 0x47, 0, {}},
        BuilderCase{"negative_refused", -1, 0x04, 0x47, 0, {}}),
    [](const auto& info) { return std::string(info.param.name); });

// One row is a round trip: the code is written, the two nibbles are checked in the frame and in
// the camera, then the register is read back as a code.
struct FormatCase {
    int code;
    uint8_t p, q;   // the register value's two nibbles as sent
    int read_back;  // what the camera's register reads back as
};

void PrintTo(const FormatCase& c, std::ostream* os) { *os << c.code; }

class VideoFormats : public ViscaOnModel, public ::testing::WithParamInterface<FormatCase> {};

TEST_P(VideoFormats, WrittenToAndReadFromTheCameraRegister) {
    const FormatCase& c = GetParam();
    EXPECT_TRUE(port.vid_format_change(c.code));
    EXPECT_EQ(received(1), (std::vector<Frame>{{0x81, 0x01, 0x04, 0x24, 0x72, c.p, c.q, 0xFF}}));
    // The camera joins the nibbles again: for code 41, 1 and 4 give 0x14.
    EXPECT_EQ(camera.state().video_format, c.p << 4 | c.q);
    ::testing::internal::CaptureStdout();
    EXPECT_EQ(port.vid_format_get(), c.read_back);
    ::testing::internal::GetCapturedStdout();
}

// Codes 2 and 49 have no register value of their own: the change still sends a frame and returns
// true, but with nibbles 0 and 0, which read back as 0 instead of the code.
INSTANTIATE_TEST_SUITE_P(Table, VideoFormats,
                         ::testing::Values(FormatCase{3, 0, 8, 3}, FormatCase{4, 0, 6, 4},
                                           FormatCase{5, 0, 7, 5}, FormatCase{6, 0, 0xC, 6},
                                           FormatCase{7, 0, 9, 7}, FormatCase{8, 0, 0xA, 8},
                                           FormatCase{19, 0, 4, 19}, FormatCase{20, 0, 1, 20},
                                           FormatCase{21, 0, 2, 21}, FormatCase{41, 1, 4, 41},
                                           FormatCase{42, 1, 3, 42}, FormatCase{43, 1, 5, 43},
                                           FormatCase{2, 0, 0, 0}, FormatCase{49, 0, 0, 0}),
                         [](const auto& info) { return std::to_string(info.param.code); });

TEST_F(ViscaOnModel, RegisterValueOutsideTheTableReadsAsNoFormat) {
    // No row above yields 0x03. The reply is well formed, so its value is still printed, and only
    // the lookup gives 0.
    camera.set_state({.video_format = 0x03});
    ::testing::internal::CaptureStdout();
    EXPECT_EQ(port.vid_format_get(), 0);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "vid_format_get\nvalid responce 3\n");
}

const Frame display_query = {0x81, 0x09, 0x04, 0x15, 0xFF};
const Frame display_switch = {0x81, 0x01, 0x06, 0x06, 0x10, 0xFF};

TEST_F(ViscaOnModel, ClosingTheDisplaySwitchesItOnlyWhileShown) {
    camera.set_state({.display_on = true});
    port.close_osd();
    // The state is asked for first, and asked for again after the switch.
    EXPECT_EQ(received(3), (std::vector<Frame>{display_query, display_switch, display_query}));
    EXPECT_FALSE(camera.state().display_on);

    // Empties the model's log, so that the next check counts only the frames of the second call.
    camera.take_frames();
    port.close_osd();
    EXPECT_EQ(received(2), (std::vector<Frame>{display_query, display_query}));
    EXPECT_FALSE(camera.state().display_on);
}

}  // namespace
}  // namespace visca_test

namespace visca_test {
namespace {

struct TemplateCase {
    // Names one of the port's command arrays without tying it to an object; `port.*member` picks
    // the array and the index then picks the buffer set.
    visca::command_set visca::*member;
    Frame frame;
};

// Every command template, in both buffer sets, sent as it stands: the bytes the
// camera receives.
class CommandTemplates : public ViscaOnModel {};

TEST_F(CommandTemplates, CameraReceivesEachTemplateAsWritten) {
    const TemplateCase cases[] = {
        {&visca::cam_pt_dir_move_command, {0x81, 0x01, 0x06, 0x01, 0x01, 0x01, 0x01, 0x01, 0xFF}},
        {&visca::cam_pt_stop_command, {0x81, 0x01, 0x06, 0x01, 0x05, 0x05, 0x03, 0x03, 0xFF}},
        {&visca::cam_zoom_direct, {0x81, 0x01, 0x04, 0x47, 0x05, 0x05, 0x03, 0x03, 0xFF}},
        {&visca::cam_zoom_speed, {0x81, 0x01, 0x04, 0x07, 0x00, 0xFF}},
        {&visca::cam_zoom_stop, {0x81, 0x01, 0x04, 0x07, 0x00, 0xFF}},
        {&visca::cam_preset_call_rst_recall, {0x81, 0x01, 0x04, 0x3F, 0x00, 0x00, 0xFF}},
        {&visca::cam_focus_mode, {0x81, 0x01, 0x04, 0x38, 0x00, 0xFF}},
        {&visca::cam_focus_near_far_speed, {0x81, 0x01, 0x04, 0x08, 0x00, 0xFF}},
        {&visca::cam_focus_stop, {0x81, 0x01, 0x04, 0x08, 0x00, 0xFF}},
        {&visca::cam_wb_mode, {0x81, 0x01, 0x04, 0x35, 0x00, 0xFF}},
        {&visca::cam_wb_rg_dir, {0x81, 0x01, 0x04, 0x43, 0x00, 0x00, 0x00, 0x00, 0xFF}},
        {&visca::cam_wb_bg_dir, {0x81, 0x01, 0x04, 0x44, 0x00, 0x00, 0x00, 0x00, 0xFF}},
        {&visca::cam_exposure_mode, {0x81, 0x01, 0x04, 0x39, 0x00, 0xFF}},
        {&visca::cam_exposure_iris_dir, {0x81, 0x01, 0x04, 0x4B, 0x00, 0x00, 0x00, 0x00, 0xFF}},
        {&visca::cam_exposure_shut_dir, {0x81, 0x01, 0x04, 0x4A, 0x00, 0x00, 0x00, 0x00, 0xFF}},
    };
    // The expected bytes are the templates' starting values, before any post_command has put
    // parameters in.
    port.init_visca_command();
    std::vector<Frame> expected;
    for (int set = 0; set < visca::number_of_cmd; ++set) {
        for (const TemplateCase& c : cases) {
            visca_command& command = (port.*c.member)[set];
            // The templates are not marked as filled; visca_exec_cmd is called directly here and
            // sends them all the same.
            EXPECT_FALSE(command.cmd_fill);
            port.visca_exec_cmd(command);
            // Each command is answered in full before the next is sent, which keeps the camera's
            // log in the order of `expected`.
            EXPECT_TRUE(command.ack && command.comp);
            expected.push_back(c.frame);
        }
    }
    // The 15 templates sent from two sets make 30 frames, compared in one go, so a missing, extra
    // or misplaced frame fails as well.
    EXPECT_EQ(received(expected.size()), expected);
}

}  // namespace
}  // namespace visca_test
