// Splash screens and frame capture on simulated memory.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "mapped_engine.h"
#include "speedhq_frame.h"

namespace {

// Both names are paths inside the temporary root and must match the ones that map_engine gives the
// engine.
constexpr const char* kCapturedFrame = "/etc/dec1_captured_frame.encoded";
constexpr const char* kCaptureInfo = "/etc/quillon-cap1-frame-info-setup.json";

// Ends the capture begun with CaptureStdout, so each call needs a fresh CaptureStdout before it.
std::string captured_stdout() {
    std::fflush(stdout);
    return testing::internal::GetCapturedStdout();
}

// The tests here call the engine directly, with no video thread running, so the registers can be
// read straight after each call.
class Splash : public MappedEngine {
  protected:
    void SetUp() override {
        MappedEngine::SetUp();
        // A splash is pushed when the format code it needs equals decode_video_format_last, the
        // code the application has acknowledged. Both start at 5, the code of the built-in
        // splashes under the dual-output profile, so these need no change of format.
        engine->decode_video_format = 5;
        engine->decode_video_format_last = 5;
    }

    // The frame the logic was last told to show, as far as the slices reach.
    bool shown_frame_is(const std::vector<uint8_t>& bytes) {
        // lastwriteBuffer names the buffer handed over last, so this follows the engine from
        // buffer to buffer.
        const uint8_t* shown = hw->buffer(hw->regs().lastwriteBuffer);
        // The first slice size stands at byte 4. Each size is 24 bits, low byte first, and counts
        // its own bytes, so adding it leads to the next one: 10 02 00 in hex is 528, which puts
        // the next size at byte 532. After four slices pos is the end of the picture, and bytes
        // beyond it are not compared. The bytes must hold a whole frame.
        uint32_t pos = 4;
        for (int k = 0; k < 4; ++k) pos += bytes[pos] | bytes[pos + 1] << 8 | bytes[pos + 2] << 16;
        return std::memcmp(shown, bytes.data(), pos) == 0;
    }
    void expect_text_shown_at(int line, int pixel) {
        volatile codec_info_str& r = hw->regs();
        EXPECT_EQ(r.menu_mem_lin, line);
        EXPECT_EQ(r.menu_mem_pix, pixel);
        EXPECT_EQ(r.overlay_enable, 1);
        EXPECT_EQ(r.menu_en, 1);
        EXPECT_EQ(r.menu_en_rd, 1);
    }
    // The expected line count is the height divided by 16 and rounded down: 67 for 1080 lines, 45
    // for 720.
    void expect_sampling(int sub420, int alpha, int header, int image, int lines, int width,
                         int height) {
        volatile codec_info_str& r = hw->regs();
        // The register holds 1 for 4:2:0 and 0 for 4:2:2, the reverse of what its name suggests,
        // hence the parameter name.
        EXPECT_EQ(r.sample_rate_422, sub420);
        EXPECT_EQ(r.alpha_ch, alpha);
        EXPECT_EQ(r.ndi_header_count, header);
        EXPECT_EQ(r.ndi_image_block_count, image);
        EXPECT_EQ(r.ndi_line_count, lines);
        EXPECT_EQ(r.read_pix_limit, width);
        EXPECT_EQ(r.read_line_limit, height);
    }
    // Captures a frame as the video thread does: the frame in video_frame.
    void capture(SpeedHqFrame& f, const NDIlib_video_frame_v2_t& d) {
        // saveSplashScreen gets just the bytes and their count. Size, FourCC and frame rate come
        // from video_frame, so it must be set first.
        engine->video_frame = d;
        engine->saveSplashScreen(f.bytes.data(), f.bytes.size());
    }
    std::string splash_file(const char* name) { return root.read(std::string("/etc/") + name); }
};

TEST_F(Splash, BuiltInSplashesArePushedWithTheirTextOver) {
    install_splash("black.encoded");
    install_splash("still.encoded");
    // Setting 1 picks the still picture and 0 the black one. Numbers that name no splash, here 7
    // and -1, fall back to black and still succeed.
    const struct {
        int setting;
        splash_screen_mode loaded;
        const char* file;
    } cases[] = {
        {1, quillon_screen, "still.encoded"},
        {0, black_screen, "black.encoded"},
        {7, black_screen, "black.encoded"},
        {-1, black_screen, "black.encoded"},
    };
    for (auto c : cases) {
        SCOPED_TRACE(c.setting);
        // Clears the first 12 bytes of the registers, so what the previous case wrote there cannot
        // pass for the work of this one.
        std::memset(const_cast<codec_info_str*>(&hw->regs()), 0, 12);
        ASSERT_TRUE(engine->UpdateSplashScreenBuffer(c.setting));
        EXPECT_EQ(engine->m_eSplashScreenMode, c.loaded);
        const std::string file = splash_file(c.file);
        EXPECT_TRUE(shown_frame_is(std::vector<uint8_t>(file.begin(), file.end())));
        expect_sampling(0, 0, 960, 960, 67, 1920, 1080);
        // The text starts a quarter of the height above the bottom, 1080 - 270 = 810, and 128
        // pixels left of a quarter of the width, 480 - 128 = 352.
        expect_text_shown_at(810, 352);
        EXPECT_EQ(engine->decode_video_format, 5u);
        // m_rate stands for a format change still to be acknowledged; here the code was already
        // the right one.
        EXPECT_FALSE(engine->m_rate);
    }
    EXPECT_TRUE(engine->sentSplashScreen()) << "the splash in the buffer is pushed again";
}

TEST_F(Splash, WhileTheStreamIsConnectedTheSplashOnlyWaitsInTheBuffer) {
    install_splash("still.encoded");
    // With a connected source the screen belongs to the stream. Loading still succeeds, so the
    // splash is ready when the source goes away.
    engine->m_bSrcConnected = true;
    // A plain copy of the whole register block. Comparing it afterwards shows a change in any
    // register, not just in those a splash is known to write.
    const codec_info_str before = const_cast<codec_info_str&>(hw->regs());
    int still = 1;
    EXPECT_TRUE(engine->UpdateSplashScreenBuffer(still));
    EXPECT_EQ(engine->m_eSplashScreenMode, quillon_screen);
    EXPECT_EQ(engine->m_nSplashScreenBufferSize,
              static_cast<int32_t>(splash_file("still.encoded").size()));
    EXPECT_EQ(std::memcmp(&before, const_cast<codec_info_str*>(&hw->regs()), sizeof before), 0);
}

// No splash file is installed in this root. The mode still becomes black, but with a size of 0
// there is nothing for sentSplashScreen to push, so it fails too.
TEST_F(Splash, MissingSplashFileFailsAndFallsBackToBlack) {
    int still = 1;
    EXPECT_FALSE(engine->UpdateSplashScreenBuffer(still));
    EXPECT_EQ(engine->m_eSplashScreenMode, black_screen);
    EXPECT_EQ(engine->m_nSplashScreenBufferSize, 0);
    EXPECT_FALSE(engine->sentSplashScreen());
}

TEST_F(Splash, FilesThatDoNotFitTheSplashBufferLeaveNothingToShow) {
    const struct {
        size_t size;
        // The largest file that loads has 8294399 bytes; one byte more gives size 0, the same as
        // an empty file.
        int32_t loaded;
    } cases[] = {{8294399, 8294399}, {8294400, 0}, {0, 0}};
    for (const auto& c : cases) {
        root.write("/etc/still.encoded", std::string(c.size, '\x01'));
        // A size left from an earlier splash must not survive a refused file, or old bytes would
        // be shown as the new splash.
        engine->m_nSplashScreenBufferSize = 1234;
        // The return value is 0 for the file that loads as well as for those that do not, so the
        // buffer size is what tells them apart.
        EXPECT_EQ(engine->loadSplashScreenFile("/etc/still.encoded"), 0u);
        EXPECT_EQ(engine->m_nSplashScreenBufferSize, c.loaded) << c.size;
    }
}

TEST_F(Splash, UhdProfileSplashWaitsForItsOwnCode) {
    // This replaces the engine that SetUp made, and the format codes set there go with it. They
    // are set again below.
    map_engine(kUhdProfile);
    install_splash("black.encoded");
    engine->decode_video_format = 5;
    engine->decode_video_format_last = 5;
    // Switched on by hand, so that the refused push can be seen to switch the picture and the text
    // off.
    hw->regs().overlay_enable = 1;
    hw->regs().menu_en = 1;
    testing::internal::CaptureStdout();
    int black = 0;
    // Under this profile the black splash needs code 4, and 5 is acknowledged. The engine asks for
    // 4, raises m_rate, blanks the output and returns false; the caller has to try again after the
    // acknowledgement.
    EXPECT_FALSE(engine->UpdateSplashScreenBuffer(black));
    EXPECT_NE(captured_stdout().find("splash screen format is not matching with last  format."),
              std::string::npos);
    EXPECT_EQ(engine->decode_video_format, 4u);
    EXPECT_TRUE(engine->m_rate);
    EXPECT_EQ(hw->regs().overlay_enable, 0);
    EXPECT_EQ(hw->regs().menu_en, 0);
    EXPECT_EQ(hw->regs().menu_en_rd, 0);

    engine->decode_video_format_last = 4;  // the program sets its output up and acknowledges
    EXPECT_TRUE(engine->UpdateSplashScreenBuffer(black));
    expect_text_shown_at(810, 352);
}

// A captured frame comes back as the splash with the sampling it had.
TEST_F(Splash, CapturedFrameIsStoredExactlyAndShownWithItsSampling) {
    // The code column is the FourCC as the description file stores it. The last row gives the
    // bytes of a 4:2:2 frame an SHQ7 description and expects 4:2:2:4 with alpha, so the sampling
    // follows the description and not the picture data.
    const struct {
        const char* frame;
        int xres, yres;
        NDIlib_FourCC_video_type_e fourcc;
        int rate_n, rate_d;
        const char* code;
        uint32_t video_code;
        int sub420, alpha, header, image;
        const char* sampling;
    } cases[] = {
        {"shq0_1920x1080", 1920, 1080, NDIlib_FourCC_type_SHQ0_highest_bandwidth, 30000, 1001, "0",
         4, 1, 0, 720, 720, "4:2:0"},
        {"shq0_1920x1080", 1920, 1080, NDIlib_FourCC_type_SHQ0_lowest_bandwidth, 25, 1, "812738675",
         3, 1, 0, 720, 720, "4:2:0"},
        {"shq2_1280x720", 1280, 720, NDIlib_FourCC_type_SHQ2_highest_bandwidth, 60000, 1001, "2", 7,
         0, 0, 640, 640, "4:2:2"},
        {"shq2_1920x1080", 1920, 1080, NDIlib_FourCC_type_SHQ7_highest_bandwidth, 50, 1, "3", 41, 0,
         1, 1440, 960, "4:2:2:4"},
    };
    // Setting 2 selects the captured frame as the splash.
    int captured = 2;
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.frame) + " " + c.code);
        SpeedHqFrame f = SpeedHqFrame::load(c.frame);
        capture(f, f.description(c.xres, c.yres, c.fourcc, NDIlib_frame_format_type_progressive,
                                 c.rate_n, c.rate_d));
        EXPECT_EQ(root.read(kCapturedFrame), std::string(f.bytes.begin(), f.bytes.end()));
        // The text is compared whole, because readCaptureFormat goes by the order of the values.
        // line_strides holds the byte count of the frame, which is checked against the frame file
        // when it is loaded.
        EXPECT_EQ(root.read(kCaptureInfo),
                  "{\"rez_x\":\"" + std::to_string(c.xres) + "\",\"rez_y\":\"" +
                      std::to_string(c.yres) + "\",\"FourCC\":\"" + c.code +
                      "\",\"frame_rate_N\":\"" + std::to_string(c.rate_n) +
                      "\",\"frame_rate_D\":\"" + std::to_string(c.rate_d) +
                      "\",\"line_strides\":\"" + std::to_string(f.bytes.size()) + "\"}");
        // Neither file may leave a temporary copy beside it.
        EXPECT_FALSE(root.exists(std::string(kCapturedFrame) + ".tmp"));
        EXPECT_FALSE(root.exists(std::string(kCaptureInfo) + ".tmp"));

        // Acknowledged beforehand, so the first call can push. With another code here it would
        // return false and wait.
        engine->decode_video_format_last = c.video_code;
        ASSERT_TRUE(engine->UpdateSplashScreenBuffer(captured));
        EXPECT_EQ(engine->decode_video_format, c.video_code);
        EXPECT_TRUE(shown_frame_is(f.bytes));
        expect_sampling(c.sub420, c.alpha, c.header, c.image, c.yres / 16, c.xres, c.yres);
        expect_text_shown_at(c.yres - c.yres / 4, c.xres / 4 - 128);
        // Taken last and released at the end of the pass, so the lock is free again before the
        // next capture calls the engine.
        std::lock_guard<std::mutex> status(engine->m_mtxStatus);
        EXPECT_EQ(engine->Vidsra.str(), c.sampling);
    }
}

TEST_F(Splash, CapturedFrameOfAnotherFormatWaitsForItsCodeAndRestoresTheSplash) {
    install_splash("still.encoded");
    int still = 1;
    ASSERT_TRUE(engine->UpdateSplashScreenBuffer(still));
    SpeedHqFrame f = SpeedHqFrame::load("shq2_1280x720");
    // 1280x720 at 50 frames a second has code 6, while the still picture was shown with 5.
    capture(f, f.description(1280, 720, NDIlib_FourCC_type_SHQ2_highest_bandwidth,
                             NDIlib_frame_format_type_progressive, 50, 1));
    EXPECT_EQ(engine->m_nSplashScreenBufferSize,
              static_cast<int32_t>(splash_file("still.encoded").size()))
        << "a capture replaces only a captured-frame splash";

    int captured = 2;
    testing::internal::CaptureStdout();
    // The refused switch asks for code 6 and blanks the picture, then puts the former mode and its
    // file back, so a later push has a complete splash and not a half-made change.
    EXPECT_FALSE(engine->UpdateSplashScreenBuffer(captured));
    EXPECT_NE(captured_stdout().find("splash screen format is not matching"), std::string::npos);
    EXPECT_EQ(engine->decode_video_format, 6u);
    EXPECT_EQ(hw->regs().overlay_enable, 0);
    EXPECT_EQ(engine->m_eSplashScreenMode, quillon_screen);
    EXPECT_EQ(engine->m_nSplashScreenBufferSize,
              static_cast<int32_t>(splash_file("still.encoded").size()));
}

TEST_F(Splash, CaptureWhileShowingTheCapturedFrameReplacesItAtOnce) {
    SpeedHqFrame first = SpeedHqFrame::load("shq2_1920x1080");
    capture(first, first.description(1920, 1080, NDIlib_FourCC_type_SHQ2_highest_bandwidth));
    // 5 is also the code of a 1920x1080 frame described with the default rate, so neither capture
    // in this test has to wait.
    engine->decode_video_format_last = 5;
    int captured = 2;
    ASSERT_TRUE(engine->UpdateSplashScreenBuffer(captured));

    SpeedHqFrame second = SpeedHqFrame::load("shq0_1920x1080");
    capture(second, second.description(1920, 1080, NDIlib_FourCC_type_SHQ0_highest_bandwidth));
    // UpdateSplashScreenBuffer is not called again: because the captured frame is the current
    // splash, the capture itself swaps the buffer and the format.
    EXPECT_EQ(engine->m_nSplashScreenBufferSize, static_cast<int32_t>(second.bytes.size()));
    EXPECT_EQ(engine->m_stCaptureFormat.FourCC, 0);
    ASSERT_TRUE(engine->sentSplashScreen());
    EXPECT_TRUE(shown_frame_is(second.bytes));
    // The first frame was 4:2:2 and the second is 4:2:0, so counts of 720 show that the sampling
    // was replaced along with the bytes.
    expect_sampling(1, 0, 720, 720, 67, 1920, 1080);
}

TEST_F(Splash, CaptureOfNothingOrToAnUnwritablePlaceChangesNothing) {
    SpeedHqFrame f = SpeedHqFrame::load("shq2_1920x1080");
    capture(f, f.description(1920, 1080, NDIlib_FourCC_type_SHQ2_highest_bandwidth));
    const std::string frame_before = root.read(kCapturedFrame);
    const std::string info_before = root.read(kCaptureInfo);

    // A capture of no bytes must leave the earlier file alone and not empty it.
    engine->saveSplashScreen(f.bytes.data(), 0);
    EXPECT_EQ(root.read(kCapturedFrame), frame_before);

    SpeedHqFrame other = SpeedHqFrame::load("shq0_1280x720");
    // Just the frame's path is made unwritable. The description could still be written, and is
    // held back because its frame failed; otherwise the old frame would carry the size and
    // sampling of the new one.
    engine->m_pCaptureFrameFileName = "/etc/missing-folder/frame.encoded";
    testing::internal::CaptureStdout();
    capture(other, other.description(1280, 720, NDIlib_FourCC_type_SHQ0_highest_bandwidth));
    EXPECT_NE(captured_stdout().find("/etc/missing-folder/frame.encoded File write failed."),
              std::string::npos);
    EXPECT_EQ(root.read(kCaptureInfo), info_before) << "the description stays with its frame";
    // The format in memory stays with the old frame as well; the refused one was 1280 wide.
    EXPECT_EQ(engine->m_stCaptureFormat.width, 1920);
}

// The six values fill the fields in the order in which they stand, whatever their names are. In
// the first case line_strides comes first, so its 1280 becomes the width, and the 9 named rez_x
// lands in the last field.
TEST_F(Splash, CaptureDescriptionIsReadByPosition) {
    // Six different values that no case contains in this order, so a refused file that still
    // changed a field would be seen.
    const capture_frame_format kept{1, 2, 3, 4, 5, 6};
    const struct {
        const char* text;
        bool read;
        capture_frame_format format;
    } cases[] = {
        {R"({"line_strides":"1280","rez_y":"720","FourCC":"2","frame_rate_N":"50","frame_rate_D":"1","rez_x":"9"})",
         true,
         {1280, 720, 2, 50, 1, 9}},
        {R"({"rez_x":"1920","rez_y":"1080","FourCC":"-5","frame_rate_N":"x7","frame_rate_D":"1001abc","line_strides":"99"} trailing)",
         true,
         {1920, 1080, -5, 0, 1001, 99}},
        {R"({"rez_x":"1920","rez_y":"1080","FourCC":"0","frame_rate_N":"30000","frame_rate_D":"1001"})",
         false, kept},
        {R"({"rez_x":"1920","rez_y":"1080","FourCC":"0","frame_rate_N":"30000","frame_rate_D":"1001","a":"b":"c"})",
         true,
         {1920, 1080, 0, 30000, 1001, 0}},
        {R"({"rez_x","1920":"1080","FourCC":"0","frame_rate_N":"30000","frame_rate_D":"1001","line_strides":"5"})",
         false, kept},
        {"", false, kept},
    };
    // Numbers are read as far as their digits go: "1001abc" gives 1001, "x7" and "b" give 0, and a
    // minus sign counts. Text after the closing brace is ignored. Five pairs, a comma where a
    // colon belongs, or an empty file are refused, and the old format stays.
    for (const auto& c : cases) {
        root.write(kCaptureInfo, c.text);
        engine->m_stCaptureFormat = kept;
        EXPECT_EQ(engine->readCaptureFormat(), c.read) << c.text;
        const capture_frame_format& got = engine->m_stCaptureFormat;
        EXPECT_EQ(std::memcmp(&got, &c.format, sizeof got), 0) << c.text;
    }

    // A value longer than its 50-character field refuses the file.
    root.write(
        kCaptureInfo,
        R"({"rez_x":")" + std::string(51, '1') +
            R"(","rez_y":"1","FourCC":"0","frame_rate_N":"1","frame_rate_D":"1","line_strides":"1"})");
    // 51 digits are one more than the field holds.
    EXPECT_FALSE(engine->readCaptureFormat());
    // A missing file is refused in the same way as an unreadable description.
    std::filesystem::remove(root.path(kCaptureInfo));
    EXPECT_FALSE(engine->readCaptureFormat());
}

TEST_F(Splash, CapturedFrameThatDisagreesWithItsDescriptionIsNotShown) {
    SpeedHqFrame f = SpeedHqFrame::load("shq2_1920x1080");
    capture(f, f.description(1920, 1080, NDIlib_FourCC_type_SHQ2_highest_bandwidth));
    // One extra byte makes the file longer than the line_strides value stored with it. The
    // mismatch is found before anything is shown, and the mode ends at black.
    root.write(kCapturedFrame, root.read(kCapturedFrame) + "x");
    testing::internal::CaptureStdout();
    int captured = 2;
    EXPECT_FALSE(engine->UpdateSplashScreenBuffer(captured));
    EXPECT_NE(captured_stdout().find("capture buffer size is not matching with line strides."),
              std::string::npos);
    EXPECT_EQ(engine->m_eSplashScreenMode, black_screen);
}

}  // namespace
