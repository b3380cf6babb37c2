/*
 * Checks how NdiReceiver opens, sets up and closes its playback device, using test cards that log
 * the calls made on them and can be told to fail. The tests call initialiseAudioDevice() with or
 * without a device name and compare results such as the return value, the printed lines, the
 * handle and the card's log. A failed set-up must leave the handle null, and a device that was
 * opened must be closed again.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "NdiReceiver.h"
#include "testing/play_card.h"
#include "testing/temp_root.h"

namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::internal::CaptureStderr;
using ::testing::internal::CaptureStdout;
using ::testing::internal::GetCapturedStderr;
using ::testing::internal::GetCapturedStdout;

class AudioDevice : public ::testing::Test {
  protected:
    // Declared first because both cards are built on it and have to be destroyed before it.
    testing_support::TempRoot root;
    testing_support::PlayCard card{root, "qlndecodeplay"};
    testing_support::PlayCard card2{root, "qlndecode2play"};
};

TEST_F(AudioDevice, SetsUpEachCardFor24BitStereoAt48kInPeriodsOf480) {
    for (const auto* c : {&card, &card2}) {
        NdiReceiver engine;
        const std::string device = c->device();
        CaptureStdout();
        EXPECT_EQ(engine.initialiseAudioDevice(device.c_str()), 0);
        EXPECT_EQ(GetCapturedStdout(), "DeviceName = " + device + "\n");
        EXPECT_NE(engine.pAudioPlayerHandle, nullptr);
        // The whole log is compared in order, so an extra or missing call fails too. S24_3LE takes
        // 3 bytes a sample: a period of 480 stereo frames is 480 * 2 * 3 = 2880 bytes, or 10 ms at
        // 48000 Hz.
        EXPECT_THAT(c->calls(), ElementsAre("open", "hw_params S24_3LE 2 48000 480", "prepare"));

        // A second capture, so that the lines printed on closing are compared apart from the name
        // line.
        CaptureStdout();
        EXPECT_EQ(engine.deinitialiseAudioDevice(), 0);
        EXPECT_EQ(GetCapturedStdout(),
                  "audio_frame_32bppf_interleaved.p_data = NULL\ndelete[] pInputData\n");
        EXPECT_EQ(engine.pAudioPlayerHandle, nullptr);
        EXPECT_EQ(c->count("close"), 1u);
    }
}

TEST_F(AudioDevice, UhdFormOpensDeviceNameWithoutTheNameLine) {
    NdiReceiver engine(kUhdProfile);
    const std::string device = card.device();
    engine.DeviceName = device.c_str();
    CaptureStdout();
    // Called without an argument, the set-up takes its device from DeviceName.
    EXPECT_EQ(engine.initialiseAudioDevice(), 0);
    EXPECT_THAT(GetCapturedStdout(), Not(HasSubstr("DeviceName")));
    EXPECT_EQ(card.count("open"), 1u);
    engine.deinitialiseAudioDevice();
}

// Each row makes one step fail after the device has been opened. The expected text names the ALSA
// call and its error, which is "Input/output error" for the last row and "Invalid argument" for
// the others.
TEST_F(AudioDevice, FailedSetUpNamesTheStepAndClosesTheDevice) {
    const struct {
        const char* faults;
        const char* line;
    } cases[] = {
        {"refuse access", "'snd_pcm_hw_params_set_access' failed: Invalid argument\n"},
        {"refuse format", "'snd_pcm_hw_params_set_format' failed: Invalid argument\n"},
        {"refuse channels", "'snd_pcm_hw_params_set_channels' failed: Invalid argument\n"},
        {"refuse rate", "'snd_pcm_hw_params_set_rate' failed: Invalid argument\n"},
        {"refuse hw_params", "'snd_pcm_hw_params' failed: Input/output error\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.faults);
        card.set_faults(c.faults);
        NdiReceiver engine;
        // The card outlives the engines of the loop, so closes are counted from here: exactly one
        // more for each refused set-up.
        const size_t closed = card.count("close");
        CaptureStderr();
        EXPECT_EQ(engine.initialiseAudioDevice(card.device().c_str()), 1);
        EXPECT_THAT(GetCapturedStderr(), HasSubstr(c.line));
        EXPECT_EQ(engine.pAudioPlayerHandle, nullptr);
        EXPECT_EQ(card.count("close"), closed + 1);
    }
}

// Two ways to fail: a card that is configured but reported absent, and a card name that ALSA
// cannot find. Each has its own reason text.
TEST_F(AudioDevice, DeviceThatCannotBeOpenedIsReported) {
    card.set_faults("absent");
    const struct {
        std::string device;
        const char* reason;
    } cases[] = {
        {card.device(), "No such device"},
        {"default:CARD=nosuchcard", "No such file or directory"},
    };
    for (const auto& c : cases) {
        NdiReceiver engine;
        CaptureStdout();
        CaptureStderr();
        EXPECT_EQ(engine.initialiseAudioDevice(c.device.c_str()), 1);
        EXPECT_THAT(GetCapturedStderr(), HasSubstr("Failed to open headset audio device '" +
                                                   c.device + "': " + c.reason + "\n"));
        // The name line comes whether or not the open succeeded.
        EXPECT_EQ(GetCapturedStdout(), "DeviceName = " + c.device + "\n");
        EXPECT_EQ(engine.pAudioPlayerHandle, nullptr);
    }
}

TEST_F(AudioDevice, NoDeviceNameYetFailsWithoutOpeningAnything) {
    NdiReceiver engine;  // the dual-output engine learns its device when its memory is mapped
    CaptureStderr();
    EXPECT_EQ(engine.initialiseAudioDevice(), 1);
    EXPECT_THAT(GetCapturedStderr(), HasSubstr("no device chosen yet"));
    EXPECT_EQ(engine.pAudioPlayerHandle, nullptr);
    // A failing return is not enough: the empty log shows that no open was tried on this card.
    EXPECT_TRUE(card.calls().empty());
}

}  // namespace
