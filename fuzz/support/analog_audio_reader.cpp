/*
 * Runs one local settings object through map, apply and unmap, in the order it needs.
 */
#include "board_readers.h"
#include "dual/hw/quillon_audio_setting.h"

namespace fuzz {

void apply_analog_audio_settings(int mem_fd) {
    quillon_audio_setting audio("/dev/i2c-0", kOutputSelect);
    audio.init_audoutsel(mem_fd);
    audio.UpdateAudioSettings();
    audio.deinit_audoutsel();
}

}  // namespace fuzz
