// The logic model on hand-made memory: a real SpeedHQ frame placed in a frame
// buffer and announced as the engine does, a timing generator programmed as a
// program programs it, and the model's frame periods stepped one by one.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <iterator>

#include "logic_model/compose.h"
#include "logic_model/frame_fetch.h"
#include "logic_model/output_model.h"
#include "testing/temp_root.h"

extern "C" {
#include <libavutil/frame.h>
}

namespace logic_model {
namespace {

constexpr uint32_t kBlock = 0x43CB0000;
constexpr uint32_t kGenerator = 0x43CA0000;
constexpr uint32_t kBuffers = 0x3E000000;
constexpr uint32_t kBufferSize = 0x400000;
constexpr uint32_t kClockHz = 148500000;

std::vector<uint8_t> frame_file(const std::string& name) {
    std::ifstream in(std::string(LOGIC_TEST_FRAMES) + "/" + name, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Offsets of the data of the four slices (after each 3-byte length).
std::array<uint32_t, 4> slice_data(const std::vector<uint8_t>& frame) {
    std::array<uint32_t, 4> at{};
    uint32_t pos = 4;
    for (uint32_t& a : at) {
        a = pos + 3;
        pos += frame[pos] | frame[pos + 1] << 8 | frame[pos + 2] << 16;
    }
    return at;
}

class LogicModelTest : public ::testing::Test {
  protected:
    LogicModelTest() : fd_(open(root.path("/dev/mem").c_str(), O_RDWR | O_CLOEXEC)) {}
    ~LogicModelTest() override { close(fd_); }

    template <typename T>
    void poke(uint32_t phys, T value) {
        ASSERT_EQ(pwrite(fd_, &value, sizeof value, phys), static_cast<ssize_t>(sizeof value));
    }
    template <typename T>
    T peek(uint32_t phys) {
        T value{};
        EXPECT_EQ(pread(fd_, &value, sizeof value, phys), static_cast<ssize_t>(sizeof value));
        return value;
    }
    void poke_bytes(uint32_t phys, const std::vector<uint8_t>& bytes) {
        ASSERT_EQ(pwrite(fd_, bytes.data(), bytes.size(), phys),
                  static_cast<ssize_t>(bytes.size()));
    }

    // The generator counters a program writes for 1080p60 (or, with
    // `interlaced`, 1080i at 60 fields), and the clock select of that code.
    void program_generator(bool interlaced) {
        const uint16_t progressive[] = {2200, 44, 192, 2112, 1125, 5, 0, 0, 41, 1121, 0, 0, 1};
        const uint16_t fields[] = {4400, 88, 384, 4224, 1125, 5, 563, 568, 20, 560, 583, 1123, 2};
        const uint16_t* counters = interlaced ? fields : progressive;
        for (uint32_t i = 0; i < 13; ++i) poke<uint16_t>(kGenerator + 2 * i, counters[i]);
        poke<uint8_t>(kGenerator + 28, interlaced ? 0 : 1);
    }

    // Frame (or field 0) data at the start of buffer k, field 1 at +2 MiB,
    // the record filled and the buffer announced, as the engine pushes.
    void push(int k, const std::vector<uint8_t>& field0, const std::vector<uint8_t>* field1,
              unsigned width, unsigned lines, uint8_t sampling_420) {
        const uint32_t buffer = kBuffers + static_cast<uint32_t>(k) * kBufferSize;
        const uint32_t record = kBlock + 12 + 36 * static_cast<uint32_t>(k);
        poke_bytes(buffer, field0);
        for (int s = 0; s < 4; ++s)
            poke<uint32_t>(record + 4 + 4 * s, buffer + slice_data(field0)[s]);
        if (field1 != nullptr) {
            poke_bytes(buffer + 0x200000, *field1);
            for (int s = 0; s < 4; ++s)
                poke<uint32_t>(record + 20 + 4 * s, buffer + 0x200000 + slice_data(*field1)[s]);
        }
        poke<uint16_t>(record, (field1 != nullptr ? *field1 : field0)[0]);
        poke<uint16_t>(record + 2, static_cast<uint16_t>(10 + k));
        poke<uint8_t>(kBlock + 6, sampling_420);
        poke<uint16_t>(kBlock + 8, static_cast<uint16_t>(lines));
        poke<uint16_t>(kBlock + 10, static_cast<uint16_t>(width));
        poke<uint8_t>(kBlock + 156, static_cast<uint8_t>(k));
        poke<uint8_t>(kBlock + 159, 1);  // overlay_enable
    }

    OutputModel& model() {
        if (!model_) {
            memory_ = std::make_unique<PhysicalMemory>(root.path("/dev/mem"));
            log_ = tmpfile();
            model_ = std::make_unique<OutputModel>(
                *memory_, OutputWiring{1, kBlock, kGenerator}, [this] { return clock_hz_; }, log_);
        }
        return *model_;
    }

    std::string log() {
        std::string text;
        rewind(log_);
        for (int c; (c = fgetc(log_)) != EOF;) text.push_back(static_cast<char>(c));
        return text;
    }

    testing_support::TempRoot root;
    uint32_t clock_hz_ = kClockHz;

  private:
    int fd_;
    std::unique_ptr<PhysicalMemory> memory_;
    std::FILE* log_ = nullptr;
    std::unique_ptr<OutputModel> model_;
};

// libavcodec's decode of the frame file itself, in RGB.
std::vector<uint8_t> reference(const std::vector<uint8_t>& frame, Sampling sampling, unsigned width,
                               unsigned height) {
    SpeedhqDecoder decoder;
    std::string error;
    const DecodedFrame decoded = decoder.decode(frame, sampling, width, height, error);
    EXPECT_NE(decoded, nullptr) << error;
    return decoded ? to_rgb(*decoded) : std::vector<uint8_t>{};
}

TEST_F(LogicModelTest, TakesTheAnnouncedBufferAtTheOutputsRateAndDecodesIt) {
    const auto frame = frame_file("shq2_1920x1080.shq");
    program_generator(false);
    push(2, frame, nullptr, 1920, 1080, 0);

    const auto period = model().step();
    EXPECT_EQ(period.count(), 16666666);        // 2200 x 1125 clocks at 148.5 MHz
    EXPECT_EQ(peek<uint8_t>(kBlock + 157), 2);  // currect_read_buff
    const OutputView view = model().view();
    EXPECT_EQ(view.counters.frames_decoded, 1u);
    EXPECT_EQ(view.counters.decode_errors, 0u) << log();
    ASSERT_NE(view.frame, nullptr);
    EXPECT_EQ(to_rgb(*view.frame), reference(frame, Sampling::k422, 1920, 1080));
    EXPECT_EQ(view.timing.width, 1920u);
    EXPECT_EQ(view.timing.height, 1080u);

    // The same buffer again is shown, not decoded again, also once the program
    // has set the sampling and size of the next frame it will announce.
    poke<uint8_t>(kBlock + 6, 1);
    poke<uint16_t>(kBlock + 10, 1280);
    model().step();
    EXPECT_EQ(model().view().counters.decode_errors, 0u) << log();
    EXPECT_EQ(model().view().counters.frames_decoded, 1u);
    EXPECT_EQ(model().view().counters.frames_shown, 2u);
}

// The logic has four buffers; a record for index 4 would lie over the block's
// own fields. An index beyond them is counted and logged once, nothing is read,
// and the output keeps showing what it showed.
TEST_F(LogicModelTest, AnAnnouncedIndexBeyondTheFourBuffersIsNotRead) {
    const auto frame = frame_file("shq2_1920x1080.shq");
    program_generator(false);
    push(1, frame, nullptr, 1920, 1080, 0);
    model().step();
    ASSERT_EQ(model().view().counters.frames_decoded, 1u) << log();
    for (const uint8_t index : {4, 255}) {
        SCOPED_TRACE(static_cast<int>(index));
        const OutputCounters before = model().view().counters;
        poke<uint8_t>(kBlock + 156, index);
        model().step();
        model().step();
        const OutputView view = model().view();
        EXPECT_EQ(view.counters.decode_errors, before.decode_errors + 1);
        EXPECT_EQ(view.counters.frames_decoded, before.frames_decoded);
        EXPECT_EQ(view.counters.frames_shown, before.frames_shown);
        EXPECT_EQ(view.buffer, 1);
        EXPECT_EQ(peek<uint8_t>(kBlock + 157), 1);  // currect_read_buff
        EXPECT_NE(
            log().find("output 1: announced buffer " + std::to_string(index) + " does not exist\n"),
            std::string::npos)
            << log();
    }
}

TEST_F(LogicModelTest, AnOutputWithoutClockOrCountersTakesNothing) {
    const auto frame = frame_file("shq2_1920x1080.shq");
    push(1, frame, nullptr, 1920, 1080, 0);
    EXPECT_EQ(model().step().count(), 0);  // generator never programmed
    program_generator(false);
    clock_hz_ = 0;  // clock stopped or held in reset
    EXPECT_EQ(model().step().count(), 0);
    EXPECT_EQ(peek<uint8_t>(kBlock + 157), 0);
    EXPECT_FALSE(model().view().running);
    EXPECT_EQ(model().view().counters.frames_shown, 0u);
}

TEST_F(LogicModelTest, BothFieldsOfAnInterlacedFrameComeFromTheirHalves) {
    const auto top = frame_file("shq2_1920x540.shq");
    const auto bottom = frame_file("shq2_1920x540_second.shq");
    program_generator(true);
    push(3, top, &bottom, 1920, 540, 0);

    EXPECT_EQ(model().step().count(), 33333333);  // 4400 x 1125 clocks: 30 frames, 60 fields
    const OutputView view = model().view();
    ASSERT_NE(view.frame, nullptr) << log();
    EXPECT_EQ(view.timing.height, 1080u);
    EXPECT_TRUE(view.timing.interlaced);
    // Lines alternate: field 0 on even lines, field 1 on odd ones.
    // 4:2:2, so that each line's colour comes from its own field.
    const auto even = reference(top, Sampling::k422, 1920, 540);
    const auto odd = reference(bottom, Sampling::k422, 1920, 540);
    const auto rgb = to_rgb(*view.frame);
    ASSERT_EQ(rgb.size(), 2 * even.size());
    const std::size_t row = 1920 * 3;
    for (std::size_t y = 0; y < 540; y += 60) {
        EXPECT_TRUE(std::equal(even.begin() + y * row, even.begin() + (y + 1) * row,
                               rgb.begin() + 2 * y * row))
            << "line " << 2 * y;
        EXPECT_TRUE(std::equal(odd.begin() + y * row, odd.begin() + (y + 1) * row,
                               rgb.begin() + (2 * y + 1) * row))
            << "line " << 2 * y + 1;
    }
}

// Records that do not point at the frame: each is counted and logged with its
// buffer, and the output keeps the picture it had.
TEST_F(LogicModelTest, AFrameTheRecordDoesNotDescribeIsCountedAndLogged) {
    const auto frame = frame_file("shq2_1920x1080.shq");
    program_generator(false);
    struct Case {
        const char* what;
        uint32_t offset;  // in the record
        int32_t change;
    };
    const Case cases[] = {
        {"slice 0 address one byte late", 4, 1},
        {"slice 2 address one byte early", 12, -1},
        {"slice 3 address in another buffer", 16, 0x400000},
    };
    int k = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        k = (k + 1) % 4;
        push(k, frame, nullptr, 1920, 1080, 0);
        const uint32_t field = kBlock + 12 + 36 * static_cast<uint32_t>(k) + c.offset;
        poke<uint32_t>(field, static_cast<uint32_t>(peek<uint32_t>(field) + c.change));
        const uint64_t errors = model().view().counters.decode_errors;
        model().step();
        EXPECT_EQ(model().view().counters.decode_errors, errors + 1);
        EXPECT_NE(log().find("output 1: buffer " + std::to_string(k) + " (time code " +
                             std::to_string(10 + k)),
                  std::string::npos)
            << log();
    }
    EXPECT_EQ(model().view().counters.frames_decoded, 0u);
    // Held for another frame, unchanged: a frame that could not be read is no
    // rotation violation.
    model().step();
    EXPECT_EQ(model().view().counters.rotation_violations, 0u) << log();
}

TEST_F(LogicModelTest, AWrongSamplingOrQuantisationGivesAnotherPicture) {
    const auto frame = frame_file("shq2_1920x1080.shq");
    program_generator(false);
    const auto expected = reference(frame, Sampling::k422, 1920, 1080);
    push(1, frame, nullptr, 1920, 1080, 1);  // told 4:2:0
    model().step();
    const auto sampled = model().view();
    EXPECT_TRUE(sampled.frame == nullptr || to_rgb(*sampled.frame) != expected);

    push(2, frame, nullptr, 1920, 1080, 0);
    poke<uint16_t>(kBlock + 12 + 36 * 2, static_cast<uint16_t>(frame[0] - 20));
    model().step();
    ASSERT_NE(model().view().frame, nullptr) << log();
    EXPECT_NE(to_rgb(*model().view().frame), expected);
}

TEST_F(LogicModelTest, WritingTheBufferBeingReadIsAViolation) {
    const auto frame = frame_file("shq2_1920x1080.shq");
    program_generator(false);
    push(0, frame, nullptr, 1920, 1080, 0);
    model().step();
    // Other buffers may change while buffer 0 is read.
    push(1, frame, nullptr, 1920, 1080, 0);
    poke<uint16_t>(kBlock + 12 + 36 * 2 + 2, 257);
    poke<uint8_t>(kBlock + 156, 0);
    model().step();
    EXPECT_EQ(model().view().counters.rotation_violations, 0u) << log();

    struct Case {
        const char* what;
        uint32_t phys;
    };
    const Case writes[] = {{"next-to-write marker in its record", kBlock + 12 + 2},
                           {"a byte of its slice data", kBuffers + 5000}};
    uint64_t violations = 0;
    for (const Case& c : writes) {
        SCOPED_TRACE(c.what);
        poke<uint8_t>(c.phys, static_cast<uint8_t>(peek<uint8_t>(c.phys) ^ 0x5A));
        model().step();
        EXPECT_EQ(model().view().counters.rotation_violations, ++violations);
        EXPECT_NE(log().find("buffer 0 "), std::string::npos) << log();
        // Restored: the buffer is taken again and held in its new state.
        poke<uint8_t>(c.phys, static_cast<uint8_t>(peek<uint8_t>(c.phys) ^ 0x5A));
        model().step();
        violations = model().view().counters.rotation_violations;
        model().step();
        EXPECT_EQ(model().view().counters.rotation_violations, violations);
    }
}

TEST_F(LogicModelTest, ThePictureIsTheFrameWhileEnabledWithTheTextOverIt) {
    const auto frame = frame_file("shq2_1920x1080.shq");
    program_generator(false);
    push(0, frame, nullptr, 1920, 1080, 0);
    model().step();
    text_memory::TextMemory text(kBlock);
    // One word of the memory: row 3, word 1 (pixels 32..63), its leftmost
    // pixel and the one after the gap.
    const int64_t t = 0;
    text.apply({t, kBlock + 172, 8, 1});
    text.apply({t, kBlock + 164, 32, 3 * 16 + 1});
    text.apply({t, kBlock + 160, 32, 0x90000000});

    OutputView view = model().view();
    const auto decoded = to_rgb(*view.frame);
    // One picture composed into again and again, as the snapshots are: each
    // composition replaces all that the one before drew.
    png::PngPicture shown;
    compose(view, text, shown);
    EXPECT_EQ(shown.pixels, decoded);  // text switched off

    view.text = {true, 810, 352};
    compose(view, text, shown);
    auto pixel = [&](unsigned x, unsigned y) {
        const uint8_t* p = shown.pixels.data() + (y * 1920 + x) * 3;
        return std::vector<uint8_t>(p, p + 3);
    };
    const std::vector<uint8_t> white{255, 255, 255};
    EXPECT_EQ(pixel(704 + 32, 813), white);
    EXPECT_EQ(pixel(704 + 35, 813), white);
    unsigned white_pixels = 0;
    for (std::size_t i = 0; i < shown.pixels.size(); i += 3)
        if (shown.pixels[i] != decoded[i] || shown.pixels[i + 1] != decoded[i + 1] ||
            shown.pixels[i + 2] != decoded[i + 2])
            ++white_pixels;
    EXPECT_LE(white_pixels, 2u);

    view.picture_enabled = false;
    png::PngPicture& dark = shown;
    compose(view, text, dark);
    EXPECT_EQ(std::count(dark.pixels.begin(), dark.pixels.end(), 255), 6);
}

}  // namespace
}  // namespace logic_model
