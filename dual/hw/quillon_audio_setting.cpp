/*
 * Turns text settings from a JSON file into codec register values and one select word.
 * UpdateAudioSettings reads the settings, converts the percentages and sends each value through
 * write_pair to the left and right registers. The select word is written only while init_audoutsel
 * has it mapped; the codec needs no mapping.
 */
#include "dual/hw/quillon_audio_setting.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "json_settings.h"
#include "platform/i2c_bus.h"
#include "platform/physmem.h"

namespace {

constexpr const char* kSettingsFile = "/etc/quillon-audio-settings.json";
constexpr unsigned char kCodecAddr = 0x18;
// Page 0 of the codec: left and right ADC gain, left and right DAC volume.
constexpr uint8_t kAdcGainLeft = 15;
constexpr uint8_t kDacVolumeLeft = 43;

constexpr uint32_t kSelectDecoder1 = 0;
constexpr uint32_t kSelectDecoder2 = 1;
constexpr uint32_t kSelectOther = 2;

long limit_percent(long percent) { return std::clamp(percent, 0L, 100L); }

}  // namespace

// A leading minus sign is accepted and an overlong number saturates, so the result can be outside
// 0 to 100 until the value functions limit it.
long gain_percent(const std::string& text) { return std::strtol(text.c_str(), nullptr, 10); }

// The cast drops the fraction: 33 % gives 39.6, so 39 is written.
uint8_t input_gain_value(long percent) {
    return static_cast<uint8_t>(static_cast<int>(limit_percent(percent) * 1.2));
}

// The scale is inverted, since a larger register value means a quieter output: 70 % gives 30 *
// 1.28 = 38.4, written as 38.
uint8_t output_volume_value(long percent) {
    return static_cast<uint8_t>(static_cast<int>((100 - limit_percent(percent)) * 1.28));
}

quillon_audio_setting::quillon_audio_setting(const char* bus_path, uint32_t select_addr)
    : codec_bus(bus_path), ajoutsel_addr(select_addr) {}

quillon_audio_setting::~quillon_audio_setting() { deinit_audoutsel(); }

ajoutsel_str* quillon_audio_setting::init_audoutsel(int fd) {
    // Releasing any earlier mapping first lets this be called again without leaking the old
    // window.
    deinit_audoutsel();
    ajoutsel_ptr = static_cast<ajoutsel_str*>(platform::map_physical(
        fd, ajoutsel_addr, platform::kRegisterWindowSize, "audio output select"));
    return ajoutsel_ptr;
}

void quillon_audio_setting::deinit_audoutsel() {
    platform::unmap_physical(ajoutsel_ptr, platform::kRegisterWindowSize);
    // Clearing the pointer keeps the destructor from unmapping the same window twice, and makes
    // UpdateAudioSettings skip the select word.
    ajoutsel_ptr = nullptr;
}

// Left, then right register of a pair, over one opening of the bus.
void quillon_audio_setting::write_pair(uint8_t first_reg, uint8_t value) {
    const int fd = platform::i2c_open(codec_bus);
    if (fd < 0) std::puts("failed to open i2c device");
    bus.set_i2c_register(fd, kCodecAddr, first_reg, value);
    // The right channel's register directly follows the left's: 15 and 16 for the input gain, 43
    // and 44 for the volume.
    bus.set_i2c_register(fd, kCodecAddr, first_reg + 1, value);
    if (fd >= 0) platform::i2c_close(fd);
}

void quillon_audio_setting::set_audin_gain(int value) {
    write_pair(kAdcGainLeft, static_cast<uint8_t>(value));
}

void quillon_audio_setting::set_audout_gain(int value) {
    write_pair(kDacVolumeLeft, static_cast<uint8_t>(value));
}

void quillon_audio_setting::UpdateAudioSettings() {
    std::string text;
    // When the key is not found the codec keeps the input gain it has.
    if (GetJsonString(kSettingsFile, "AnalogAudioInGain", text))
        set_audin_gain(input_gain_value(gain_percent(text)));
    std::string out_gain;
    if (GetJsonString(kSettingsFile, "AnalogAudioOutGain", out_gain))
        set_audout_gain(output_volume_value(gain_percent(out_gain)));
    std::string select;
    // The volume is written again with the output choice, from the same text
    // (empty, so muted, when it was not found).
    if (GetJsonString(kSettingsFile, "AnalogAudiooutputselect", select))
        set_audout_gain(output_volume_value(gain_percent(out_gain)));
    // Any text other than the two names below selects 2. The word is written on every pass, even
    // when the choice has not changed.
    uint32_t word = kSelectOther;
    if (select == "DecodeMain")
        word = kSelectDecoder1;
    else if (select == "DecodeMaintwo")
        word = kSelectDecoder2;
    if (ajoutsel_ptr != nullptr) platform::reg_write_traced(ajoutsel_ptr->data, word);
}
