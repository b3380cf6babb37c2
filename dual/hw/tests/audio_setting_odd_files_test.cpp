// The analog audio settings reader against folders, FIFOs, a link to
// /dev/zero, a 100 MB file and binary junk where its file belongs.

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "chips/i2c_sim.h"
#include "dual/hw/quillon_audio_setting.h"
#include "platform/physmem.h"
#include "platform/physmem_sim.h"
#include "testing/odd_files.h"

namespace {

constexpr uint32_t kOutputSelect = 0x41240000;

// What one pass applied: the codec's input gain and the output select word.
std::string audio_settings_applied() {
    const int fd = platform::open_physical_memory();
    quillon_audio_setting audio("/dev/i2c-0", kOutputSelect);
    audio.init_audoutsel(fd);
    audio.UpdateAudioSettings();
    audio.deinit_audoutsel();
    ::close(fd);
    uint32_t select = 0;
    platform::sim::read_physical(kOutputSelect, &select, sizeof select);
    const auto codec = chips::i2c_sim::registers(0, 0x18);
    const auto gain = codec.find("00:0f");
    return std::to_string(select) + " " +
           (gain == codec.end() ? "unwritten" : std::to_string(gain->second));
}

TEST(AudioSettingsFile, OddFilesNeitherStopNorSinkTheReader) {
    testing_support::expect_odd_files_handled(
        {"audio_settings", "/etc/quillon-audio-settings.json",
         R"({"AnalogAudioInGain":"50","AnalogAudiooutputselect":"DecodeMain"})",
         audio_settings_applied});
}

}  // namespace
