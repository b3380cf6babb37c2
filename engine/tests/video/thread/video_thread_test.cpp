// The video thread against a scripted receiver, on simulated decoder memory.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <thread>

#include "mapped_engine.h"
#include "scripted_ndi.h"
#include "speedhq_frame.h"
#include "testing/eventually.h"

namespace {

using namespace std::chrono_literals;

// For states the video thread reaches in its own time. It looks every millisecond and gives up
// with false after 20 seconds.
bool eventually(const std::function<bool()>& condition) {
    return testing_support::eventually(condition, 20s, 1ms);
}

// The test plays the source and the application, while the engine's own thread does the decoding.
// After start the two run side by side, so a test calls drain or eventually before it looks at
// results.
class VideoThread : public MappedEngine {
  protected:
    void SetUp() override {
        scripted_ndi::reset();
        MappedEngine::SetUp();
        // With 3 as the last written buffer, the first push goes to buffer 0. A 3 that is still
        // there later means that nothing was pushed.
        hw->regs().lastwriteBuffer = 3;
        hw->regs().currect_read_buff = 3;
        // Must be set before start, since the thread takes its frames from this receiver.
        engine->m_pRunningNDI_recv = main.instance();
    }
    void TearDown() override {
        // The thread writes to the mapped memory, so it has to end before the base class unmaps
        // it. Some tests have stopped it already; stopping twice is allowed.
        stop();
        MappedEngine::TearDown();
    }
    void start() { engine->create_decode_threads(); }
    void stop() {
        if (engine) engine->distroy_decode_threads();
    }
    // Waits for the thread to take and hand back everything scripted so far. A
    // thread that hangs (a lock taken twice) cannot be stopped: end the test.
    void drain() {
        if (!scripted_ndi::wait_until_all_returned()) {
            ADD_FAILURE() << "the video thread stopped taking frames";
            // _Exit flushes no streams, so the failure message is written out by hand. A normal
            // exit from the test would reach TearDown, which would wait for the hung thread.
            std::fflush(stdout);
            std::_Exit(1);
        }
    }
    std::string status() {
        // The thread changes the status text while it runs, so it is read under the engine's lock.
        std::lock_guard<std::mutex> lock(engine->m_mtxStatus);
        return engine->Contstat.str();
    }
    bool shown(int buffer, const SpeedHqFrame& f) {
        // Compares up to f.end, the end of the picture data, and not the whole file.
        return std::memcmp(hw->buffer(buffer), f.bytes.data(), f.end) == 0;
    }

    scripted_ndi::Receiver main, secondary;
    SpeedHqFrame hd = SpeedHqFrame::load("shq2_1920x1080");  // 30000/1001 -> code 4
    NDIlib_video_frame_v2_t hd_frame =
        hd.description(1920, 1080, NDIlib_FourCC_type_SHQ2_highest_bandwidth,
                       NDIlib_frame_format_type_progressive, 30000, 1001);
};

// The stream has code 4 and the application still stands at 5. The three frames are taken and
// given back but not shown, and the engine asks for code 4. Once the test sets the acknowledged
// code to 4, the next frame is pushed; the three before it are not made up for.
TEST_F(VideoThread, FramesWaitForTheApplicationToAcknowledgeTheirFormat) {
    engine->decode_video_format_last = 5;
    // Connected while quiet, so it is not lost between two looks.
    scripted_ndi::set_connections(main.instance(), 1);
    start();
    for (int i = 0; i < 3; ++i) scripted_ndi::send_video(main.instance(), hd_frame);
    drain();
    EXPECT_EQ(engine->decode_video_format, 4u);
    EXPECT_TRUE(engine->m_rate);
    EXPECT_TRUE(engine->m_bSrcConnected);
    EXPECT_EQ(status(), "NDI SOURCE STATUS: Changing Video Format");
    EXPECT_EQ(hw->regs().lastwriteBuffer, 3) << "nothing pushed before the acknowledgement";
    EXPECT_EQ(hw->regs().overlay_enable, 0);
    // Frames that are not shown must be returned too, or the receiver would run out of them.
    EXPECT_EQ(scripted_ndi::frames_returned(), 3);

    // Set by hand, so that the first stream picture can be seen to switch the text off.
    hw->regs().menu_en = 1;
    engine->decode_video_format_last = 4;
    scripted_ndi::send_video(main.instance(), hd_frame);
    drain();
    EXPECT_EQ(status(), "NDI SOURCE STATUS: Connected");
    EXPECT_EQ(hw->regs().lastwriteBuffer, 0);
    EXPECT_TRUE(shown(0, hd));
    EXPECT_EQ(hw->regs().read_pix_limit, 1920);
    EXPECT_EQ(hw->regs().overlay_enable, 1);
    EXPECT_EQ(hw->regs().menu_en, 0) << "the on-screen text goes off with a stream picture";
    EXPECT_EQ(hw->regs().menu_en_rd, 0);
}

TEST_F(VideoThread, FramesOfNoValidFormatAreDropped) {
    NDIlib_video_frame_v2_t odd = hd_frame;
    // 1280 wide with 1080 lines matches no format. The code stays 0, and buffer 3 shows that
    // nothing was pushed.
    odd.xres = 1280;
    start();
    scripted_ndi::send_video(main.instance(), odd);
    drain();
    EXPECT_EQ(engine->decode_video_format, 0u);
    EXPECT_EQ(status(), "NDI SOURCE STATUS: Video Format Not valid");
    EXPECT_EQ(hw->regs().lastwriteBuffer, 3);
}

TEST_F(VideoThread, FieldsOfAFramePairInOneBuffer) {
    SpeedHqFrame top = SpeedHqFrame::load("shq2_1920x540");
    // The second field uses other picture data, although it is described as SHQ2 like the first,
    // so the test can tell the two halves of the buffer apart.
    SpeedHqFrame bottom = SpeedHqFrame::load("shq0_1920x540");
    // 20 is the code for 1920x540 fields at 30000/1001; acknowledged here so that the pair is
    // shown at once.
    engine->decode_video_format_last = 20;
    engine->m_bCaptureEnabled = true;
    start();
    scripted_ndi::send_video(main.instance(),
                             top.description(1920, 540, NDIlib_FourCC_type_SHQ2_highest_bandwidth,
                                             NDIlib_frame_format_type_field_0, 30000, 1001));
    scripted_ndi::send_video(
        main.instance(), bottom.description(1920, 540, NDIlib_FourCC_type_SHQ2_highest_bandwidth,
                                            NDIlib_frame_format_type_field_1, 30000, 1001));
    drain();
    // Two fields make one push. The first lies at the start of buffer 0 and the second 0x200000
    // bytes after it.
    EXPECT_EQ(hw->regs().lastwriteBuffer, 0);
    EXPECT_TRUE(shown(0, top));
    EXPECT_EQ(std::memcmp(hw->buffer(0) + 0x200000, bottom.bytes.data(), bottom.end), 0);
    EXPECT_FALSE(engine->m_bCaptureEnabled) << "a field clears the request";
    EXPECT_FALSE(root.exists("/etc/dec1_captured_frame.encoded")) << "and captures nothing";
}

// Each metadata frame sets both flags anew. An attribute that is left out counts as false, so the
// second frame clears program although it does not name it, and a frame without text clears both.
TEST_F(VideoThread, TallyComesFromTheLatestMetadata) {
    start();
    scripted_ndi::send_metadata(main.instance(),
                                R"(<ndi_tally_echo on_program="true" on_preview="true"/>)");
    drain();
    EXPECT_TRUE(engine->m_bTallyPreview);
    EXPECT_TRUE(engine->m_bTallyProgram);
    scripted_ndi::send_metadata(main.instance(), R"(<ndi_tally_echo on_preview="true"/>)");
    drain();
    EXPECT_TRUE(engine->m_bTallyPreview);
    EXPECT_FALSE(engine->m_bTallyProgram);
    scripted_ndi::send_metadata(main.instance(), nullptr);
    drain();
    EXPECT_FALSE(engine->m_bTallyPreview);
    EXPECT_FALSE(engine->m_bTallyProgram);
}

// A quiet source is checked on the 21st empty capture, and then once per 21
// more however long it stays quiet (here the splash cannot be shown, so the
// check never settles). Metadata neither counts nor resets.
TEST_F(VideoThread, QuietSourceIsCheckedOncePerTwentyOneEmptyCaptures) {
    // The expected numbers of checks are 0, 1, 1, 2 and 5. 20 and 41 stop one capture short of the
    // next check, so counting one too few or too many would show.
    for (int quiet : {20, 21, 41, 42, 105}) {
        SCOPED_TRACE(quiet);
        scripted_ndi::reset();
        scripted_ndi::send_video(main.instance(), hd_frame);
        scripted_ndi::send_metadata(main.instance(), "<x/>");
        // The script clears run_decode itself at the given count. A stop from the test would come
        // some captures later and make the number inexact.
        scripted_ndi::stop_after_empty_captures(quiet, &engine->run_decode);
        start();
        ASSERT_TRUE(eventually([&] { return !engine->run_decode; }));
        // The thread is stopped before the count is read, so no further query can be added.
        stop();
        EXPECT_EQ(scripted_ndi::connection_queries(main.instance()), quiet / 21);
    }
}

TEST_F(VideoThread, LostSourceShowsTheSplashUntilVideoReturns) {
    install_splash("still.encoded");
    engine->decode_video_format = 5;
    engine->decode_video_format_last = 5;
    int still = 1;
    // Loads the splash before the thread runs; when the source is lost, the thread pushes what is
    // in this buffer.
    ASSERT_TRUE(engine->UpdateSplashScreenBuffer(still));
    NDIlib_video_frame_v2_t frame30 = hd_frame;
    // 30000/1000 gives code 5, while hd_frame as it stands would give 4. With equal codes, stream
    // and splash can follow each other without an acknowledgement.
    frame30.frame_rate_D = 1000;  // code 5, as the splash
    // The source keeps its connection while the test looks, and loses it when
    // the test says: an empty capture takes no time here, so a quiet source
    // without one would be lost a few milliseconds after each frame.
    scripted_ndi::set_connections(main.instance(), 1);
    start();
    scripted_ndi::send_video(main.instance(), frame30);
    drain();
    // menu_en tells the two pictures apart: 0 with a stream frame, 1 with a splash and its text.
    ASSERT_EQ(hw->regs().menu_en, 0);
    const int stream_buffer = hw->regs().lastwriteBuffer;
    ASSERT_TRUE(engine->m_bSrcConnected);

    scripted_ndi::set_connections(main.instance(), 0);
    ASSERT_TRUE(eventually([&] { return !engine->m_bSrcConnected; }));
    // Waited for separately, because the connection flag may change before the splash has been
    // pushed.
    ASSERT_TRUE(eventually([&] { return hw->regs().menu_en == 1; }));
    // The splash goes into another buffer, so the one with the last stream picture is not
    // overwritten while it may still be read.
    EXPECT_NE(hw->regs().lastwriteBuffer, stream_buffer);
    const std::string still_file = root.read("/etc/still.encoded");
    EXPECT_EQ(std::memcmp(hw->buffer(hw->regs().lastwriteBuffer), still_file.data(), 1000), 0);
    EXPECT_EQ(hw->regs().overlay_enable, 1);

    // The connection comes back before the frame is sent; otherwise the next quiet check could
    // mark the source as lost again before the test looks.
    scripted_ndi::set_connections(main.instance(), 1);
    scripted_ndi::send_video(main.instance(), frame30);
    drain();
    EXPECT_TRUE(engine->m_bSrcConnected);
    EXPECT_EQ(hw->regs().menu_en, 0);
}

TEST_F(VideoThread, FailsOverWhenTheMainSourceHasNoConnection) {
    engine->decode_video_format_last = 4;
    // Failing over needs both the flag and a receiver to change to.
    engine->m_bSecSourcePresent = true;
    engine->m_pSecNDI_recv = secondary.instance();
    scripted_ndi::set_connections(main.instance(), 1);
    start();
    scripted_ndi::send_video(main.instance(), hd_frame);
    drain();
    // More than 70 empty captures are well past the 21 that lead to a check, so the main source
    // has been looked at and kept.
    ASSERT_TRUE(eventually([] { return scripted_ndi::empty_captures() > 70; }));
    EXPECT_FALSE(engine->m_bRunningSecSource) << "a connected main source is waited for";

    scripted_ndi::set_connections(main.instance(), 0);
    ASSERT_TRUE(eventually([&] { return engine->m_bRunningSecSource.load(); }));
    EXPECT_EQ(engine->m_pRunningNDI_recv, secondary.instance());
    // Sent on the second receiver, so drain can finish just when the thread really takes its
    // frames from there.
    scripted_ndi::send_video(secondary.instance(), hd_frame);
    drain();
    EXPECT_EQ(status(), "NDI SOURCE STATUS: Connected");
}

// The capture writes its files and swaps the splash while the thread goes on
// taking frames.
TEST_F(VideoThread, CaptureOfAStreamFrameBecomesTheCapturedSplash) {
    SpeedHqFrame first = SpeedHqFrame::load("shq0_1920x1080");
    capture_frame_format old_format{};
    // The first capture is made directly, before the thread exists. It makes a 4:2:0 frame the
    // current splash, which is the condition for the later capture to replace the buffer as well
    // as the files.
    engine->video_frame = first.description(1920, 1080, NDIlib_FourCC_type_SHQ0_highest_bandwidth,
                                            NDIlib_frame_format_type_progressive, 30000, 1001);
    engine->saveSplashScreen(first.bytes.data(), first.bytes.size());
    engine->decode_video_format_last = 4;
    int captured = 2;
    ASSERT_TRUE(engine->UpdateSplashScreenBuffer(captured));
    old_format = engine->m_stCaptureFormat;
    EXPECT_EQ(old_format.FourCC, 0);

    engine->m_bCaptureEnabled = true;
    start();
    // Both frames have the same bytes, so the result does not depend on which of them is captured.
    scripted_ndi::send_video(main.instance(), hd_frame);
    scripted_ndi::send_video(main.instance(), hd_frame);
    drain();
    // Checked without further waiting: the capture has to be complete by the time the frames are
    // handed back.
    EXPECT_FALSE(engine->m_bCaptureEnabled);
    EXPECT_EQ(root.read("/etc/dec1_captured_frame.encoded"),
              std::string(hd.bytes.begin(), hd.bytes.end()));
    // FourCC changed from 0 to 2, so the format was swapped together with the bytes compared
    // below.
    EXPECT_EQ(engine->m_stCaptureFormat.FourCC, 2);
    EXPECT_EQ(engine->m_nSplashScreenBufferSize, static_cast<int32_t>(hd.bytes.size()));
    EXPECT_EQ(std::memcmp(engine->m_pSplashScreen, hd.bytes.data(), hd.bytes.size()), 0);
}

TEST_F(VideoThread, StoppingWhileLostLeavesThePictureOff) {
    engine->decode_video_format_last = 4;
    start();
    scripted_ndi::send_video(main.instance(), hd_frame);
    drain();
    ASSERT_EQ(hw->regs().overlay_enable, 1);
    // No connection was scripted, so the source counts as lost at the first quiet check. No splash
    // is installed either, so nothing takes the place of the picture.
    ASSERT_TRUE(eventually([&] { return !engine->m_bSrcConnected; }));
    stop();
    EXPECT_FALSE(engine->m_bSrcConnected);
    // Read after the thread has ended, so the value is final.
    EXPECT_EQ(hw->regs().overlay_enable, 0);
}

}  // namespace
