// The audio thread's start and stop from both profiles' triggers: the
// per-decoder NDI audio setting (dual-output) and the start and stop of
// decoding (4K), seen from the playback card's opens and closes.
#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "NdiReceiver.h"
#include "support/settings_files.h"
#include "testing/play_card.h"
#include "testing/program_output.h"
#include "testing/temp_root.h"

namespace {

using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::internal::CaptureStderr;
using ::testing::internal::CaptureStdout;
using ::testing::internal::GetCapturedStderr;
using ::testing::internal::GetCapturedStdout;

using engine_test::kDec1Settings;

class AudioControl : public ::testing::Test {
  protected:
    // The settings pass of the dual-output program's loop, after the web UI
    // wrote the NDI audio setting.
    void settings_pass(NdiReceiver& engine, bool audio_on) {
        root.write(kDec1Settings,
                   audio_on ? R"({"NDIAudio":"NDIAudioEn"})" : R"({"NDIAudio":"NDIAudioDis"})");
        engine.UpdateWebUISettings();
    }

    void expect_opens_closes(size_t opens, size_t closes) {
        EXPECT_EQ(card.count("open"), opens);
        EXPECT_EQ(card.count("close"), closes);
    }

    testing_support::TempRoot root;
    testing_support::PlayCard card{root, "qlndecode2play"};
    const std::string device = card.device();
};

TEST_F(AudioControl, DualOutputFollowsTheNdiAudioSettingAndEveryDecodingStop) {
    CaptureStdout();
    {
        NdiReceiver engine;
        engine.DeviceName = device.c_str();
        engine.m_pWebUISettingsFileName = kDec1Settings;

        settings_pass(engine, true);
        EXPECT_TRUE(engine.audio_running);
        settings_pass(engine, true);  // running already: nothing
        expect_opens_closes(1, 0);

        settings_pass(engine, false);
        EXPECT_FALSE(engine.audio_running);
        EXPECT_EQ(engine.pAudioPlayerHandle, nullptr);
        settings_pass(engine, false);
        expect_opens_closes(1, 1);

        settings_pass(engine, true);
        expect_opens_closes(2, 1);
        engine.distroy_decode_threads();  // every decoding stop stops the audio too
        EXPECT_FALSE(engine.audio_running);
        expect_opens_closes(2, 2);
        engine.UpdateWebUISettings();  // and the next pass starts it again
        EXPECT_TRUE(engine.audio_running);
        expect_opens_closes(3, 2);
    }  // destroyed with NDI audio on and no decoding ever started
    expect_opens_closes(3, 3);
    const std::string out = GetCapturedStdout();
    EXPECT_EQ(testing_support::occurrences(out, "DeviceName = " + device + "\n"), 3u);
    EXPECT_EQ(testing_support::occurrences(out, "audio thread activated\n"), 3u);
    EXPECT_EQ(testing_support::occurrences(out, "audio start \n"), 3u);
    EXPECT_EQ(testing_support::occurrences(out, "runAudio end\n"), 3u);
}

TEST_F(AudioControl, DualOutputStartBeforeTheDeviceIsChosenFailsAndIsRetried) {
    NdiReceiver engine;
    engine.m_pWebUISettingsFileName = kDec1Settings;
    CaptureStderr();
    settings_pass(engine, true);
    EXPECT_THAT(GetCapturedStderr(), HasSubstr("no device chosen yet"));
    EXPECT_FALSE(engine.audio_running);
    EXPECT_FALSE(engine.runAudio_thread.joinable());
    expect_opens_closes(0, 0);

    // Mapping the second decoder's memory chooses its card; the next pass plays on it.
    const int fd = open(root.path("/dev/mem").c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    engine.map_NdiReceiver_mem(fd, 0x43C30000, 0x3C000000);
    engine.UpdateWebUISettings();
    EXPECT_TRUE(engine.audio_running);
    expect_opens_closes(1, 0);
    engine.distroy_decode_threads();
    engine.unmap_NdiReceiver_mem();
    close(fd);
}

TEST_F(AudioControl, UhdStartsAndStopsAudioWithEveryDecodingStartAndStop) {
    NdiReceiver engine(kUhdProfile);
    engine.DeviceName = device.c_str();
    CaptureStdout();
    for (size_t round = 1; round <= 2; ++round) {
        engine.create_decode_threads();
        EXPECT_TRUE(engine.audio_running);
        expect_opens_closes(round, round - 1);
        engine.distroy_decode_threads();
        EXPECT_FALSE(engine.audio_running);
        expect_opens_closes(round, round);
    }
    const std::string out = GetCapturedStdout();
    EXPECT_THAT(out, Not(HasSubstr("audio thread activated")));
    EXPECT_THAT(out, Not(HasSubstr("DeviceName")));
    EXPECT_EQ(testing_support::occurrences(out, "audio start \n"), 2u);
}

TEST_F(AudioControl, UhdDeviceThatFailsToOpenIsTriedAgainAtTheNextStart) {
    NdiReceiver engine(kUhdProfile);
    engine.DeviceName = device.c_str();
    card.set_faults("absent");
    CaptureStderr();
    engine.create_decode_threads();
    EXPECT_THAT(GetCapturedStderr(), HasSubstr("Failed to open headset audio device"));
    EXPECT_FALSE(engine.audio_running);
    engine.distroy_decode_threads();

    card.set_faults("");
    engine.create_decode_threads();
    EXPECT_TRUE(engine.audio_running);
    engine.distroy_decode_threads();
    expect_opens_closes(1, 1);
}

}  // namespace
