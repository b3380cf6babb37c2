#include "audio_samples.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <vector>

#include "NdiReceiver.h"
#include "testing/temp_root.h"

namespace {

class SampleConversion : public ::testing::Test {
  protected:
    // Converts the samples into a buffer with room for one more, which must stay untouched.
    std::vector<uint8_t> convert(const std::vector<float>& samples, int16_t count) {
        std::vector<uint8_t> out(samples.size() * 3 + 3, 0xAA);
        engine.convertAudioToInterleavedFloatData(samples.data(), out.data(), count);
        return out;
    }

    testing_support::TempRoot root;
    NdiReceiver engine;
};

TEST_F(SampleConversion, AttenuatesIntoPacked24BitAndLimitsToItsRange) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const struct {
        float sample;
        uint8_t bytes[3];
    } cases[] = {
        {1.0f, {0x1D, 0xC9, 0x0C}},  // full scale: 837917
        {-1.0f, {0xE3, 0x36, 0xF3}},
        {0.5f, {0x8E, 0x64, 0x06}},
        {-0.25f, {0xB9, 0xCD, 0xFC}},
        {0.0f, {0x00, 0x00, 0x00}},
        {10.0f, {0x2B, 0xDB, 0x7F}},  // still inside the 24-bit range
        {-10.0f, {0xD5, 0x24, 0x80}},
        // Beyond the range the plain conversion wraps to the opposite full scale.
        {10.02f, {0xFF, 0xFF, 0x7F}},
        {-10.02f, {0x00, 0x00, 0x80}},
        {1e9f, {0xFF, 0xFF, 0x7F}},
        {inf, {0xFF, 0xFF, 0x7F}},
        {-inf, {0x00, 0x00, 0x80}},
        {nan, {0x00, 0x00, 0x00}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sample);
        const auto out = convert({c.sample}, 1);
        EXPECT_EQ(out[0], c.bytes[0]);
        EXPECT_EQ(out[1], c.bytes[1]);
        EXPECT_EQ(out[2], c.bytes[2]);
        EXPECT_EQ(out[3], 0xAA);
    }
}

TEST_F(SampleConversion, ConvertsExactlyTheCountGiven) {
    const std::vector<float> samples = {1.0f, -1.0f, 0.5f};
    EXPECT_EQ(convert(samples, 0), std::vector<uint8_t>(12, 0xAA));
    EXPECT_EQ(convert(samples, -3), std::vector<uint8_t>(12, 0xAA));
    const std::vector<uint8_t> two = {0x1D, 0xC9, 0x0C, 0xE3, 0x36, 0xF3,
                                      0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA};
    EXPECT_EQ(convert(samples, 2), two);
}

// The block conversion must give exactly the bytes of the one-sample form, for
// every float: random bit patterns reach NaNs, infinities, subnormals and huge
// values, and the audible range is covered densely up to beyond full scale.
TEST(BlockSampleConversion, MatchesTheOneSampleFormByteForByte) {
    std::mt19937 random(20);
    std::uniform_real_distribution<float> audible(-11.0f, 11.0f);
    std::vector<float> samples(1 << 20);
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] =
            i % 2 ? audible(random) : std::bit_cast<float>(static_cast<uint32_t>(random()));
    // A count that is no whole number of blocks, so the tail is checked too.
    const size_t count = samples.size() - 7;
    std::vector<uint8_t> expected(count * 3);
    for (size_t i = 0; i < count; ++i) {
        const auto bits = static_cast<uint32_t>(audio_samples::to_s24(samples[i]));
        expected[i * 3] = static_cast<uint8_t>(bits);
        expected[i * 3 + 1] = static_cast<uint8_t>(bits >> 8);
        expected[i * 3 + 2] = static_cast<uint8_t>(bits >> 16);
    }
    std::vector<uint8_t> packed(count * 3 + 3, 0xAA);
    audio_samples::pack_s24(samples.data(), packed.data(), count);
    for (size_t i = 0; i < count * 3; ++i) {
        ASSERT_EQ(packed[i], expected[i]) << "sample " << i / 3 << " = " << samples[i / 3];
    }
    EXPECT_EQ(packed[count * 3], 0xAA);
}

}  // namespace
