// Real SpeedHQ frames sent by the NDI stand-in's test source, received by an
// engine mapped on simulated memory, with the test playing the logic.

#include <gtest/gtest.h>
#include <signal.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <functional>
#include <mutex>
#include <thread>

#include "mapped_engine.h"
#include "speedhq_frame.h"
#include "testing/child_process.h"
#include "testing/eventually.h"

namespace {

using namespace std::chrono_literals;

// Runs the whole receive path: a child process sends frames over NDI, the engine's decode threads
// receive and push them, and a thread here plays the decoder by following lastwriteBuffer. The
// test also plays the side that acknowledges formats. The engine publishes a code in
// decode_video_format, and frames reach the buffers only after the test has copied that code into
// decode_video_format_last. The same exchange with code 5 brings up the splash once the source has
// withdrawn, and a last one restores the picture.
bool eventually(const std::function<bool()>& condition, std::chrono::milliseconds timeout = 30s) {
    return testing_support::eventually(condition, timeout, 5ms);
}

// The video size is that of the full picture, so the field case pairs a 1920x540 frame with
// 1920x1080. The code is the value expected in decode_video_format for that combination of size,
// rate and scan.
struct SourceCase {
    const char* frame;
    const char* video;
    const char* rate;
    const char* fourcc;
    bool fields;
    uint32_t code;
};

// GoogleTest finds this by argument lookup and uses it in failure messages; otherwise it would
// print the struct as raw bytes.
void PrintTo(const SourceCase& c, std::ostream* os) { *os << c.frame << " " << c.fourcc; }

class NdiEndToEnd : public MappedEngine, public ::testing::WithParamInterface<SourceCase> {
  protected:
    // The order matters: the decode threads use the receiver, so they stop before it is destroyed,
    // and the logic thread reads the simulated memory, so it is joined before the base class tears
    // that down. The checks cover a test that ended before the receiver or the thread existed.
    void TearDown() override {
        engine->distroy_decode_threads();
        if (receiver != nullptr) NDIlib_recv_destroy(receiver);
        logic_running = false;
        if (logic.joinable()) logic.join();
        MappedEngine::TearDown();
    }

    // The decoder: follows the newest announced buffer, and reports how often
    // a buffer changed while it was being read.
    void start_logic() {
        logic = std::thread([this] {
            std::vector<uint8_t> seen(0x10000);
            while (logic_running) {
                const uint8_t k = hw->regs().lastwriteBuffer % 4;
                // Stating the buffer being read is what keeps the engine's rotation off it during
                // the 2 ms between copy and comparison.
                hw->regs().currect_read_buff = k;
                std::memcpy(seen.data(), hw->buffer(k), seen.size());
                std::this_thread::sleep_for(2ms);
                if (std::memcmp(seen.data(), hw->buffer(k), seen.size()) != 0) ++torn_reads;
            }
        });
    }

    std::string status() {
        std::lock_guard<std::mutex> lock(engine->m_mtxStatus);
        return engine->Contstat.str();
    }

    NDIlib_recv_instance_t receiver = nullptr;
    std::thread logic;
    std::atomic<bool> logic_running{true};
    std::atomic<int> torn_reads{0};
};

TEST_P(NdiEndToEnd, FramesReachTheDecoderAfterTheAcknowledgementAndTheSplashWhenLost) {
    const SourceCase& c = GetParam();
    SpeedHqFrame frame = SpeedHqFrame::load(c.frame);
    const std::string name = std::string("E2E ") + c.frame;
    // Two pictures, so that fields go out as field 0, field 1, field 0, ...
    const std::string pictures = root.path("/tmp/pictures");
    std::filesystem::create_directories(pictures);
    for (const char* file : {"/00001.shq", "/00002.shq"})
        std::filesystem::copy_file(test_frame_path(c.frame), pictures + file);
    std::vector<std::string> args = {
        testing_support::built_program("standins/ndi/test-source/ndi-test-source"),
        "--name",
        name,
        "--video",
        c.video,
        "--rate",
        c.rate,
        "--fourcc",
        c.fourcc,
        "--video-frames",
        pictures,
        "--no-audio",
        "--tally-interval",
        "200"};
    if (c.fields) args.push_back("--fields");
    testing_support::ChildProcess source(args);
    ASSERT_TRUE(source.wait_for("ready ", 60s)) << source.output();

    NDIlib_recv_create_v3_t create{};
    create.source_to_connect_to.p_ndi_name = name.c_str();
    // The engine pushes SpeedHQ as it arrives, so the receiver must hand over compressed frames
    // instead of decoded ones.
    create.color_format = NDIlib_recv_color_format_compressed;
    create.bandwidth = NDIlib_recv_bandwidth_highest;
    // Fields have to arrive as separate frames for the field 0 and field 1 pushes to be exercised.
    create.allow_video_fields = true;
    receiver = NDIlib_recv_create_v4(&create, nullptr);
    ASSERT_NE(receiver, nullptr);
    // Set before the threads start, as they receive through this handle.
    engine->m_pRunningNDI_recv = receiver;
    hw->regs().lastwriteBuffer = 3;
    hw->regs().currect_read_buff = 3;
    // All four buffers: which one the rotation writes last depends on how far
    // the logic's reads lag behind (on a slow machine it is buffer 3 too).
    for (int k = 0; k < 4; ++k) std::memset(hw->buffer(k), 0xA5, SimulatedDecoder::kBufferSize);

    engine->create_decode_threads();
    ASSERT_TRUE(eventually([&] { return engine->decode_video_format == c.code; }));
    ASSERT_TRUE(eventually([&] { return status() == "NDI SOURCE STATUS: Changing Video Format"; }));
    // Gives the running source time to send frames that must be dropped: at 25 per second, about
    // seven in 300 ms.
    std::this_thread::sleep_for(300ms);
    EXPECT_EQ(hw->regs().lastwriteBuffer, 3) << "frames before the acknowledgement are dropped";
    EXPECT_EQ(hw->buffer(0)[0], 0xA5);

    start_logic();
    // This is the acknowledgement; from here on, frames may be written to the buffers.
    engine->decode_video_format_last = c.code;
    ASSERT_TRUE(eventually([&] { return status() == "NDI SOURCE STATUS: Connected"; }));
    ASSERT_TRUE(eventually([&] {
        // The push mutex keeps the time code from being read in the middle of a push. More than 20
        // announced buffers mean that the rotation has gone round several times.
        std::lock_guard<std::mutex> push(engine->m_mtxFramePush);
        return engine->internal_timecode > 20;
    }));
    EXPECT_TRUE(engine->m_bTallyProgram);

    // Every announced buffer holds the frame (or both its fields) exactly.
    {
        // Holding the push mutex for the whole block keeps lastwriteBuffer, the record and the
        // bytes belonging together while they are compared.
        std::lock_guard<std::mutex> push(engine->m_mtxFramePush);
        const int n = hw->regs().lastwriteBuffer;
        const uint32_t halves = c.fields ? 2 : 1;
        for (uint32_t half = 0; half < halves; ++half) {
            const uint32_t offset = half * 0x200000;
            EXPECT_EQ(std::memcmp(hw->buffer(n) + offset, frame.bytes.data(), frame.end), 0);
            EXPECT_EQ(hw->buffer(n)[offset + frame.end], 0xA5) << "bytes after E are not copied";
            const volatile codec_frame_info_str& r = hw->regs().codec_multi_frame_info[n];
            const volatile uint32_t* slices = half == 0 ? r.frame_sl_ba_f0 : r.frame_sl_ba_f1;
            for (int k = 0; k < 4; ++k)
                EXPECT_EQ(slices[k], hw->physical(n) + offset + frame.slice_start[k] + 3);
        }
        EXPECT_EQ(hw->regs().codec_multi_frame_info[engine->m_nxtBuffer].frame_time_code, 257);
        // Skipping 5 characters passes "1920x" or "1280x" and leaves the height: 1080 / 16 gives
        // 67 and 720 / 16 gives 45. Fields count their own 540 lines, which gives 33.
        EXPECT_EQ(hw->regs().ndi_line_count, (c.fields ? 540 : std::atoi(c.video + 5)) / 16);
    }
    EXPECT_EQ(torn_reads, 0);

    // The source withdraws: the engine shows the splash once it is acknowledged.
    install_splash("still.encoded");
    int still = 1;
    engine->UpdateSplashScreenBuffer(still);  // waits in the buffer while connected
    source.signal(SIGHUP);
    ASSERT_TRUE(eventually([&] { return !engine->m_bSrcConnected; }));
    // Code 5 acknowledges the loss of the source. Only then is the splash, stored while still
    // connected, expected to be switched on through menu_en.
    engine->decode_video_format_last = 5;
    ASSERT_TRUE(eventually([&] { return hw->regs().menu_en == 1; }));
    EXPECT_EQ(engine->decode_video_format, 5u);

    source.signal(SIGUSR2);
    ASSERT_TRUE(eventually([&] { return engine->decode_video_format == c.code; }));
    // The returning source needs a fresh acknowledgement, because the last one given was for the
    // loss.
    engine->decode_video_format_last = c.code;
    ASSERT_TRUE(eventually([&] { return hw->regs().menu_en == 0 && engine->m_bSrcConnected; }));
    source.signal(SIGTERM);
    source.wait_exit(30s);
}

// The frame name becomes the test name, so it must be unique and hold only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(
    Sources, NdiEndToEnd,
    ::testing::Values(SourceCase{"shq0_1280x720", "1280x720", "60000/1001", "SHQ0", false, 7},
                      SourceCase{"shq2_1920x1080", "1920x1080", "25/1", "SHQ2", false, 3},
                      SourceCase{"shq2_1920x540", "1920x1080", "30000/1001", "shq2", true, 20}),
    [](const auto& info) { return std::string(info.param.frame); });

}  // namespace
