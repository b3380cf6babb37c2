#include "Codec/audio_codec.h"

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstring>

#include "vector_limits.h"

namespace {

constexpr float kFullScale = 32767.0f;
constexpr std::size_t kTileSamples = 256;

float load_sample(const unsigned char* channel, std::size_t k) {
    float x;
    std::memcpy(&x, channel + k * sizeof(float), sizeof x);
    return x;
}

// The largest absolute value of a channel, in sixteen running maxima (four
// vectors, so that no comparison waits for the one before). A comparison with
// a NaN is false, so a NaN never replaces a maximum.
using float4 = float __attribute__((vector_size(16)));
using uint4 = uint32_t __attribute__((vector_size(16)));
constexpr std::size_t kVectors = 4;
constexpr std::size_t kLanes = 4;

float larger(float peak, float x) {
    const float magnitude = x < 0.0f ? -x : x;
    return peak < magnitude ? magnitude : peak;
}

float channel_peak(const unsigned char* channel, std::size_t count) {
    constexpr uint4 kMagnitude = {0x7FFFFFFF, 0x7FFFFFFF, 0x7FFFFFFF, 0x7FFFFFFF};
    constexpr std::size_t kBlock = kVectors * kLanes;
    float4 maxima[kVectors] = {};
    std::size_t k = 0;
    for (; k + kBlock <= count; k += kBlock) {
        for (std::size_t v = 0; v < kVectors; ++v) {
            uint4 bits;
            std::memcpy(&bits, channel + (k + v * kLanes) * sizeof(float), sizeof bits);
            const auto magnitude = reinterpret_cast<float4>(bits & kMagnitude);
            maxima[v] = maxima[v] < magnitude ? magnitude : maxima[v];
        }
    }
    float peak = 0.0f;
    for (; k < count; ++k) peak = larger(peak, load_sample(channel, k));
    for (const float4& lanes : maxima)
        for (std::size_t l = 0; l < kLanes; ++l) peak = larger(peak, lanes[l]);
    return peak;
}

// x * scale + 0.5 rounded once to single precision, its fraction dropped and
// limited to int16. The product of two floats is exact in double, and so is
// the sum wherever it can truncate to anything but 0; the conversion to float
// is then the one rounding. Limiting happens in floating point, so a NaN
// (0 x an infinite scale) or an overflow never reaches the integer conversion.
int16_t scaled_sample(float x, float scale) {
    constexpr float kLowest = -32768.0f, kHighest = 32767.0f;
    const float v = static_cast<float>(static_cast<double>(x) * scale + 0.5);
    // Vector maximum and minimum take exactly these forms.
    float limited = v > kLowest ? v : kLowest;
    limited = limited < kHighest ? limited : kHighest;
    return static_cast<int16_t>(v == v ? limited : 0.0f);
}

uint16_t little_endian(int16_t value) {
    const auto bits = static_cast<uint16_t>(value);
    if constexpr (std::endian::native == std::endian::big)
        return static_cast<uint16_t>(bits << 8 | bits >> 8);
    return bits;
}

// scaled_sample on four samples at once, lane for lane the same operations.
using double4 = double __attribute__((vector_size(32)));
using int4 = int32_t __attribute__((vector_size(16)));

int4 scaled_samples(float4 x, float scale) {
    const double4 product = __builtin_convertvector(x, double4) * static_cast<double>(scale) + 0.5;
    const float4 v = __builtin_convertvector(product, float4);
    return __builtin_convertvector(vector_limits::limited_or_zero(v, -32768.0f, 32767.0f), int4);
}

float4 load_four(const unsigned char* channel, std::size_t k) {
    float4 x;
    std::memcpy(&x, channel + k * sizeof(float), sizeof x);
    return x;
}

// Converts one channel and writes sample k at out + k * frame_bytes.
void write_channel(const unsigned char* channel, std::size_t count, float scale, unsigned char* out,
                   std::size_t frame_bytes) {
    auto put = [&](std::size_t k, int16_t sample) {
        const uint16_t v = little_endian(sample);
        std::memcpy(out + k * frame_bytes, &v, sizeof v);
    };
    std::size_t k = 0;
    for (; k + kLanes <= count; k += kLanes) {
        const int4 v = scaled_samples(load_four(channel, k), scale);
        for (std::size_t l = 0; l < kLanes; ++l) put(k + l, static_cast<int16_t>(v[l]));
    }
    for (; k < count; ++k) put(k, scaled_sample(load_sample(channel, k), scale));
}

// A non-silent channel: where its samples start and the factor that takes its
// peak to full scale.
struct Column {
    const unsigned char* samples;
    float scale;
};
constexpr std::size_t kGroup = 4;

// Four channels side by side: sample k of column i at out + k * frame_bytes +
// 2i. Four samples of four columns are transposed in registers into four
// 8-byte rows, so each row is one store instead of four.
void write_four_columns(const Column* columns, std::size_t count, unsigned char* out,
                        std::size_t frame_bytes) {
    using uint4v = uint32_t __attribute__((vector_size(16)));
    constexpr uint4v kLow = {0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF};
    std::size_t k = 0;
    if constexpr (std::endian::native == std::endian::little) {
        for (; k + kLanes <= count; k += kLanes) {
            uint4v v[kGroup];
            for (std::size_t i = 0; i < kGroup; ++i)
                v[i] = reinterpret_cast<uint4v>(
                    scaled_samples(load_four(columns[i].samples, k), columns[i].scale));
            // Every value lies in the int16 range, so its low half is the int16.
            const uint4v pairs01 = (v[0] & kLow) | v[1] << 16;
            const uint4v pairs23 = (v[2] & kLow) | v[3] << 16;
            const uint4v rows[2] = {__builtin_shufflevector(pairs01, pairs23, 0, 4, 1, 5),
                                    __builtin_shufflevector(pairs01, pairs23, 2, 6, 3, 7)};
            const auto* row_bytes = reinterpret_cast<const unsigned char*>(rows);
            for (std::size_t l = 0; l < kLanes; ++l)
                std::memcpy(out + (k + l) * frame_bytes, row_bytes + l * 8, 8);
        }
    }
    for (std::size_t i = 0; i < kGroup; ++i)
        write_channel(columns[i].samples + k * sizeof(float), count - k, columns[i].scale,
                      out + k * frame_bytes + i * sizeof(int16_t), frame_bytes);
}

}  // namespace

void compress_audio(const float* p_audio, const int stride, const int no_samples,
                    const int no_channels, bitstream* p_bit_stream) {
    if (no_channels <= 0 || no_samples < 0) return;
    const auto channels = static_cast<std::size_t>(no_channels);
    const auto samples = static_cast<std::size_t>(no_samples);
    const auto* input = reinterpret_cast<const unsigned char*>(p_audio);
    auto channel = [&](std::size_t c) {
        return input + static_cast<std::ptrdiff_t>(stride) * static_cast<std::ptrdiff_t>(c);
    };

    // The header goes wherever the bit position puts it: no alignment.
    unsigned char* header = p_bit_stream->m_p_dst + p_bit_stream->m_size / 8;
    std::size_t used = 0;
    for (std::size_t c = 0; c < channels; ++c) {
        const float peak = channel_peak(channel(c), samples);
        std::memcpy(header + c * sizeof(float), &peak, sizeof peak);
        if (peak != 0.0f) ++used;
    }

    // The samples go out in tiles of a few hundred samples of every channel, so
    // that the interleaved area being filled stays in the cache while each
    // channel adds its column to it.
    unsigned char* area = header + channels * sizeof(float);
    const std::size_t frame_bytes = used * sizeof(int16_t);
    for (std::size_t start = 0; start < samples; start += kTileSamples) {
        const std::size_t count = std::min(kTileSamples, samples - start);
        unsigned char* column_out = area + start * frame_bytes;
        Column group[kGroup];
        std::size_t grouped = 0;
        for (std::size_t c = 0; c < channels; ++c) {
            float peak;
            std::memcpy(&peak, header + c * sizeof(float), sizeof peak);
            if (peak == 0.0f) continue;
            group[grouped++] = {channel(c) + start * sizeof(float), kFullScale / peak};
            if (grouped < kGroup) continue;
            write_four_columns(group, count, column_out, frame_bytes);
            column_out += kGroup * sizeof(int16_t);
            grouped = 0;
        }
        for (std::size_t i = 0; i < grouped; ++i)
            write_channel(group[i].samples, count, group[i].scale, column_out + i * sizeof(int16_t),
                          frame_bytes);
    }

    // The bit count is the record's own unsigned int; it wraps past 4 GiB bits.
    const uint64_t bits = 32ull * channels + 16ull * samples * used;
    p_bit_stream->m_size = static_cast<unsigned int>(p_bit_stream->m_size + bits);
}
