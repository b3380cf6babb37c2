// Plays NDI audio from the test source through the engine's audio thread onto
// the host playback card, and checks what the card was given and asked.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "NdiReceiver.h"
#include "support/settings_files.h"
#include "testing/child_process.h"
#include "testing/play_card.h"
#include "testing/temp_root.h"

namespace {

using namespace std::chrono_literals;
using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::internal::CaptureStdout;
using ::testing::internal::GetCapturedStdout;

constexpr size_t kPeriodBytes = 480 * 6;
using engine_test::kDec1Settings;

// The device writes between two other calls: the periods that one pass of the
// audio thread wrote at once, with the recoveries from underruns among them.
std::vector<std::vector<std::string>> write_batches(const std::vector<std::string>& calls) {
    std::vector<std::vector<std::string>> batches;
    bool in_batch = false;
    for (const auto& call : calls) {
        const bool write = call.rfind("write", 0) == 0;
        if (write && !in_batch) batches.emplace_back();
        in_batch = write || (in_batch && call == "prepare");
        if (in_batch) batches.back().push_back(call);
    }
    return batches;
}

std::string frame_of(std::initializer_list<uint8_t> left_right) {
    return std::string(left_right.begin(), left_right.end());
}

class AudioPlayback : public ::testing::Test {
  protected:
    void SetUp() override { NDIlib_initialize(); }

    void TearDown() override {
        engine.reset();  // stops the audio thread before its receiver goes
        if (recv != nullptr) NDIlib_recv_destroy(recv);
        NDIlib_destroy();
    }

    // Publishes an audio-only test source with these extra options.
    void start_source(std::vector<std::string> options) {
        std::vector<std::string> argv = {
            testing_support::built_program("standins/ndi/test-source/ndi-test-source"), "--name",
            "TEST (Tone)", "--no-video"};
        argv.insert(argv.end(), options.begin(), options.end());
        source = std::make_unique<testing_support::ChildProcess>(argv);
        ASSERT_TRUE(source->wait_for("ready ", 30s)) << source->output();
    }

    // A receiver of the test source becomes the engine's running receiver.
    bool connect_engine() {
        NDIlib_recv_create_v3_t create{};
        create.source_to_connect_to.p_ndi_name = "TEST (Tone)";
        create.color_format = NDIlib_recv_color_format_compressed;
        create.bandwidth = NDIlib_recv_bandwidth_highest;
        create.allow_video_fields = true;
        recv = NDIlib_recv_create_v4(&create, nullptr);
        engine->m_pRunningNDI_recv = recv;
        return recv != nullptr;
    }

    // Turns NDI audio on in the decoder's settings, as the web UI does, and
    // runs the settings pass that starts the audio thread.
    void turn_audio(bool on) {
        root.write(kDec1Settings,
                   on ? R"({"NDIAudio":"NDIAudioEn"})" : R"({"NDIAudio":"NDIAudioDis"})");
        engine->UpdateWebUISettings();
    }

    // Plays until the card has had this many writes, then stops the audio;
    // false if they did not come.
    bool play_until_writes(size_t writes) {
        if (!connect_engine()) return false;
        turn_audio(true);
        const bool written = card.wait_for("write 480", writes, 60s);
        engine->distroy_decode_threads();
        return written;
    }

    std::string calls() const { return ::testing::PrintToString(card.calls()); }

    testing_support::TempRoot root;
    testing_support::PlayCard card{root, "qlndecodeplay"};
    const std::string device = card.device();
    std::unique_ptr<testing_support::ChildProcess> source;
    NDIlib_recv_instance_t recv = nullptr;
    std::unique_ptr<NdiReceiver> engine = [this] {
        auto e = std::make_unique<NdiReceiver>();
        e->DeviceName = device.c_str();
        e->m_pWebUISettingsFileName = kDec1Settings;
        return e;
    }();
};

struct ChannelCase {
    const char* name;
    std::vector<std::string> options;
    std::string frame;  // the six bytes every played frame must hold
};

void PrintTo(const ChannelCase& c, std::ostream* os) { *os << c.name; }

class AudioChannels : public AudioPlayback, public ::testing::WithParamInterface<ChannelCase> {};

TEST_P(AudioChannels, PlaysByteExactAfter100msHaveGathered) {
    start_source(GetParam().options);
    ASSERT_TRUE(play_until_writes(20)) << calls();

    const std::string played = card.played();
    ASSERT_FALSE(played.empty());
    EXPECT_EQ(played.size() % kPeriodBytes, 0u);
    for (size_t at = 0; at < played.size(); at += 6)
        ASSERT_EQ(played.substr(at, 6), GetParam().frame) << "frame at byte " << at;

    // Frames of 1602 samples: nothing is written until the third has come
    // (28836 bytes), then 10 periods at once; afterwards every whole period.
    const auto batches = write_batches(card.calls());
    ASSERT_GE(batches.size(), 2u);
    EXPECT_EQ(batches[0].size(), 10u);
    for (size_t i = 1; i < batches.size(); ++i) EXPECT_LE(batches[i].size(), 4u) << "batch " << i;
}

INSTANTIATE_TEST_SUITE_P(
    Frames, AudioChannels,
    ::testing::Values(ChannelCase{"Stereo",
                                  {"--audio-levels", "1.0,-0.5"},
                                  frame_of({0x1D, 0xC9, 0x0C, 0x72, 0x9B, 0xF9})},
                      ChannelCase{"FourChannelsPlayTheFirstTwo",
                                  {"--audio-levels", "0.5,-0.25,0.75,1.0", "--audio-channels", "4"},
                                  frame_of({0x8E, 0x64, 0x06, 0xB9, 0xCD, 0xFC})},
                      ChannelCase{"MonoPlaysOnBoth",
                                  {"--audio-levels", "0.75", "--audio-channels", "1"},
                                  frame_of({0xD6, 0x96, 0x09, 0xD6, 0x96, 0x09})}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(AudioPlayback, UnderrunLosesThePeriodQueuesSilenceAndWaitsFor100ms) {
    card.set_faults("underrun 2");
    start_source({"--audio-levels", "1.0,-0.5"});
    CaptureStdout();
    const bool wrote = play_until_writes(40);
    const std::string out = GetCapturedStdout();
    ASSERT_TRUE(wrote) << calls();
    EXPECT_THAT(out, HasSubstr("underrun occurred\n"));
    EXPECT_THAT(out, Not(HasSubstr("silent underrun occurred")));

    const auto batches = write_batches(card.calls());
    ASSERT_GE(batches.size(), 2u);
    const std::vector<std::string> first = {
        "write 480", "write 480 underrun", "prepare",   "write 480",
        "write 480", "write 480",          "write 480", "write 480",  // silence
        "write 480", "write 480",          "write 480", "write 480",  // periods 3 to 10
        "write 480", "write 480",          "write 480", "write 480"};
    EXPECT_EQ(batches[0], first);
    EXPECT_EQ(batches[1].size(), 10u);  // 100 ms gathered again

    const std::string played = card.played();
    const std::string frame = frame_of({0x1D, 0xC9, 0x0C, 0x72, 0x9B, 0xF9});
    for (size_t at = 0; at < played.size(); at += 6) {
        const bool silent = at >= kPeriodBytes && at < 6 * kPeriodBytes;
        ASSERT_EQ(played.substr(at, 6), silent ? std::string(6, '\0') : frame)
            << "frame at byte " << at;
    }
}

TEST_F(AudioPlayback, UnderrunWhileQueueingSilenceIsRecoveredToo) {
    card.set_faults("underrun 1\nunderrun 3\nunderrun 4\n");
    start_source({"--audio-levels", "1.0,-0.5"});
    CaptureStdout();
    const bool wrote = play_until_writes(20);
    const std::string out = GetCapturedStdout();
    ASSERT_TRUE(wrote) << calls();
    EXPECT_THAT(
        out, HasSubstr("underrun occurred\nsilent underrun occurred\nsilent underrun occurred\n"));
    const auto batches = write_batches(card.calls());
    ASSERT_FALSE(batches.empty());
    const std::vector<std::string> start = {
        "write 480 underrun", "prepare", "write 480", "write 480 underrun", "prepare",
        "write 480 underrun", "prepare", "write 480", "write 480",          "write 480"};
    ASSERT_GE(batches[0].size(), start.size());
    EXPECT_EQ(std::vector<std::string>(batches[0].begin(), batches[0].begin() + start.size()),
              start);
}

struct LatencyCase {
    const char* delay;
    bool reset;
};

void PrintTo(const LatencyCase& c, std::ostream* os) { *os << "delay " << c.delay; }

class AudioLatency : public AudioPlayback, public ::testing::WithParamInterface<LatencyCase> {};

TEST_P(AudioLatency, DeviceFallingBehindMoreThan300msIsReset) {
    // The card reports the delay once playing has begun, until it is reset.
    card.set_faults(std::string("delay ") + GetParam().delay + " after 12");
    start_source({"--audio-levels", "1.0,-0.5"});
    CaptureStdout();
    bool seen = connect_engine();
    if (seen) {
        turn_audio(true);
        // After a reset, play on long enough for a second one to show if it came.
        seen = GetParam().reset
                   ? card.wait_for("reset", 1, 60s) && card.wait_for("write 480", 30, 60s)
                   : card.wait_for(std::string("delay ") + GetParam().delay, 3, 60s);
    }
    engine->distroy_decode_threads();
    const std::string out = GetCapturedStdout();
    ASSERT_TRUE(seen) << calls();
    const size_t resets = GetParam().reset ? 1 : 0;  // once reset, the card reports no delay
    EXPECT_EQ(card.count("reset"), resets);
    size_t lines = 0;
    for (size_t at = out.find("latency reset happened\n"); at != std::string::npos;
         at = out.find("latency reset happened\n", at + 1))
        ++lines;
    EXPECT_EQ(lines, resets);
}

INSTANTIATE_TEST_SUITE_P(Delays, AudioLatency,
                         ::testing::Values(LatencyCase{"14401", true}, LatencyCase{"14400", false}),
                         [](const auto& info) { return std::string(info.param.delay); });

}  // namespace
