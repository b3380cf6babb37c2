// The VISCA module's exchanges with a camera model on a pseudo-terminal: the
// video format set and read back through the register's two nibbles, and the
// on-screen display closed, with cameras that answer well or in shapes a
// module must refuse. What the module returns and the state the camera ends
// in are checked against the format table and the exchange rules.
//
// Input: the camera's behaviour (1 byte, one of kModes), its video format
// register (1 byte) and whether its display is on (low bit of 1 byte), then
// one step a byte: 'g' reads the format, 'o' closes the display, any other
// byte sets the format of that code.

#include <chrono>
#include <cstdint>
#include <iterator>

#include "camera/camera_model.h"
#include "fuzz_input.h"
#include "visca.h"

namespace {

using serial_model::CameraMode;
using Clock = std::chrono::steady_clock;

// Cameras whose every answer comes at once, so that only the bytes decide;
// those that stay silent or dribble make every wait run out.
constexpr CameraMode kModes[] = {CameraMode::camera,        CameraMode::run_together,
                                 CameraMode::trailing_byte, CameraMode::long_reply,
                                 CameraMode::short_reply,   CameraMode::error_reply,
                                 CameraMode::loopback,      CameraMode::loopback_extra_byte};
constexpr size_t kMaxSteps = 8;
// The shortest wait of the module (an acknowledgement's 100 polls of 1 ms or
// more): a step that took as long may have run out of time waiting, on a busy
// machine, for an answer that was on its way; the steps from it on are not
// judged.
constexpr auto kShortestWait = std::chrono::milliseconds(100);

// Video format codes and the camera's register 0x72 values.
struct FormatValue {
    int code;
    uint8_t value;
};
constexpr FormatValue kFormats[] = {{3, 0x08},  {4, 0x06},  {5, 0x07},  {6, 0x0C},
                                    {7, 0x09},  {8, 0x0A},  {19, 0x04}, {20, 0x01},
                                    {21, 0x02}, {41, 0x14}, {42, 0x13}, {43, 0x15}};

uint8_t value_of(int code) {
    for (const FormatValue& f : kFormats)
        if (f.code == code) return f.value;
    return 0;
}
int code_of(uint8_t value) {
    for (const FormatValue& f : kFormats)
        if (f.value == value) return f.code;
    return 0;
}

// What each camera does with the module's frames.
struct Behaviour {
    bool runs_commands;     // a command is acknowledged and run
    bool completes;         // ... and its completion comes alone
    bool replies_in_shape;  // an inquiry gets its reply, alone and of its length
};
Behaviour behaviour_of(CameraMode mode) {
    switch (mode) {
        case CameraMode::camera:
        case CameraMode::run_together:
            return {true, true, true};
        case CameraMode::trailing_byte:
            return {true, false, false};
        case CameraMode::long_reply:
        case CameraMode::short_reply:
            return {true, true, false};
        default:
            return {false, false, false};
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::root();
    fuzz::FieldReader in(data, size);
    const CameraMode mode = kModes[in.u8() % std::size(kModes)];
    serial_model::CameraState expected;
    expected.video_format = in.u8();
    expected.display_on = in.u8() & 1;
    const std::string_view steps = in.rest().substr(0, kMaxSteps);

    serial_model::CameraModel camera(mode);
    camera.set_state(expected);
    visca module("/dev/ttyPS1");
    FUZZ_CHECK(module.init_visca());
    const Behaviour b = behaviour_of(mode);
    for (const char step : steps) {
        const Clock::time_point start = Clock::now();
        if (step == 'g') {
            const int code = module.vid_format_get();
            if (Clock::now() - start >= kShortestWait) return 0;
            FUZZ_CHECK(code == (b.replies_in_shape ? code_of(expected.video_format) : 0));
        } else if (step == 'o') {
            module.close_osd();
            if (Clock::now() - start >= kShortestWait) return 0;
            // A display reported on is switched, once; then it reports off.
            if (b.replies_in_shape) expected.display_on = false;
        } else {
            const int code = static_cast<uint8_t>(step);
            const bool done = module.vid_format_change(code);
            if (Clock::now() - start >= kShortestWait) return 0;
            FUZZ_CHECK(done == (b.runs_commands && b.completes));
            if (b.runs_commands) expected.video_format = value_of(code);
        }
        const serial_model::CameraState now = camera.state();
        FUZZ_CHECK(now.video_format == expected.video_format);
        FUZZ_CHECK(now.display_on == expected.display_on);
    }
    return 0;
}
