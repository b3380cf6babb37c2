// The audio layout helper: planar channels (with any stride) into the
// caller's interleaved buffer.

#include <gtest/gtest.h>

#include <vector>

#include "ndi/ndi_lib.h"

namespace {

// Each value tells its place: channel 2, sample 3 is 23, read from planes[15] and expected at
// out[11]. The padding holds -99, so a conversion that took the planes as tightly packed would
// bring it into the output.
TEST(AudioToInterleaved, InterleavesChannelsHonouringTheStride) {
    constexpr int kChannels = 3, kSamples = 4, kStrideFloats = 6;  // planes padded by 2
    std::vector<float> planes(kChannels * kStrideFloats, -99.0f);
    for (int c = 0; c < kChannels; ++c)
        for (int s = 0; s < kSamples; ++s) planes[c * kStrideFloats + s] = c * 10.0f + s;

    NDIlib_audio_frame_v2_t src{};
    src.sample_rate = 48000;
    src.no_channels = kChannels;
    src.no_samples = kSamples;
    src.timecode = 1234;
    src.p_data = planes.data();
    src.channel_stride_in_bytes = kStrideFloats * sizeof(float);

    // Twelve samples are expected, so the thirteenth value must still be 7 afterwards.
    std::vector<float> out(kChannels * kSamples + 1, 7.0f);  // one guard value
    NDIlib_audio_frame_interleaved_32f_t dst{};
    dst.p_data = out.data();
    NDIlib_util_audio_to_interleaved_32f_v2(&src, &dst);

    EXPECT_EQ(dst.sample_rate, 48000);
    EXPECT_EQ(dst.no_channels, kChannels);
    EXPECT_EQ(dst.no_samples, kSamples);
    EXPECT_EQ(dst.timecode, 1234);
    for (int s = 0; s < kSamples; ++s)
        for (int c = 0; c < kChannels; ++c)
            EXPECT_EQ(out[s * kChannels + c], c * 10.0f + s) << "sample " << s << " channel " << c;
    EXPECT_EQ(out.back(), 7.0f) << "wrote past the interleaved samples";
}

// Zeroed structs have null data pointers. The sample count must still be copied when there is
// nothing to convert, and the two calls with a null struct pass simply by returning.
TEST(AudioToInterleaved, NullBuffersAreLeftAlone) {
    NDIlib_audio_frame_v2_t src{};
    src.no_channels = 2;
    src.no_samples = 10;
    NDIlib_audio_frame_interleaved_32f_t dst{};
    NDIlib_util_audio_to_interleaved_32f_v2(&src, &dst);  // no planes, no buffer
    EXPECT_EQ(dst.no_samples, 10);
    NDIlib_util_audio_to_interleaved_32f_v2(nullptr, &dst);
    NDIlib_util_audio_to_interleaved_32f_v2(&src, nullptr);
}

}  // namespace
