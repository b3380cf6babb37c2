/*
 * Works out what the far side writes back for one complete frame, as a list of timed writes. The
 * modes with fixed behaviour are settled first; the others build the normal camera answer and then
 * reshape it. Nothing is sent or awaited here: the caller makes the writes in order, and the only
 * thing changed is the camera state passed in.
 */
#include "camera_answers.h"

#include <algorithm>
#include <optional>

namespace serial_model {
namespace {

using std::chrono::milliseconds;

const Frame acknowledgement = {0x90, 0x41, 0xFF};
const Frame completion = {0x90, 0x51, 0xFF};
const Frame syntax_error = {0x90, 0x60, 0x02, 0xFF};
constexpr uint8_t stray_byte = 0x00;
// With the two leading bytes and the end mark this makes a reply of 63 bytes.
constexpr size_t long_reply_values = 60;
constexpr milliseconds completion_delay{5};
constexpr milliseconds split_gap{2};

bool starts_with(const Frame& frame, const Frame& head) {
    // The size test comes first, since std::equal would read past the end of a shorter frame.
    return frame.size() >= head.size() && std::equal(head.begin(), head.end(), frame.begin());
}

Frame inquiry_reply(const Frame& values) {
    Frame reply;
    reply.reserve(values.size() + 3);
    reply.push_back(0x90);
    reply.push_back(0x50);
    reply.insert(reply.end(), values.begin(), values.end());
    reply.push_back(0xFF);
    return reply;
}

// A command changes the camera's state where the camera knows it; every
// well-formed command is acknowledged and completed.
void run_command(CameraState& state, const Frame& frame) {
    // The value arrives as two half bytes: 81 01 04 24 72 01 04 FF sets 0x14.
    if (frame.size() == 8 && starts_with(frame, {0x81, 0x01, 0x04, 0x24, 0x72}))
        state.video_format = static_cast<uint8_t>((frame[5] & 0x0F) << 4 | (frame[6] & 0x0F));
    else if (frame == Frame{0x81, 0x01, 0x06, 0x06, 0x10, 0xFF})
        state.display_on = !state.display_on;
}

// The values of an inquiry's reply, or nothing for an inquiry the camera does not know.
std::optional<Frame> inquiry_values(const CameraState& state, const Frame& frame) {
    if (frame == Frame{0x81, 0x09, 0x04, 0x24, 0x72, 0xFF})
        return Frame{static_cast<uint8_t>(state.video_format >> 4),
                     static_cast<uint8_t>(state.video_format & 0x0F)};
    if (frame == Frame{0x81, 0x09, 0x04, 0x15, 0xFF})
        return Frame{static_cast<uint8_t>(state.display_on ? 0x02 : 0x03)};
    return std::nullopt;
}

// What a well-behaved camera answers, in the shape that `mode` changes.
std::vector<Write> camera_answer(CameraMode mode, CameraState& state, const Frame& frame) {
    // Five bytes is the shortest frame taken as a command or an inquiry; a shorter one gets the
    // syntax error.
    const bool command = starts_with(frame, {0x81, 0x01}) && frame.size() >= 5;
    const bool inquiry = starts_with(frame, {0x81, 0x09}) && frame.size() >= 5;
    std::optional<Frame> values = inquiry ? inquiry_values(state, frame) : std::nullopt;
    std::vector<Write> writes;
    if (command) {
        // The state changes even in missing_completion mode, where only the second write is left
        // out.
        run_command(state, frame);
        writes.push_back({milliseconds{0}, acknowledgement});
        if (mode != CameraMode::missing_completion)
            writes.push_back({completion_delay, completion});
    } else if (values && mode == CameraMode::long_reply) {
        writes.push_back({milliseconds{0}, inquiry_reply(Frame(long_reply_values, 0x01))});
    } else if (values && mode == CameraMode::short_reply) {
        writes.push_back({milliseconds{0}, inquiry_reply({})});
    } else if (values) {
        writes.push_back({milliseconds{0}, inquiry_reply(*values)});
    } else {
        // Reached by frames that are neither command nor inquiry, and by inquiries that
        // inquiry_values does not know.
        writes.push_back({milliseconds{0}, syntax_error});
    }

    // Every branch above adds a write, so back() exists; for a command it is the completion,
    // unless that was left out.
    if (mode == CameraMode::trailing_byte) writes.back().bytes.push_back(stray_byte);
    // Only a completed command has two writes. The merged one keeps the first delay, so both parts
    // go out at once.
    if (mode == CameraMode::run_together && writes.size() == 2) {
        writes[0].bytes.insert(writes[0].bytes.end(), writes[1].bytes.begin(),
                               writes[1].bytes.end());
        writes.pop_back();
    }
    if (mode == CameraMode::split) {
        std::vector<Write> bytes;
        for (const Write& w : writes)
            for (uint8_t b : w.bytes) bytes.push_back({split_gap, {b}});
        return bytes;
    }
    return writes;
}

}  // namespace

std::vector<Write> answer_frame(CameraMode mode, CameraState& state, const Frame& frame) {
    switch (mode) {
        case CameraMode::loopback:
        case CameraMode::silent:
            return {};
        case CameraMode::loopback_extra_byte: {
            Frame echo = frame;
            echo.push_back(stray_byte);
            return {{milliseconds{0}, echo}};
        }
        case CameraMode::error_reply:
            return {{milliseconds{0}, syntax_error}};
        // missing_ack lands here too: the model drops the first frame itself, before calling this
        // function.
        default:
            return camera_answer(mode, state, frame);
    }
}

}  // namespace serial_model
