// Video format codes, the 1000/1001 flag and the format status texts.

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "NdiReceiver.h"
#include "testing/temp_root.h"

namespace {

constexpr auto P = NDIlib_frame_format_type_progressive;
constexpr auto F0 = NDIlib_frame_format_type_field_0;
constexpr auto F1 = NDIlib_frame_format_type_field_1;
constexpr auto I = NDIlib_frame_format_type_interleaved;
constexpr std::optional<bool> kKept;  // m_rate keeps its value

// The codec has a default because the format code does not depend on it; the sampling text does.
NDIlib_video_frame_v2_t frame(
    int xres, int yres, NDIlib_frame_format_type_e type, int n, int d,
    NDIlib_FourCC_video_type_e fourcc = NDIlib_FourCC_type_SHQ2_highest_bandwidth) {
    NDIlib_video_frame_v2_t f{};
    f.xres = xres;
    f.yres = yres;
    f.frame_format_type = type;
    f.frame_rate_N = n;
    f.frame_rate_D = d;
    f.FourCC = fourcc;
    return f;
}

// One row of the table: uhd picks the receiver with the 4K profile, code is the expected format
// code, and an empty fractional means that m_rate must stay as it was.
struct format_case {
    bool uhd;
    int xres, yres;
    NDIlib_frame_format_type_e type;
    int n, d;
    uint32_t code;
    std::optional<bool> fractional;
};

// The code follows from line count, width, frame type and the whole-number rate. For 1280x720 at
// 60000/1001 the division gives 59, which falls in the band up to 59 and yields code 7 with m_rate
// true; 60/1 passes that band and yields 8 with m_rate false.
TEST(VideoFormat, CodeAndRateFamilyFollowTheFormatTable) {
    // Rows sit on both sides of band edges, for instance 49, 50 and 51 at 1080 lines. A zero
    // denominator counts as rate 0, so 30/0 gives code 1. The last two rows guard the arithmetic:
    // INT32_MIN / -1 is 2147483648 in 64 bits and lands in the open last band, while -30 lands in
    // the first.
    const format_case cases[] = {
        // 1280x720, any frame type
        {false, 1280, 720, P, 25, 1, 6, false},
        {false, 1280, 720, P, 50, 1, 6, false},
        {false, 1280, 720, F0, 51, 1, 7, true},
        {false, 1280, 720, P, 60000, 1001, 7, true},
        {false, 1280, 720, P, 60, 1, 8, false},
        {false, 1000, 720, P, 60, 1, 0, kKept},
        // 540 (or 539) lines: fields of a 1080-line picture
        {false, 1920, 540, P, 30000, 1001, 0, false},
        {false, 1920, 540, F0, 25, 1, 19, false},
        {false, 1920, 540, F1, 26, 1, 20, true},
        {false, 1920, 540, F0, 30000, 1001, 20, true},
        {false, 1920, 539, F1, 30, 1, 21, false},
        {false, 1920, 539, I, 50, 1, 21, false},
        {false, 1280, 540, F0, 25, 1, 0, kKept},
        // 1920x1080, any frame type
        {false, 1920, 1080, P, 24000, 1001, 1, true},
        {false, 1920, 1080, P, 30, 0, 1, true},
        {false, 1920, 1080, P, 24, 1, 2, false},
        {false, 1920, 1080, P, 25, 1, 3, false},
        {false, 1920, 1080, P, 26, 1, 4, true},
        {false, 1920, 1080, P, 30000, 1001, 4, true},
        {false, 1920, 1080, I, 30, 1, 5, false},
        {false, 1920, 1080, P, 31, 1, 42, true},
        {false, 1920, 1080, P, 49, 1, 42, true},
        {false, 1920, 1080, P, 50, 1, 41, false},
        {false, 1920, 1080, P, 51, 1, 42, true},
        {false, 1920, 1080, P, 60000, 1001, 42, true},
        {false, 1920, 1080, P, 60, 1, 43, false},
        {false, 1920, 1080, P, 120, 1, 43, false},
        {false, 1280, 1080, P, 30, 1, 0, kKept},
        // 3840x2160 only in the 4K profile
        {false, 3840, 2160, P, 30, 1, 0, kKept},
        {true, 3840, 2160, P, 24000, 1001, 49, true},
        {true, 3840, 2160, P, 24, 1, 50, false},
        {true, 3840, 2160, P, 25, 1, 51, false},
        {true, 3840, 2160, P, 30000, 1001, 52, true},
        {true, 3840, 2160, P, 30, 1, 53, false},
        {true, 3840, 2160, P, 40, 1, 0, true},
        {true, 3840, 2160, P, 50, 1, 0, false},
        {true, 3840, 2160, P, 60000, 1001, 0, true},
        {true, 3840, 2160, P, 60, 1, 0, false},
        {true, 4096, 2160, P, 30, 1, 0, kKept},
        {true, 1920, 1080, P, 60, 1, 43, false},
        // rates from the network that do not divide sanely
        {false, 1920, 1080, P, INT32_MIN, -1, 43, false},
        {false, 1920, 1080, P, -30, 1, 1, true},
    };
    // Declared before the receivers, so it is destroyed after them.
    testing_support::TempRoot root;
    NdiReceiver dual;
    NdiReceiver uhd(kUhdProfile);
    for (const format_case& c : cases) {
        NdiReceiver& engine = c.uhd ? uhd : dual;
        // Both starting values are needed: with one alone, a row that expects m_rate to be kept
        // could not be told from a row that writes that same value.
        for (bool before : {false, true}) {
            engine.m_rate = before;
            // A value found in no row, so a call that leaves the code unwritten fails the check.
            engine.decode_video_format = 99;
            engine.set_decode_video_format(frame(c.xres, c.yres, c.type, c.n, c.d));
            EXPECT_EQ(engine.decode_video_format, c.code)
                << c.xres << "x" << c.yres << " type " << c.type << " " << c.n << "/" << c.d
                << (c.uhd ? " (4K)" : "");
            EXPECT_EQ(engine.m_rate, c.fractional.value_or(before))
                << c.xres << "x" << c.yres << " " << c.n << "/" << c.d;
        }
    }
}

// One receiver takes the frames in turn, so the test also covers the skip for an unchanged format.
// The closing rows change line count, frame type, rate numerator, rate denominator, codec and
// width one at a time; a field left out of the engine's comparison would leave an old text
// standing.
TEST(VideoFormat, StatusTextsDescribeThePicture) {
    // The rate text has six significant digits, the stream default: 30000/1001 sent as fields is
    // doubled to 60000/1001 and reads 59.9401, while as progressive frames it reads 29.97.
    const struct {
        NDIlib_video_frame_v2_t frame;
        const char* resolution;
        const char* rate;
        const char* sampling;
    } cases[] = {
        {frame(1920, 540, F0, 30000, 1001), "1920x1080", "59.9401", "4:2:2"},
        {frame(1920, 1080, P, 30000, 1001, NDIlib_FourCC_type_SHQ0_highest_bandwidth), "1920x1080",
         "29.97", "4:2:0"},
        {frame(1920, 1080, P, 24000, 1001, NDIlib_FourCC_type_SHQ0_lowest_bandwidth), "1920x1080",
         "23.976", "4:2:0"},
        {frame(1280, 720, P, 60000, 1001, NDIlib_FourCC_type_SHQ7_lowest_bandwidth), "1280x720",
         "59.9401", "4:2:2:4"},
        {frame(1280, 720, P, 50, 1, NDIlib_FourCC_type_SHQ2_lowest_bandwidth), "1280x720", "50",
         "4:2:2"},
        {frame(1920, 1080, P, 25, 1, NDIlib_FourCC_type_UYVY), "1920x1080", "25", ""},
        // From here each frame differs from the one before in one field only.
        {frame(1920, 540, P, 25, 1, NDIlib_FourCC_type_UYVY), "1920x540", "25", ""},
        {frame(1920, 540, F0, 25, 1, NDIlib_FourCC_type_UYVY), "1920x1080", "50", ""},
        {frame(1920, 540, F0, 30, 1, NDIlib_FourCC_type_UYVY), "1920x1080", "60", ""},
        {frame(1920, 540, F0, 30, 2, NDIlib_FourCC_type_UYVY), "1920x1080", "30", ""},
        {frame(1920, 540, F0, 30, 2, NDIlib_FourCC_type_SHQ7_highest_bandwidth), "1920x1080", "30",
         "4:2:2:4"},
        {frame(1280, 540, F0, 30, 2, NDIlib_FourCC_type_SHQ7_highest_bandwidth), "1280x1080", "30",
         "4:2:2:4"},
    };
    testing_support::TempRoot root;
    NdiReceiver engine;
    for (const auto& c : cases) {
        engine.set_decode_video_format(c.frame);
        // Taken after the call, which locks the same mutex itself; it must not be held across the
        // call.
        std::lock_guard<std::mutex> status(engine.m_mtxStatus);
        EXPECT_EQ(engine.Vidres.str(), c.resolution);
        EXPECT_EQ(engine.Vidfr.str(), c.rate);
        EXPECT_EQ(engine.Vidsra.str(), c.sampling);
        // The audio texts are fixed and do not depend on the frame.
        EXPECT_EQ(engine.Audch.str(), "2");
        EXPECT_EQ(engine.Audsr.str(), "48k");
    }
}

}  // namespace
