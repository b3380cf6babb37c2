// Per-decoder settings written by the outputs page, read into the engine's
// members, and the audio thread following the NDI audio setting.

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>

#include "NdiReceiver.h"
#include "testing/play_card.h"
#include "testing/temp_root.h"

namespace {

using ::testing::internal::CaptureStdout;
using ::testing::internal::GetCapturedStdout;

constexpr const char* kSettingsFile = "/etc/quillon-dec1-settings.json";

// As the outputs page writes it: keys in byte order, one line feed.
std::string settings(const std::string& color, const std::string& audio, const std::string& saver,
                     const std::string& tally) {
    return R"({"ColorSpace":")" + color + R"(","NDIAudio":")" + audio + R"(","ScreenSaverMode":")" +
           saver + R"(","TallyMode":")" + tally + "\"}\n";
}

// The engine members a settings pass sets, gathered so that one comparison covers them.
// Initialisers follow this order: saver, tally, colour, audio.
struct Members {
    int32_t screen_saver;
    int32_t tally;
    int32_t color_space;
    bool audio;

    bool operator==(const Members&) const = default;
};

// GoogleTest prints a failed comparison with this operator. It is found through the namespace of
// Members, so the two must stay together.
std::ostream& operator<<(std::ostream& os, const Members& m) {
    return os << "{saver " << m.screen_saver << ", tally " << m.tally << ", colour "
              << m.color_space << ", audio " << m.audio << "}";
}

// Members are built in this order and destroyed in reverse: the card needs root, and engine goes
// first at the end, while the card and the device name still exist.
class WebUISettings : public ::testing::Test {
  protected:
    testing_support::TempRoot root;
    testing_support::PlayCard card{root, "qlndecodeplay"};
    const std::string device = card.device();
    NdiReceiver engine;

    void SetUp() override {
        engine.m_pWebUISettingsFileName = kSettingsFile;
        engine.DeviceName = device.c_str();
    }
    // One settings pass with the file holding text (nullopt: no file).
    std::string pass(const std::optional<std::string>& text) {
        if (text) {
            root.write(kSettingsFile, *text);
        } else {
            // Removing a file that is not there is no error, so a test may start with nullopt.
            std::filesystem::remove(root.path(kSettingsFile));
        }
        CaptureStdout();
        engine.UpdateWebUISettings();
        return GetCapturedStdout();
    }
    Members members() const {
        return {engine.m_nScreenSaverMode, engine.m_nTallyMode, engine.m_nColorSpace,
                engine.m_bNDIAudioEnable};
    }
};

struct SettingsCase {
    // Used as the suffix of the test name, so it must be unique and made of letters, digits and
    // underscores.
    const char* name;
    std::optional<std::string> file;
    Members expected;
};

class WebUISettingsWords : public WebUISettings,
                           public ::testing::WithParamInterface<SettingsCase> {};

// Each case gets a fresh fixture, so a key the file leaves out shows the constructor value. The
// audio member is the setting and audio_running is the thread; here the two must agree.
TEST_P(WebUISettingsWords, SetTheMembers) {
    pass(GetParam().file);
    EXPECT_EQ(members(), GetParam().expected);
    EXPECT_EQ(engine.audio_running, GetParam().expected.audio);
}

// Words are matched with their case: in OtherWords "yuv" is not YUV and gives colour 1, and the
// lower-case audio word leaves audio off. StillSS and TallyOff give 1 and 0, as empty values do.
// EndsAfterAKey shows that a cut-off file still applies the pair before the cut: colour becomes 1
// while the saver keeps 1.
INSTANTIATE_TEST_SUITE_P(
    Cases, WebUISettingsWords,
    ::testing::Values(
        SettingsCase{"NoFileKeepsConstructorValues", std::nullopt, {1, 2, 0, false}},
        SettingsCase{"CaptureTallyRgbAudio",
                     settings("RGB", "NDIAudioEn", "CaptureSS", "TallyOn"),
                     {2, 1, 1, true}},
        SettingsCase{"BlackVideoYuvNoAudio",
                     settings("YUV", "Off", "BlackSS", "VideoMode"),
                     {0, 2, 0, false}},
        SettingsCase{
            "OtherWords", settings("yuv", "ndiaudioen", "StillSS", "TallyOff"), {1, 0, 1, false}},
        SettingsCase{"EmptyValues", settings("", "", "", ""), {1, 0, 1, false}},
        SettingsCase{"OnlyTally", R"({"TallyMode":"TallyOn"})", {1, 1, 0, false}},
        SettingsCase{"EndsAfterAKey", R"({"ColorSpace":"RGB","ScreenSaverMode)", {1, 2, 1, false}}),
    [](const auto& info) { return std::string(info.param.name); });

// An absent key differs from an empty value: absence keeps the last value. After the second pass
// just the tally has moved, from 1 to 2, and the pass without a file changes nothing.
TEST_F(WebUISettings, MissingKeysKeepTheLastValues) {
    pass(settings("RGB", "NDIAudioEn", "BlackSS", "TallyOn"));
    pass(R"({"TallyMode":"VideoMode"})");
    EXPECT_EQ(members(), (Members{0, 2, 1, true}));
    pass(std::nullopt);
    EXPECT_EQ(members(), (Members{0, 2, 1, true}));
    EXPECT_TRUE(engine.audio_running);
}

TEST_F(WebUISettings, AudioThreadFollowsTheNdiAudioSetting) {
    EXPECT_NE(pass(settings("YUV", "NDIAudioEn", "", "")).find("audio thread activated\n"),
              std::string::npos);
    EXPECT_TRUE(engine.audio_running);
    pass(settings("YUV", "NDIAudioEn", "", ""));
    // The same setting again must not open the device a second time.
    EXPECT_EQ(card.count("open"), 1u);

    pass(settings("YUV", "Off", "", ""));
    EXPECT_FALSE(engine.audio_running);
    EXPECT_EQ(engine.pAudioPlayerHandle, nullptr);
    EXPECT_EQ(card.count("close"), 1u);

    pass(settings("YUV", "NDIAudioEn", "", ""));
    EXPECT_TRUE(engine.audio_running);
    EXPECT_EQ(card.count("open"), 2u);
}

TEST_F(WebUISettings, DeviceThatCannotOpenIsTriedAgainNextPass) {
    card.set_faults("absent\n");
    pass(settings("YUV", "NDIAudioEn", "", ""));
    // The setting stays on while the thread is not running; the next pass with the same setting
    // has to start it.
    EXPECT_TRUE(engine.m_bNDIAudioEnable);
    EXPECT_FALSE(engine.audio_running);

    card.set_faults("");
    pass(settings("YUV", "NDIAudioEn", "", ""));
    EXPECT_TRUE(engine.audio_running);
}

TEST_F(WebUISettings, DecodingStopEndsTheAudioThreadAndTheNextPassRestartsIt) {
    pass(settings("YUV", "NDIAudioEn", "", ""));
    ASSERT_TRUE(engine.audio_running);
    engine.distroy_decode_threads();
    EXPECT_FALSE(engine.audio_running);
    // The settings are the same as before, so the restart comes from the thread not running, hence
    // the second open.
    pass(settings("YUV", "NDIAudioEn", "", ""));
    EXPECT_TRUE(engine.audio_running);
    EXPECT_EQ(card.count("open"), 2u);
}

}  // namespace
