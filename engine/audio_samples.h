#pragma once

#include <cstddef>
#include <cstdint>

// The playback devices take signed 24-bit samples packed in three bytes, least
// significant first, two channels per frame.
namespace audio_samples {

inline constexpr size_t kSampleBytes = 3;
inline constexpr size_t kChannels = 2;
inline constexpr size_t kFrameBytes = kSampleBytes * kChannels;
// The devices are set up for, and written in, periods of 480 frames (10 ms).
inline constexpr unsigned long kPeriodFrames = 480;

// One float sample as a 24-bit value, attenuated by about 20 dB (full scale
// 1.0 gives 837917) and limited to the 24-bit range; NaN gives silence.
int32_t to_s24(float sample);

// count samples in, count * kSampleBytes bytes out.
void pack_s24(const float* in, uint8_t* out, size_t count);

// frames mono samples in, frames * kFrameBytes bytes out: each sample on both channels.
void pack_mono_as_stereo_s24(const float* in, uint8_t* out, size_t frames);

}  // namespace audio_samples
