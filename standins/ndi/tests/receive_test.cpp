// Frames from a test source process through the library: compressed video as
// sent, audio samples, tally metadata, and what each receiver keeps.

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>

#include "speedhq_layout.h"
#include "test_support.h"
#include "testing/temp_root.h"

namespace ndi_tests {
namespace {

using testing_support::TempRoot;

// Packs the first four characters into one number, the first in the lowest byte; the text must
// have at least four. Case counts, so "shq0" and "SHQ0" are different formats. The tests use it to
// compare the label on a received frame with the one the source was told to send.
uint32_t fourcc(const char* text) { return NDI_LIB_FOURCC(text[0], text[1], text[2], text[3]); }

// The frame must hold exactly the layout the engine walks; only the few
// bytes of padding the encoder adds may follow the fourth slice.
void expect_speedhq_layout(const CapturedVideo& video) {
    // The result is empty when a slice would run past the data. ASSERT then leaves only this
    // helper, and the calling test goes on.
    const auto layout = ndi_test_source::walk_speedhq_frame(video.data.data(), video.data.size());
    ASSERT_TRUE(layout) << "slice walk runs past " << video.data.size() << " bytes";
    EXPECT_LE(video.data.size() - layout->end, 16u);
    EXPECT_NE(layout->quantisation, 0);
}

TEST(Receive, CompressedVideoAudioAndTallyArriveAsSent) {
    TempRoot root;
    // Each option here has a matching check below. Two different levels, one of them negative,
    // reveal swapped channels and a lost sign.
    TestSource source({"--name", "HOST (Cam)", "--video", "640x360", "--rate", "30/1",
                       "--audio-levels", "0.5,-0.25", "--audio-samples", "800", "--tally-interval",
                       "200"});
    const auto rx = make_receiver("HOST (Cam)", nullptr);
    ASSERT_TRUE(eventually([&] { return connected(rx); }, kConnectWait));

    const auto video = capture_video(rx, 10s);
    ASSERT_TRUE(video);
    EXPECT_EQ(video->frame.xres, 640);
    EXPECT_EQ(video->frame.yres, 360);
    EXPECT_EQ(static_cast<uint32_t>(video->frame.FourCC), fourcc("SHQ0"));
    EXPECT_EQ(video->frame.frame_format_type, NDIlib_frame_format_type_progressive);
    EXPECT_EQ(video->frame.frame_rate_N, 30);
    EXPECT_EQ(video->frame.frame_rate_D, 1);
    // The size in the frame must agree with the number of bytes the helper copied out.
    EXPECT_EQ(video->frame.data_size_in_bytes, static_cast<int>(video->data.size()));
    expect_speedhq_layout(*video);

    const auto audio = capture_audio(rx, 10s);
    ASSERT_TRUE(audio);
    EXPECT_EQ(audio->frame.sample_rate, 48000);
    EXPECT_EQ(audio->frame.no_channels, 2);
    EXPECT_EQ(audio->frame.no_samples, 800);
    // The library hands out one block per channel, of 800 four-byte floats, so the second channel
    // starts 3200 bytes after the first.
    EXPECT_EQ(audio->frame.channel_stride_in_bytes, 800 * 4);
    // In the interleaved copy, sample s of the two channels sits at 2 * s and 2 * s + 1. ASSERT
    // stops at the first wrong sample instead of reporting up to 1600 of them.
    for (size_t s = 0; s < 800; ++s) {
        ASSERT_EQ(audio->interleaved[2 * s], 0.5f) << "sample " << s;
        ASSERT_EQ(audio->interleaved[2 * s + 1], -0.25f) << "sample " << s;
    }

    const auto tally = capture_metadata(rx, 10s);
    ASSERT_TRUE(tally);
    EXPECT_NE(tally->find("on_program=\"true\""), std::string::npos) << *tally;
    EXPECT_NE(tally->find("on_preview=\"false\""), std::string::npos) << *tally;
}

// One row of the table below. yres is the height expected in each frame, not that of the picture:
// with fields a frame carries every other line, so 360 becomes 180.
struct FormatCase {
    const char* name;
    std::vector<std::string> options;
    const char* fourcc;
    int yres;
    bool fields;
};

class VideoFormats : public testing::TestWithParam<FormatCase> {};

TEST_P(VideoFormats, TravelAsTheSourceLabelsThem) {
    const FormatCase& c = GetParam();
    TempRoot root;
    std::vector<std::string> args = {"--name",     "HOST (Fmt)",       "--video", "640x360",
                                     "--no-audio", "--tally-interval", "0"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    TestSource source(args);
    const auto rx = make_receiver("HOST (Fmt)", nullptr);

    // Nothing waits for the connection first, so the longer limit of the first capture has to
    // cover connecting too.
    const auto first = capture_video(rx, 20s);
    const auto second = capture_video(rx, 10s);
    ASSERT_TRUE(first && second);
    // Both frames are checked, so a format that is right only in the first one fails.
    for (const auto* video : {&*first, &*second}) {
        EXPECT_EQ(static_cast<uint32_t>(video->frame.FourCC), fourcc(c.fourcc));
        EXPECT_EQ(video->frame.xres, 640);
        EXPECT_EQ(video->frame.yres, c.yres);
        expect_speedhq_layout(*video);
    }
    if (c.fields) {
        // Fields come one per frame, alternating, at the frame rate.
        const auto a = first->frame.frame_format_type, b = second->frame.frame_format_type;
        EXPECT_TRUE(a == NDIlib_frame_format_type_field_0 || a == NDIlib_frame_format_type_field_1);
        EXPECT_TRUE(b == NDIlib_frame_format_type_field_0 || b == NDIlib_frame_format_type_field_1);
        // Needs two frames that follow each other directly: with one lost in between, both would
        // be the same field.
        EXPECT_NE(a, b);
        // No rate was given, so this is the source's default. It is still the plain frame rate and
        // not doubled for fields.
        EXPECT_EQ(first->frame.frame_rate_N, 30000);
        EXPECT_EQ(first->frame.frame_rate_D, 1001);
    } else {
        EXPECT_EQ(first->frame.frame_format_type, NDIlib_frame_format_type_progressive);
    }
}

// The last argument names each case after its first field. GoogleTest takes only letters, digits
// and underscores there, and the names must differ.
INSTANTIATE_TEST_SUITE_P(
    Receive, VideoFormats,
    testing::Values(FormatCase{"LowerCaseShq0", {"--fourcc", "shq0"}, "shq0", 360, false},
                    FormatCase{"Shq2Fields", {"--fourcc", "SHQ2", "--fields"}, "SHQ2", 180, true},
                    FormatCase{"LowerCaseShq2", {"--fourcc", "shq2"}, "shq2", 360, false},
                    FormatCase{"Shq7Label", {"--fourcc", "SHQ7"}, "SHQ7", 360, false}),
    [](const testing::TestParamInfo<FormatCase>& info) { return info.param.name; });

// The control file switches a running source's format; a text that names no
// format is reported and the stream goes on as it was.
TEST(Receive, VideoControlFileSwitchesTheFormatWhileRunning) {
    TempRoot root;
    // The source needs the real location of the file under the temporary root, while root.write
    // below takes the path as seen inside it.
    const std::string control = root.path("/tmp/video-control");
    TestSource source({"--name", "HOST (Switch)", "--video", "640x360", "--rate", "30/1",
                       "--no-audio", "--tally-interval", "0", "--video-control", control});
    const auto rx = make_receiver("HOST (Switch)", nullptr);
    ASSERT_TRUE(eventually([&] { return connected(rx); }, kConnectWait));

    // The odd height makes this text unusable.
    root.write("/tmp/video-control", "320x181");
    // The report has to be seen before the file is written again; otherwise the second text could
    // replace the first before the source had read it.
    ASSERT_TRUE(source.process().wait_for("video control: --video wants WxH with an even height",
                                          kLongWait))
        << source.process().output();
    root.write("/tmp/video-control", "320x180 60/1 fields\n");
    ASSERT_TRUE(source.process().wait_for("pictures 320x180 SHQ0 fields\n", kLongWait))
        << source.process().output();
    // Frames in the old format may still be waiting, so captures are repeated until one fits. A
    // picture of 320x180 in fields arrives as frames 90 lines high.
    const auto switched = [&] {
        const auto video = capture_video(rx, 2s);
        return video && video->frame.xres == 320 && video->frame.yres == 90 &&
               video->frame.frame_rate_N == 60 && video->frame.frame_rate_D == 1 &&
               video->frame.frame_format_type != NDIlib_frame_format_type_progressive;
    };
    EXPECT_TRUE(eventually(switched, 10s));
}

TEST(Receive, EachReceiverKeepsWhatItsSettingsAskFor) {
    TempRoot root;
    // One source serves all the cases, so the differences come from the receivers alone. It sends
    // fields, which is why the receiver that does not allow them gets no video at all.
    TestSource source({"--name", "HOST (Mix)", "--video", "640x360", "--fields", "--fourcc", "SHQ2",
                       "--audio-samples", "480", "--tally-interval", "50"});
    struct Case {
        const char* what;
        // Filled by position in the table: colour format, bandwidth, whether fields are allowed.
        // What is left out keeps its default.
        ReceiverSettings settings;
        bool video, audio;
    };
    const Case cases[] = {
        {"compressed, fields allowed", {}, true, true},
        {"uncompressed colour format", {NDIlib_recv_color_format_BGRX_BGRA}, false, true},
        {"audio only",
         {NDIlib_recv_color_format_compressed, NDIlib_recv_bandwidth_audio_only},
         false,
         true},
        {"metadata only",
         {NDIlib_recv_color_format_compressed, NDIlib_recv_bandwidth_metadata_only},
         false,
         false},
        {"fields not allowed",
         {NDIlib_recv_color_format_compressed, NDIlib_recv_bandwidth_highest, false},
         false,
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto rx = make_receiver("HOST (Mix)", nullptr, c.settings);
        // Taken first, because it proves that the receiver is connected. Missing video or audio
        // below is then the effect of the settings.
        ASSERT_TRUE(capture_metadata(rx, 20s)) << "metadata always arrives";
        // A frame that should come gets up to ten seconds; one that should not is waited for only
        // 1.5 seconds, since that wait runs in full each time.
        EXPECT_EQ(capture_video(rx, c.video ? 10s : 1500ms).has_value(), c.video);
        EXPECT_EQ(capture_audio(rx, c.audio ? 10s : 1500ms).has_value(), c.audio);
    }
}

TEST(Receive, VideoAndAudioThreadsCaptureFromOneReceiverAtOnce) {
    TempRoot root;
    TestSource source({"--name", "HOST (Both)", "--video", "640x360", "--rate", "60/1",
                       "--audio-samples", "480", "--tally-interval", "100"});
    const auto rx = make_receiver("HOST (Both)", nullptr);
    ASSERT_TRUE(eventually([&] { return connected(rx); }, kConnectWait));

    std::atomic<bool> run{true};
    // Atomic, because the capture threads count while this thread reads.
    std::atomic<int> video{0}, metadata{0}, audio{0}, misdelivered{0};
    // Offers no place for audio, so an audio frame handed to this thread is a misdelivery. The
    // other thread does the reverse and takes nothing but audio.
    std::thread video_thread([&] {
        while (run) {
            NDIlib_video_frame_v2_t v{};
            NDIlib_metadata_frame_t m{};
            // The short time-out brings the thread back to look at run, so the joins at the end do
            // not hang when no frames come.
            switch (NDIlib_recv_capture_v2(rx.get(), &v, nullptr, &m, 42)) {
                case NDIlib_frame_type_video:
                    ++video;
                    NDIlib_recv_free_video_v2(rx.get(), &v);
                    break;
                case NDIlib_frame_type_metadata:
                    ++metadata;
                    NDIlib_recv_free_metadata(rx.get(), &m);
                    break;
                case NDIlib_frame_type_none:
                    break;
                default:
                    ++misdelivered;
            }
        }
    });
    std::thread audio_thread([&] {
        while (run) {
            NDIlib_audio_frame_v2_t a{};
            // Only the audio pointer is given, so the video and metadata waiting in the same
            // receiver must be left for the other thread.
            const auto type = NDIlib_recv_capture_v2(rx.get(), nullptr, &a, nullptr, 42);
            if (type == NDIlib_frame_type_audio) {
                ++audio;
                NDIlib_recv_free_audio_v2(rx.get(), &a);
            } else if (type != NDIlib_frame_type_none) {
                ++misdelivered;
            }
        }
    });
    // EXPECT and not ASSERT: leaving the test here would destroy threads that are still running,
    // and that ends the whole program.
    EXPECT_TRUE(eventually([&] { return video > 20 && metadata > 3 && audio > 20; }, 30s))
        << video << " video, " << metadata << " metadata, " << audio << " audio";
    // Both threads must be joined before the function returns, as they use its local counters and
    // the receiver by reference.
    run = false;
    video_thread.join();
    audio_thread.join();
    // Read after the joins, when the count can no longer change.
    EXPECT_EQ(misdelivered, 0);
}

TEST(Receive, PausedSourceStaysConnectedAndSendsNothingUntilResumed) {
    TempRoot root;
    TestSource source({"--name", "HOST (Pause)", "--video", "640x360", "--tally-interval", "100"});
    const auto rx = make_receiver("HOST (Pause)", nullptr);
    // Frames must be flowing before the pause, or the silence afterwards would prove nothing.
    ASSERT_TRUE(capture_video(rx, 20s));

    // The drain below starts only after the source has said that it paused. It ends with the first
    // round in which neither kind of frame comes within 300 ms, and after 50 rounds at the latest.
    source.signal_and_wait(SIGUSR1, "paused");
    // Drop what was already on its way, then nothing more may come.
    for (int i = 0; i < 50 && (capture_metadata(rx, 300ms) || capture_video(rx, 300ms)); ++i) {
    }
    // True when a frame of any kind comes and also when the connection is lost, so one check
    // covers both halves of the test. What it captures it also frees.
    const auto any_frame = [&] {
        NDIlib_video_frame_v2_t v{};
        NDIlib_audio_frame_v2_t a{};
        NDIlib_metadata_frame_t m{};
        const auto type = NDIlib_recv_capture_v2(rx.get(), &v, &a, &m, 50);
        if (type == NDIlib_frame_type_video) NDIlib_recv_free_video_v2(rx.get(), &v);
        if (type == NDIlib_frame_type_audio) NDIlib_recv_free_audio_v2(rx.get(), &a);
        if (type == NDIlib_frame_type_metadata) NDIlib_recv_free_metadata(rx.get(), &m);
        return type != NDIlib_frame_type_none || !connected(rx);
    };
    EXPECT_TRUE(never(any_frame, 1500ms));

    source.signal_and_wait(SIGUSR2, "resumed");
    // The receiver has not been touched in between: the same connection must carry frames again.
    EXPECT_TRUE(capture_video(rx, 10s));
}

TEST(Receive, CaptureWithoutFramesWaitsItsTimeOutAndReturnsNone) {
    TempRoot root;
    // No source has this name, so there can be nothing to deliver.
    const auto rx = make_receiver("NOBODY (Here)", nullptr);
    NDIlib_video_frame_v2_t v{};
    NDIlib_metadata_frame_t m{};
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(NDIlib_recv_capture_v2(rx.get(), &v, nullptr, &m, 200), NDIlib_frame_type_none);
    // The time-out was 200 ms; the bound leaves 50 ms for timing slack.
    EXPECT_GE(std::chrono::steady_clock::now() - start, 150ms);
    // Without a receiver the call must answer "none" instead of crashing.
    EXPECT_EQ(NDIlib_recv_capture_v2(nullptr, &v, nullptr, &m, 10), NDIlib_frame_type_none);
    // With no place offered for any kind of frame, nothing can be handed over, so the answer is
    // "none" here too.
    EXPECT_EQ(NDIlib_recv_capture_v2(rx.get(), nullptr, nullptr, nullptr, 10),
              NDIlib_frame_type_none);
    EXPECT_EQ(NDIlib_recv_get_no_connections(nullptr), 0);
    NDIlib_recv_free_video_v2(rx.get(), &v);  // nothing was lent: ignored
}

}  // namespace
}  // namespace ndi_tests
