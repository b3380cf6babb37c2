#include <gtest/gtest.h>

#include "dual/hw/quillon_audio_setting.h"

namespace {

// Percentages outside 0..100 are limited, so no value reaches the codec's
// mute bits (an output volume of 101 % would otherwise give 0xFF).
TEST(AnalogGains, PercentagesMapToCodecValuesWithinTheValidRange) {
    const struct {
        long percent;
        uint8_t input, output;
    } cases[] = {
        {0, 0, 128},   {50, 60, 64},   {75, 90, 32}, {100, 120, 0},
        {101, 120, 0}, {1000, 120, 0}, {-1, 0, 128}, {-1000, 0, 128},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(input_gain_value(c.percent), c.input) << c.percent;
        EXPECT_EQ(output_volume_value(c.percent), c.output) << c.percent;
    }
}

TEST(AnalogGains, PercentTextIsReadUpToItsFirstNonDigit) {
    const std::pair<const char*, long> cases[] = {
        {"50", 50}, {"75%", 75}, {"", 0}, {"loud", 0}, {" 7", 7}, {"-20", -20},
    };
    for (const auto& [text, percent] : cases) EXPECT_EQ(gain_percent(text), percent) << text;
}

}  // namespace
