#pragma once

#include <cstdint>
#include <string>

#include "common/lt8618/i2c.h"

// Audio output select block of the programmable logic: data chooses what the
// analog audio output carries (0 decoder 1, 1 decoder 2, 2 anything else).
struct ajoutsel_str {
    uint32_t data;
    uint32_t tri;
};

// Codec register values for gain percentages, limited to 0..100 % (beyond
// them the arithmetic would reach the codec's mute bits).
uint8_t input_gain_value(long percent);     // 0 % gives 0, 100 % gives 120
uint8_t output_volume_value(long percent);  // 0 % gives 128, 100 % gives 0
// A percentage as the settings file gives it: decimal digits, anything else
// ending the number, none giving 0.
long gain_percent(const std::string& text);

// Applies the analog audio settings of the dual-output program: input gain and
// output volume of the audio codec, and the audio output select word.
class quillon_audio_setting {
  public:
    quillon_audio_setting(const char* codec_bus, uint32_t select_addr);
    ~quillon_audio_setting();
    quillon_audio_setting(const quillon_audio_setting&) = delete;
    quillon_audio_setting& operator=(const quillon_audio_setting&) = delete;

    // Maps the select word through the program's /dev/mem descriptor; a word
    // that cannot be mapped stops the program.
    ajoutsel_str* init_audoutsel(int fd);
    void deinit_audoutsel();
    // Reads the analog audio settings file and applies it; called every pass.
    void UpdateAudioSettings();
    void set_audin_gain(int value);
    void set_audout_gain(int value);

    const char* codec_bus;
    i2c bus;
    ajoutsel_str* ajoutsel_ptr = nullptr;
    uint32_t ajoutsel_addr;

  private:
    void write_pair(uint8_t first_reg, uint8_t value);
};
