// What the two HDMI outputs show, judged by the logic model (standins/logic):
// it takes the buffers the program announces at each output's frame rate,
// rebuilds each frame from the slice addresses and quantisation of its record
// and decodes it with libavcodec. Its pictures are compared with ffmpeg's own
// decode of the frames the sources sent.

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <nlohmann/json.hpp>

#include "dual_program.h"
#include "png/png_file.h"
#include "text_memory/text_memory.h"

namespace dual_program {
namespace {

constexpr auto kPictureWait = 90s;

struct Picture {
    unsigned width = 0;
    unsigned height = 0;
    std::vector<uint8_t> rgb;
};

// How far two pictures of one size lie apart: the mean difference of their
// bytes, and the share of bytes more than a quarter of the range off.
struct Difference {
    double mean = 1e9;
    double far = 1.0;
};

// Every `step`th byte is compared: a sparse look finds the closest of many
// frames cheaply, the whole picture is then compared with that one.
Difference difference(const Picture& a, const Picture& b, std::size_t step = 1) {
    if (a.width != b.width || a.height != b.height || a.rgb.size() != b.rgb.size()) return {};
    uint64_t sum = 0, far = 0, n = 0;
    for (std::size_t i = 0; i < a.rgb.size(); i += step, ++n) {
        const int d = std::abs(int{a.rgb[i]} - int{b.rgb[i]});
        sum += static_cast<uint64_t>(d);
        far += d > 64;
    }
    return {static_cast<double>(sum) / static_cast<double>(n),
            static_cast<double>(far) / static_cast<double>(n)};
}

std::string run_ffmpeg(std::vector<std::string> args) {
    args.insert(args.begin(), {QUILLON_FFMPEG, "-hide_banner", "-loglevel", "error", "-y"});
    ChildProcess ffmpeg(args);
    const auto status = ffmpeg.wait_exit(120s);
    EXPECT_TRUE(status && *status == 0) << ffmpeg.output();
    return ffmpeg.output();
}

// ffmpeg's decode of bare SpeedHQ frames (a file, or a numbered sequence such
// as ".../%05d.shq"), each as an RGB picture.
std::vector<Picture> ffmpeg_decode(const testing_support::TempRoot& root, const std::string& input,
                                   unsigned width, unsigned height, const std::string& fourcc) {
    const std::string avi = root.path("/tmp/reference.avi");
    const std::string rgb = root.path("/tmp/reference.rgb");
    const std::string size = std::to_string(width) + "x" + std::to_string(height);
    // The frames go unchanged into a file that carries their FourCC, which
    // tells ffmpeg's decoder the sampling.
    run_ffmpeg({"-f", "image2", "-c:v", "speedhq", "-video_size", size, "-i", input, "-c:v", "copy",
                "-tag:v", fourcc, "-f", "avi", avi});
    run_ffmpeg({"-i", avi, "-f", "rawvideo", "-pix_fmt", "rgb24", rgb});
    std::ifstream in(rgb, std::ios::binary);
    std::vector<Picture> frames;
    for (Picture p{width, height, std::vector<uint8_t>(std::size_t{width} * height * 3)}; in.read(
             reinterpret_cast<char*>(p.rgb.data()), static_cast<std::streamsize>(p.rgb.size()));)
        frames.push_back(p);
    return frames;
}

// The frames a test source sends for a format: its clip, made by the source
// on first use (standins/ndi/README.md). An interlaced clip holds each field as a
// picture of its own, top field first; a frame is both, line by line.
std::vector<Picture> source_frames(const testing_support::TempRoot& root, unsigned width,
                                   unsigned height, bool sampling_422, bool fields = false) {
    const std::string clip = std::string(QUILLON_BINARY_DIR) + "/ndi-test-source-cache/shq-" +
                             std::to_string(width) + "x" + std::to_string(height) + "-" +
                             (sampling_422 ? "422" : "420") + "-" +
                             (fields ? "fields" : "progressive") + "-30";
    const std::vector<Picture> pictures =
        ffmpeg_decode(root, clip + "/%05d.shq", width, fields ? height / 2 : height,
                      sampling_422 ? "SHQ2" : "SHQ0");
    if (!fields) return pictures;
    std::vector<Picture> frames;
    const std::size_t row = std::size_t{width} * 3;
    for (std::size_t i = 0; i + 1 < pictures.size(); i += 2) {
        Picture frame{width, height, std::vector<uint8_t>(row * height)};
        for (unsigned y = 0; y < height; ++y) {
            const Picture& field = pictures[i + y % 2];
            std::copy_n(field.rgb.begin() + static_cast<std::ptrdiff_t>(y / 2 * row), row,
                        frame.rgb.begin() + static_cast<std::ptrdiff_t>(y * row));
        }
        frames.push_back(std::move(frame));
    }
    return frames;
}

class OutputPictures : public DualProgram {
  protected:
    ~OutputPictures() override {
        if (logic) {
            logic->signal(SIGTERM);
            EXPECT_TRUE(logic->wait_exit(30s));
        }
    }

    void start_logic() {
        logic = std::make_unique<ChildProcess>(std::vector<std::string>{
            testing_support::built_program("standins/logic/logic-model"), "--every", "200"});
        ASSERT_TRUE(logic->wait_for("logic-model: ", kStartWait)) << logic->output();
    }

    // A number or a boolean of the output's status (false and absent read 0).
    uint64_t status(int output, const std::string& key) const {
        const std::string text = root.read("/var/logic/output" + std::to_string(output) + ".json");
        const nlohmann::json status = nlohmann::json::parse(text, nullptr, false);
        if (!status.is_object() || !status.contains(key)) return 0;
        const nlohmann::json& value = status[key];
        if (value.is_boolean()) return value.get<bool>() ? 1 : 0;
        return value.is_number_unsigned() ? value.get<uint64_t>() : 0;
    }

    // The output shows a pushed picture with the text on (splash) or off (stream).
    bool showing(int output, bool text, unsigned width, unsigned height) const {
        return status(output, "picture_enabled") == 1 && status(output, "text_shown") == text &&
               status(output, "width") == width && status(output, "height") == height &&
               status(output, "frames_decoded") > 0;
    }

    void wait_showing(int output, bool text, unsigned width, unsigned height) {
        ASSERT_TRUE(eventually([&] { return showing(output, text, width, height); }, kPictureWait))
            << root.read("/var/logic/output" + std::to_string(output) + ".json") << "\n"
            << logic->output() << "\n"
            << app->output();
    }

    // The output's picture once written after the state was seen.
    Picture picture(int output) {
        const std::string path = root.path("/var/logic/output" + std::to_string(output) + ".png");
        std::this_thread::sleep_for(500ms);
        png::PngPicture png;
        std::string error;
        EXPECT_TRUE(png::read_png_file(path, png, error)) << error;
        EXPECT_EQ(png.channels, 3u);
        return {png.width, png.height, std::move(png.pixels)};
    }

    // Once the output shows a pushed picture in that state (text on: splash,
    // off: stream), its picture is one of the frames within a small tolerance
    // (colour conversion aside, the decodes agree). A picture written while
    // the output changed state (a splash push refused, a restart) is looked at
    // again; a wrong picture stays wrong at every look.
    void expect_shows(int output, bool text, unsigned width, unsigned height,
                      const std::vector<Picture>& frames) {
        ASSERT_FALSE(frames.empty());
        constexpr std::size_t kSparse = 101;
        Difference d;
        for (int look = 0; look < 5; ++look) {
            wait_showing(output, text, width, height);
            const Picture shown = picture(output);
            const Picture* closest = &frames.front();
            for (const Picture& f : frames)
                if (difference(shown, f, kSparse).mean < difference(shown, *closest, kSparse).mean)
                    closest = &f;
            d = difference(shown, *closest);
            if (d.mean < 1.0 && d.far < 0.0001) return;
        }
        ADD_FAILURE() << "output " << output << " differs by " << d.mean << " on average, "
                      << 100 * d.far << " % of its bytes by more than 64";
    }

    void expect_no_faults(int output) {
        EXPECT_EQ(status(output, "decode_errors"), 0u) << logic->output();
        EXPECT_EQ(status(output, "rotation_violations"), 0u) << logic->output();
    }

    std::unique_ptr<ChildProcess> logic;
};

TEST_F(OutputPictures, BothOutputsShowTheFramesTheSourcesSent) {
    Source cam1(root, "HOST (Cam 1)", "1920x1080", "30/1", {"--fourcc", "SHQ2"});
    Source cam2(root, "HOST (Cam 2)", "1280x720", "60000/1001", {"--fourcc", "SHQ0"});
    choose(&cam1, &cam2);
    start();
    start_logic();
    expect_shows(1, false, 1920, 1080, source_frames(root, 1920, 1080, true));
    expect_shows(2, false, 1280, 720, source_frames(root, 1280, 720, false));
    EXPECT_TRUE(showing(1, false, 1920, 1080));
    EXPECT_TRUE(showing(2, false, 1280, 720));
    expect_no_faults(1);
    expect_no_faults(2);
}

TEST_F(OutputPictures, TheTextShowsOverTheSplashAndNotOverTheStream) {
    root.write("/etc/hostname", "quillon-decoder\n");
    root.write("/etc/quillon-firmware-version", "1.0.0\n");
    Source cam1(root, "HOST (Cam 1)", "1920x1080", "30/1", {"--fourcc", "SHQ2"});
    choose(nullptr, nullptr);
    start();
    start_logic();
    // No source: the still image, with the two lines of text at line 810,
    // pixel 2 x 352, centred.
    wait_showing(1, true, 1920, 1080);
    Picture expected =
        ffmpeg_decode(root, root.path("/etc/still.encoded"), 1920, 1080, "SHQ2").at(0);
    const text_memory::TextMemory text = text_memory::rebuild_text_memory(kDecoderBlocks[0]);
    unsigned text_pixels = 0;
    for (unsigned y = 0; y < text_memory::TextMemory::kHeight; ++y)
        for (unsigned x = 0; x < text_memory::TextMemory::kWidth; ++x)
            if (text.pixel(x, y)) {
                std::fill_n(expected.rgb.begin() + ((810 + y) * 1920 + 704 + x) * 3, 3, 255);
                ++text_pixels;
            }
    EXPECT_GT(text_pixels, 1000u);
    expect_shows(1, true, 1920, 1080, {expected});

    // A source: its frames, without the text.
    choose(&cam1, nullptr);
    expect_shows(1, false, 1920, 1080, source_frames(root, 1920, 1080, true));
    expect_no_faults(1);
}

TEST_F(OutputPictures, ASourceThatChangesFormatShowsTheNewFormat) {
    Source cam1(root, "HOST (Cam 1)", "1920x1080", "30/1", {"--fourcc", "SHQ2"});
    choose(&cam1, nullptr);
    start();
    start_logic();
    wait_showing(1, false, 1920, 1080);

    cam1.change_format("1280x720 60/1", "pictures 1280x720");
    expect_shows(1, false, 1280, 720, source_frames(root, 1280, 720, true));

    // Interlaced: field 1 of each frame on the odd lines. (4:2:2, so that
    // each line's colour is its own field's.)
    cam1.change_format("1920x1080 30/1 fields", "pictures 1920x1080");
    expect_shows(1, false, 1920, 1080, source_frames(root, 1920, 1080, true, true));
    EXPECT_EQ(status(1, "interlaced"), 1u);
    expect_no_faults(1);
}

// 1080p60 on both outputs for at least 600 frame periods and 300 decoded
// frames each: the program never writes the buffer the logic reports reading,
// and every frame decodes.
TEST_F(OutputPictures, TheRotationNeverWritesTheBufferBeingRead) {
    Source cam1(root, "HOST (Cam 1)", "1920x1080", "60/1", {"--fourcc", "SHQ2"});
    Source cam2(root, "HOST (Cam 2)", "1920x1080", "60/1", {"--fourcc", "SHQ0"});
    choose(&cam1, &cam2);
    start();
    start_logic();
    wait_showing(1, false, 1920, 1080);
    wait_showing(2, false, 1920, 1080);

    // Ten seconds of frame periods at full rate. The check runs until each
    // output has shown and decoded this many, not for a fixed time: a loaded
    // machine under the sanitizers keeps far fewer periods a second, each
    // buffer then held (and checked) longer, and the bound only ends a run
    // where frames stopped.
    constexpr uint64_t kShown = 600;
    constexpr uint64_t kDecoded = 300;
    uint64_t shown[2], decoded[2];
    for (int output : {1, 2}) {
        shown[output - 1] = status(output, "frames_shown");
        decoded[output - 1] = status(output, "frames_decoded");
    }
    const auto enough = [&] {
        for (int output : {1, 2})
            if (status(output, "frames_shown") - shown[output - 1] < kShown ||
                status(output, "frames_decoded") - decoded[output - 1] < kDecoded)
                return false;
        return true;
    };
    eventually(enough, 180s);
    for (int output : {1, 2}) {
        SCOPED_TRACE("output " + std::to_string(output));
        EXPECT_GE(status(output, "frames_shown") - shown[output - 1], kShown);
        EXPECT_GE(status(output, "frames_decoded") - decoded[output - 1], kDecoded);
        expect_no_faults(output);
    }
    EXPECT_TRUE(showing(1, false, 1920, 1080));
    EXPECT_TRUE(showing(2, false, 1920, 1080));
}

}  // namespace
}  // namespace dual_program
