#include "audio_samples.h"

#include <algorithm>
#include <cmath>

#include "NdiReceiver.h"

namespace audio_samples {

namespace {

constexpr float kS24Min = -8388608.0f;
constexpr float kS24Max = 8388607.0f;

void store_s24(int32_t value, uint8_t* out) {
    const auto bits = static_cast<uint32_t>(value);
    out[0] = static_cast<uint8_t>(bits);
    out[1] = static_cast<uint8_t>(bits >> 8);
    out[2] = static_cast<uint8_t>(bits >> 16);
}

}  // namespace

int32_t to_s24(float sample) {
    // Single precision, in this order, so the bytes match the device's expected levels.
    float value = sample * 8388608.0f;
    value = value * 0.63f;
    value = value / 5.01f;
    value = value / 1.2589f;
    // Out-of-range samples would otherwise wrap to the opposite full scale (a loud click).
    if (std::isnan(value)) return 0;
    return static_cast<int32_t>(std::clamp(value, kS24Min, kS24Max));
}

void pack_s24(const float* in, uint8_t* out, size_t count) {
    for (size_t i = 0; i < count; ++i) store_s24(to_s24(in[i]), out + i * kSampleBytes);
}

void pack_mono_as_stereo_s24(const float* in, uint8_t* out, size_t frames) {
    for (size_t i = 0; i < frames; ++i) {
        const int32_t value = to_s24(in[i]);
        store_s24(value, out + i * kFrameBytes);
        store_s24(value, out + i * kFrameBytes + kSampleBytes);
    }
}

}  // namespace audio_samples

void NdiReceiver::convertAudioToInterleavedFloatData(const float* inputFloat, uint8_t* outputByte,
                                                     int16_t num_data) {
    if (num_data > 0)
        audio_samples::pack_s24(inputFloat, outputByte, static_cast<size_t>(num_data));
}
