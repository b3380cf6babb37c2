#include <algorithm>
#include <cstdio>

#include "visca.h"

namespace {

// Video format codes and the value of the camera's video format register 0x72.
struct video_format_register {
    int code;
    uint8_t value;
};

constexpr video_format_register video_formats[] = {
    {3, 0x08},  {4, 0x06},  {5, 0x07},  {6, 0x0C},  {7, 0x09},  {8, 0x0A},
    {19, 0x04}, {20, 0x01}, {21, 0x02}, {41, 0x14}, {42, 0x13}, {43, 0x15},
};

uint8_t register_value_of(int code) {
    for (const video_format_register& f : video_formats)
        if (f.code == code) return f.value;
    return 0x00;
}

int code_of(uint8_t value) {
    for (const video_format_register& f : video_formats)
        if (f.value == value) return f.code;
    return 0;
}

constexpr uint8_t display_on = 0x02;

template <size_t N>
void set_frame(uint8_t (&frame)[visca_frame_size], int& length, const uint8_t (&bytes)[N]) {
    static_assert(N <= visca_frame_size);
    std::copy(std::begin(bytes), std::end(bytes), frame);
    length = static_cast<int>(N);
}

// A reply is read only when it has the length the caller expects, so that
// bytes left in the buffer by an earlier, longer reply are never taken for it.
bool reply_of_length(const visca_inq_command& cmd, int length) {
    return cmd.inq_fill && cmd.inq_length == length;
}

}  // namespace

bool visca::vid_format_change(int vid_fmt) {
    const uint8_t value = register_value_of(vid_fmt);
    const uint8_t frame[] = {0x81,
                             0x01,
                             0x04,
                             0x24,
                             0x72,
                             static_cast<uint8_t>(value >> 4),
                             static_cast<uint8_t>(value & 0x0F),
                             0xFF};
    cam_vid_fmt = visca_command{};
    set_frame(cam_vid_fmt.cmd, cam_vid_fmt.cmd_length, frame);
    visca_exec_cmd(cam_vid_fmt);
    return cam_vid_fmt.ack && cam_vid_fmt.comp;
}

int visca::vid_format_get() {
    std::printf("vid_format_get\n");
    static constexpr uint8_t frame[] = {0x81, 0x09, 0x04, 0x24, 0x72, 0xFF};
    cam_vid_fmt_inq = visca_inq_command{};
    set_frame(cam_vid_fmt_inq.cmd, cam_vid_fmt_inq.cmd_length, frame);
    visca_exec_inq_cmd(cam_vid_fmt_inq);
    // 90 50 0p 0q FF: the register value in two nibbles.
    if (!reply_of_length(cam_vid_fmt_inq, 5)) return 0;
    const uint8_t* reply = cam_vid_fmt_inq.inq;
    const auto value = static_cast<uint8_t>(reply[2] * 16 + reply[3]);
    std::printf("valid responce %x\n", value);
    return code_of(value);
}

void visca::close_osd() {
    static constexpr uint8_t display_query[] = {0x81, 0x09, 0x04, 0x15, 0xFF};
    static constexpr uint8_t display_switch[] = {0x81, 0x01, 0x06, 0x06, 0x10, 0xFF};
    visca_inq_command query{};
    set_frame(query.cmd, query.cmd_length, display_query);
    visca_command command{};
    set_frame(command.cmd, command.cmd_length, display_switch);
    // 90 50 0x FF: 02 while the display is shown.
    const auto shown = [&] {
        visca_exec_inq_cmd(query);
        return reply_of_length(query, 4) && query.inq[2] == display_on;
    };
    if (shown()) visca_exec_cmd(command);
    if (shown()) visca_exec_cmd(command);
}
