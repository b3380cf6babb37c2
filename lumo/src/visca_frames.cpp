/*
 * Builds camera command and inquiry frames and holds the starting frame of each command. The two
 * create functions share one builder and differ in the kind byte and in the state they reset; a
 * frame length of 0 is their failure signal. The template table serves both lookup by member
 * pointer and the filling of every command set.
 */
#include <algorithm>
#include <mutex>

#include "visca.h"

namespace {

constexpr uint8_t to_camera_1 = 0x81;
constexpr uint8_t command_kind = 0x01;
constexpr uint8_t inquiry_kind = 0x09;
constexpr int max_parameters = visca_frame_size - visca_frame_overhead;

// Address, kind, category and number, then the low `count` bytes of `prefil`
// most significant first, then the end mark. Returns the frame length, or 0
// when the parameters do not fit.
int build_frame(uint8_t (&frame)[visca_frame_size], uint8_t kind, int count, int category,
                int number, uint64_t prefil) {
    std::fill(std::begin(frame), std::end(frame), 0);
    // Checked after the clearing above, so a refused request leaves an all-zero frame rather than
    // an earlier command.
    if (count < 0 || count > max_parameters) return 0;
    frame[0] = to_camera_1;
    frame[1] = kind;
    frame[2] = static_cast<uint8_t>(category);
    frame[3] = static_cast<uint8_t>(number);
    for (int i = 0; i < count; ++i) {
        const int shift = (count - 1 - i) * 8;
        // With count 2 and prefil 0x0105 the shifts are 8 and 0, giving 0x01 then 0x05. Shifting a
        // 64-bit value by 64 or more is undefined, so parameters beyond the eighth from the end
        // are written as 0.
        frame[4 + i] = shift < 64 ? static_cast<uint8_t>(prefil >> shift) : 0;
    }
    frame[4 + count] = visca_frame_end;
    return count + visca_frame_overhead;
}

}  // namespace

// Each length counts the bytes through 0xFF. Keep the array size equal to the number of rows: a
// missing row would hold a null member pointer, which init_visca_command would dereference.
const visca::command_template visca::command_templates[15] = {
    {&visca::cam_pt_dir_move_command, {0x81, 0x01, 0x06, 0x01, 0x01, 0x01, 0x01, 0x01, 0xFF}, 9},
    {&visca::cam_pt_stop_command, {0x81, 0x01, 0x06, 0x01, 0x05, 0x05, 0x03, 0x03, 0xFF}, 9},
    {&visca::cam_zoom_direct, {0x81, 0x01, 0x04, 0x47, 0x05, 0x05, 0x03, 0x03, 0xFF}, 9},
    {&visca::cam_zoom_speed, {0x81, 0x01, 0x04, 0x07, 0x00, 0xFF}, 6},
    {&visca::cam_zoom_stop, {0x81, 0x01, 0x04, 0x07, 0x00, 0xFF}, 6},
    {&visca::cam_preset_call_rst_recall, {0x81, 0x01, 0x04, 0x3F, 0x00, 0x00, 0xFF}, 7},
    {&visca::cam_focus_mode, {0x81, 0x01, 0x04, 0x38, 0x00, 0xFF}, 6},
    {&visca::cam_focus_near_far_speed, {0x81, 0x01, 0x04, 0x08, 0x00, 0xFF}, 6},
    {&visca::cam_focus_stop, {0x81, 0x01, 0x04, 0x08, 0x00, 0xFF}, 6},
    {&visca::cam_wb_mode, {0x81, 0x01, 0x04, 0x35, 0x00, 0xFF}, 6},
    {&visca::cam_wb_rg_dir, {0x81, 0x01, 0x04, 0x43, 0x00, 0x00, 0x00, 0x00, 0xFF}, 9},
    {&visca::cam_wb_bg_dir, {0x81, 0x01, 0x04, 0x44, 0x00, 0x00, 0x00, 0x00, 0xFF}, 9},
    {&visca::cam_exposure_mode, {0x81, 0x01, 0x04, 0x39, 0x00, 0xFF}, 6},
    {&visca::cam_exposure_iris_dir, {0x81, 0x01, 0x04, 0x4B, 0x00, 0x00, 0x00, 0x00, 0xFF}, 9},
    {&visca::cam_exposure_shut_dir, {0x81, 0x01, 0x04, 0x4A, 0x00, 0x00, 0x00, 0x00, 0xFF}, 9},
};

const visca::command_template* visca::find_template(command_set visca::*member) {
    for (const command_template& t : command_templates)
        if (t.member == member) return &t;
    return nullptr;
}

bool visca::create_command(visca_command& cmd, int cmd_bytes, int cmd_type, int cmd_id,
                           uint64_t prefil) {
    cmd.cmd_length = build_frame(cmd.cmd, command_kind, cmd_bytes, cmd_type, cmd_id, prefil);
    // The flags are cleared even when the build failed, so callers must go by the return value.
    cmd.cmd_fill = false;
    cmd.ack = false;
    cmd.comp = false;
    return cmd.cmd_length != 0;
}

bool visca::create_inqcommand(visca_inq_command& cmd, int cmd_bytes, int cmd_type, int cmd_id,
                              uint64_t prefil) {
    cmd.cmd_length = build_frame(cmd.cmd, inquiry_kind, cmd_bytes, cmd_type, cmd_id, prefil);
    // Only the fill flag is reset here; inq and inq_length keep their contents until
    // visca_wait_for_res writes them.
    cmd.inq_fill = false;
    return cmd.cmd_length != 0;
}

void visca::init_visca_command() {
    for (int set = 0; set < number_of_cmd; ++set) {
        // One lock covers a whole set, so code holding the same mutex never sees it half filled.
        std::lock_guard lock(cam_mutex[set]);
        for (const command_template& t : command_templates) {
            visca_command& entry = (this->*t.member)[set];
            entry = visca_command{};
            std::copy(std::begin(t.frame), std::end(t.frame), entry.cmd);
            entry.cmd_length = t.length;
        }
    }
}
