#include "audio_samples.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

#include "NdiReceiver.h"
#include "vector_limits.h"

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
    // The three-byte stores keep a per-sample loop scalar, and two divisions per
    // sample dominate it. Convert four samples at once with the same operations
    // in the same order as to_s24 (so the same bytes), then pack their twelve
    // bytes in the vector and store them as one 8-byte and one 4-byte word.
    using Floats = vector_limits::float4;
    using Ints = int32_t __attribute__((vector_size(16)));
    using Pairs = uint64_t __attribute__((vector_size(16)));
    static_assert(std::endian::native == std::endian::little);
    const auto pack_four = [](const float* from, uint8_t* to) {
        Floats value;
        std::memcpy(&value, from, sizeof value);
        value = value * 8388608.0f;
        value = value * 0.63f;
        value = value / 5.01f;
        value = value / 1.2589f;
        value = vector_limits::limited_or_zero(value, kS24Min, kS24Max);
        // Each 64-bit half holds two samples; move the second one's three
        // bytes down against the first one's, leaving six bytes per half.
        const auto halves = reinterpret_cast<Pairs>(__builtin_convertvector(value, Ints));
        const Pairs six = (halves & 0xFFFFFF) | (halves >> 8 & 0xFFFFFF000000);
        const uint64_t first = six[0] | six[1] << 48;
        const auto rest = static_cast<uint32_t>(six[1] >> 16);
        std::memcpy(to, &first, sizeof first);
        std::memcpy(to + sizeof first, &rest, sizeof rest);
    };
    size_t i = 0;
    for (; i + 4 <= count; i += 4) pack_four(in + i, out + i * kSampleBytes);
    for (; i < count; ++i) store_s24(to_s24(in[i]), out + i * kSampleBytes);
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
