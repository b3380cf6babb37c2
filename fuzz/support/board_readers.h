#pragma once

// The board settings readers of the two decoder programs, each run in a file
// of its own (the two programs' board classes share names). Each makes its
// object anew, maps the audio output select word through mem_fd, applies its
// settings file once and unmaps the word.

#include <cstdint>

namespace fuzz {

inline constexpr uint32_t kOutputSelect = 0x41240000;

// The dual-output program's analog audio settings.
void apply_analog_audio_settings(int mem_fd);

// What the 4K program's HDMI output settings give besides the codec and the
// select word.
struct HdmiOutputSettings {
    bool rgb;
    bool led_mode;
    int screen_saver;
};
HdmiOutputSettings apply_hdmi_output_settings(int mem_fd);

}  // namespace fuzz
