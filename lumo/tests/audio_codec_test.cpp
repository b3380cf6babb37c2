// compress_audio: the block it writes, byte for byte, for given shapes, and
// against a plain scalar rendering of the routine on random and hostile input.

#include "Codec/audio_codec.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/mman.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

namespace {

using ::testing::ElementsAreArray;

constexpr uint8_t kGuard = 0xA5;  // fills the output buffer: bytes not written keep it

std::vector<uint8_t> bytes_of(const std::vector<float>& header,
                              const std::vector<int16_t>& samples) {
    std::vector<uint8_t> out;
    for (float f : header) {
        const auto bits = std::bit_cast<uint32_t>(f);
        for (int b = 0; b < 4; ++b) out.push_back(static_cast<uint8_t>(bits >> (8 * b)));
    }
    for (int16_t s : samples) {
        out.push_back(static_cast<uint8_t>(static_cast<uint16_t>(s) & 0xFF));
        out.push_back(static_cast<uint8_t>(static_cast<uint16_t>(s) >> 8));
    }
    return out;
}

// The output buffer after a call, and the bit count.
struct Packed {
    std::vector<uint8_t> buffer;
    unsigned int m_size;
};

Packed compress(const void* audio, int stride, int samples, int channels, unsigned int m_size,
                std::size_t room) {
    Packed p{std::vector<uint8_t>(room, kGuard), m_size};
    bitstream bs{p.buffer.data(), m_size};
    compress_audio(static_cast<const float*>(audio), stride, samples, channels, &bs);
    p.m_size = bs.m_size;
    return p;
}

TEST(CompressAudio, WorkedExample) {
    const float audio[2][4] = {{0.5f, -0.25f, 0.0f, 0.1f}, {0.0f, 0.0f, 0.0f, 0.0f}};
    const Packed p = compress(audio, sizeof audio[0], 4, 2, 0, 24);

    const std::vector<uint8_t> expected = {
        0x00,   0x00,   0x00,   0x3F,   0x00,   0x00,   0x00,   0x00,  // header: 0.5, 0.0
        0xFF,   0x7F,   0x01,   0xC0,   0x00,   0x00,   0x99,   0x19,  // 32767, -16383, 0, 6553
        kGuard, kGuard, kGuard, kGuard, kGuard, kGuard, kGuard, kGuard};
    EXPECT_THAT(p.buffer, ElementsAreArray(expected));
    EXPECT_EQ(p.m_size, 64u + 64u);
}

// One shape: the input (channels of samples, laid out `stride` floats apart),
// where the output starts, and the header and samples expected there.
struct ShapeCase {
    const char* name;
    std::vector<std::vector<float>> channels;
    int samples;
    int stride_floats;
    unsigned int m_size;
    std::vector<float> header;
    std::vector<int16_t> out;
};
void PrintTo(const ShapeCase& c, std::ostream* os) { *os << c.name; }

class CompressAudioShape : public ::testing::TestWithParam<ShapeCase> {};

TEST_P(CompressAudioShape, WritesTheBlockAtTheBitPosition) {
    const ShapeCase& c = GetParam();
    const int count = static_cast<int>(c.channels.size());
    std::vector<float> audio(std::max<std::size_t>(1, c.channels.size() * c.stride_floats), 0.0f);
    for (int ch = 0; ch < count; ++ch)
        std::copy(c.channels[ch].begin(), c.channels[ch].end(),
                  audio.begin() + ch * c.stride_floats);

    const std::size_t room = 64;
    const Packed p = compress(audio.data(), c.stride_floats * 4, c.samples, count, c.m_size, room);

    std::vector<uint8_t> expected(room, kGuard);
    const std::vector<uint8_t> block = bytes_of(c.header, c.out);
    std::copy(block.begin(), block.end(), expected.begin() + c.m_size / 8);
    EXPECT_THAT(p.buffer, ElementsAreArray(expected));
    EXPECT_EQ(p.m_size, c.m_size + 8 * block.size());
}

INSTANTIATE_TEST_SUITE_P(
    Shapes, CompressAudioShape,
    ::testing::Values(
        ShapeCase{
            "PeaksBecomeFullScale", {{2.0f, -2.0f, 1.0f}}, 3, 3, 0, {2.0f}, {32767, -32766, 16384}},
        ShapeCase{"AllSilent", {{0.0f, -0.0f}, {0.0f, 0.0f}}, 2, 2, 0, {0.0f, 0.0f}, {}},
        ShapeCase{"NoSamples", {{}, {}, {}}, 0, 1, 0, {0.0f, 0.0f, 0.0f}, {}},
        ShapeCase{"NoChannels", {}, 4, 4, 16, {}, {}},
        ShapeCase{"ThreeChannelsInterleave",
                  {{1.0f, 0.5f}, {-1.0f, 0.25f}, {0.5f, 0.5f}},
                  2,
                  2,
                  0,
                  {1.0f, 1.0f, 0.5f},
                  {32767, -32766, 32767, 16384, 8192, 32767}},
        ShapeCase{"SilentMiddleChannelLeftOut",
                  {{1.0f, 0.5f}, {0.0f, 0.0f}, {0.5f, -0.5f}},
                  2,
                  2,
                  0,
                  {1.0f, 0.0f, 0.5f},
                  {32767, 32767, 16384, -32766}},
        ShapeCase{"PaddedStride",
                  {{1.0f, -1.0f, 9.0f}, {0.5f, 0.25f, 9.0f}},
                  2,
                  3,
                  0,
                  {1.0f, 0.5f},
                  {32767, 32767, -32766, 16384}},
        ShapeCase{"OddByteOffset", {{1.0f}}, 1, 1, 8 * 3, {1.0f}, {32767}},
        ShapeCase{"BitPositionRoundedDownToItsByte", {{1.0f}}, 1, 1, 8 * 5 + 3, {1.0f}, {32767}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(CompressAudio, ChannelsNeedNotBeFloatAligned) {
    // Two channels of two samples, the second starting 10 bytes after the first.
    alignas(8) uint8_t raw[32] = {};
    const float a[2] = {1.0f, -0.5f}, b[2] = {0.25f, 0.125f};
    std::memcpy(raw + 1, a, sizeof a);
    std::memcpy(raw + 11, b, sizeof b);
    const Packed p = compress(raw + 1, 10, 2, 2, 0, 16);

    EXPECT_THAT(std::vector<uint8_t>(p.buffer.begin(), p.buffer.begin() + 16),
                ElementsAreArray(bytes_of({1.0f, 0.25f}, {32767, 32767, -16383, 16384})));
}

TEST(CompressAudio, ANegativeStrideRunsTheChannelsBackwards) {
    const float audio[2][1] = {{0.5f}, {1.0f}};
    const Packed p = compress(audio[1], -4, 1, 2, 0, 12);
    EXPECT_THAT(std::vector<uint8_t>(p.buffer.begin(), p.buffer.begin() + 12),
                ElementsAreArray(bytes_of({1.0f, 0.5f}, {32767, 32767})));
}

TEST(CompressAudio, NegativeCountsWriteNothing) {
    const float audio[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    for (const auto& [samples, channels] : {std::pair{-1, 2}, std::pair{2, -1}}) {
        const Packed p = compress(audio, 8, samples, channels, 40, 16);
        EXPECT_EQ(p.m_size, 40u);
        EXPECT_EQ(p.buffer, std::vector<uint8_t>(16, kGuard));
    }
}

// Channel offsets beyond 2 GiB: channel c starts c x stride bytes on, computed
// without int overflow. The input is a sparse mapping; only touched pages cost.
TEST(CompressAudio, ChannelOffsetsBeyondTwoGibibytes) {
#if UINTPTR_MAX <= 0xFFFFFFFFu
    GTEST_SKIP() << "no input beyond 2 GiB fits a 32-bit address space";
#else
    constexpr std::size_t kStride = std::size_t{1} << 30;
    constexpr std::size_t kSpan = 3 * kStride;
    void* input = ::mmap(nullptr, kSpan, PROT_READ | PROT_WRITE,
                         MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (input == MAP_FAILED) GTEST_SKIP() << "no room for a 3 GiB sparse mapping";
    auto* base = static_cast<uint8_t*>(input);
    const float values[3] = {0.5f, 0.25f, 1.0f};
    for (int c = 0; c < 3; ++c) std::memcpy(base + c * kStride, &values[c], sizeof(float));

    const Packed p = compress(input, static_cast<int>(kStride), 1, 3, 0, 18);
    ::munmap(input, kSpan);

    EXPECT_THAT(p.buffer, ElementsAreArray(bytes_of({0.5f, 0.25f, 1.0f}, {32767, 32767, 32767})));
#endif
}

// The routine as it reads, one sample at a time: the peak of the magnitudes
// (a NaN is never larger), scale = 32767 / peak, x * scale + 0.5 fused,
// the fraction dropped and the result limited to int16 (a NaN gives 0).
void reference_compress(const uint8_t* audio, int stride, int samples, int channels,
                        bitstream* bs) {
    if (channels <= 0 || samples < 0) return;
    auto x = [&](int c, int k) {
        float v;
        std::memcpy(&v, audio + static_cast<std::ptrdiff_t>(stride) * c + 4 * k, 4);
        return v;
    };
    uint8_t* header = bs->m_p_dst + bs->m_size / 8;
    std::vector<float> peaks(channels, 0.0f);
    int used = 0;
    for (int c = 0; c < channels; ++c) {
        for (int k = 0; k < samples; ++k)
            if (std::fabs(x(c, k)) > peaks[c]) peaks[c] = std::fabs(x(c, k));
        std::memcpy(header + 4 * c, &peaks[c], 4);
        if (peaks[c] != 0.0f) ++used;
    }
    uint8_t* area = header + 4 * channels;
    for (int c = 0, j = 0; c < channels; ++c) {
        if (peaks[c] == 0.0f) continue;
        const float scale = 32767.0f / peaks[c];
        for (int k = 0; k < samples; ++k) {
            const float v = std::fmaf(x(c, k), scale, 0.5f);
            const double whole = std::isnan(v) ? 0.0 : std::trunc(static_cast<double>(v));
            const auto s = static_cast<int16_t>(std::clamp(whole, -32768.0, 32767.0));
            uint8_t* at = area + 2 * (static_cast<std::size_t>(k) * used + j);
            at[0] = static_cast<uint8_t>(static_cast<uint16_t>(s) & 0xFF);
            at[1] = static_cast<uint8_t>(static_cast<uint16_t>(s) >> 8);
        }
        ++j;
    }
    bs->m_size += 32 * channels + 16 * samples * used;
}

// Sample values that stress the routine: ordinary audio, values whose scaled
// form lies next to a rounding boundary, and whatever a float can hold.
class SampleSource {
  public:
    explicit SampleSource(uint32_t seed) : rng_(seed) {}

    float ordinary() { return std::uniform_real_distribution<float>(-1.0f, 1.0f)(rng_); }
    // x with x * 32767 / peak + 0.5 within a few units in the last place of a
    // whole number n, where a second rounding would change the result. Such a
    // rounding matters where the product and the sum lie in different binades:
    // near powers of two and near 0.
    float near_boundary(float peak) {
        const int sign = below(2) ? 1 : -1;
        const int choice = below(3);
        const int n = choice == 0   ? sign * (1 << below(15))
                      : choice == 1 ? below(9) - 4
                                    : std::uniform_int_distribution<int>(-32766, 32767)(rng_);
        float x = (static_cast<float>(n) - 0.5f) * (peak / 32767.0f);
        for (int steps = below(9) - 4; steps != 0; steps += steps > 0 ? -1 : 1)
            x = std::nextafter(x, steps > 0 ? 1e30f : -1e30f);
        return x;
    }
    float any_bits() { return std::bit_cast<float>(static_cast<uint32_t>(rng_())); }
    float special() {
        constexpr float kSpecial[] = {std::numeric_limits<float>::quiet_NaN(),
                                      -std::numeric_limits<float>::quiet_NaN(),
                                      std::numeric_limits<float>::infinity(),
                                      -std::numeric_limits<float>::infinity(),
                                      std::numeric_limits<float>::denorm_min(),
                                      -std::numeric_limits<float>::min(),
                                      1e-36f,  // a peak whose scale overflows
                                      std::numeric_limits<float>::max(),
                                      -0.0f};
        return kSpecial[std::uniform_int_distribution<std::size_t>(0, 8)(rng_)];
    }
    // Magnitudes whose 32767 / peak is infinite, zeros and NaN.
    float tiny() {
        constexpr float kTiny[] = {1e-36f,
                                   -1e-36f,
                                   std::numeric_limits<float>::denorm_min(),
                                   -std::numeric_limits<float>::denorm_min(),
                                   0.0f,
                                   std::numeric_limits<float>::quiet_NaN()};
        return kTiny[std::uniform_int_distribution<std::size_t>(0, 5)(rng_)];
    }
    int below(int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng_); }

  private:
    std::mt19937 rng_;
};

// The largest block that a random case may have.
struct Bounds {
    int channels;
    int samples;
};

void expect_same_as_reference(SampleSource& source, bool hostile, Bounds bounds = {7, 40}) {
    const int channels = source.below(bounds.channels);
    const int samples = source.below(bounds.samples);
    const int stride_floats = samples + source.below(3);
    const int stride = 4 * stride_floats + (hostile ? source.below(4) : 0);
    // Floats, so the input starts where a caller's would; at a hostile stride
    // the channels after the first start at any byte.
    std::vector<float> input(static_cast<std::size_t>(std::max(1, channels * stride + 8)) / 4 + 1);
    auto* audio = reinterpret_cast<uint8_t*>(input.data());
    for (int c = 0; c < channels; ++c) {
        const int kind = source.below(hostile ? 6 : 3);
        const float peak = 0.001f + std::fabs(source.ordinary());
        for (int k = 0; k < samples; ++k) {
            float v = 0.0f;  // kind 2: a silent channel
            if (kind == 0) v = source.ordinary();
            if (kind == 1) v = k == 0 ? peak : source.near_boundary(peak);
            if (kind == 3) v = source.any_bits();
            if (kind == 4) v = source.below(4) == 0 ? source.special() : source.ordinary();
            if (kind == 5) v = source.tiny();  // its scale overflows: both limits and NaN
            std::memcpy(audio + static_cast<std::size_t>(c) * stride + 4 * k, &v, 4);
        }
    }
    const unsigned int m_size = 8 * source.below(5) + (hostile ? source.below(8) : 0);
    const std::size_t room = 8 + 4 * channels + 2 * channels * samples;

    std::vector<uint8_t> got(room, kGuard), want(room, kGuard);
    bitstream got_bs{got.data(), m_size}, want_bs{want.data(), m_size};
    compress_audio(input.data(), stride, samples, channels, &got_bs);
    reference_compress(audio, stride, samples, channels, &want_bs);
    ASSERT_EQ(got, want) << channels << " channels of " << samples << ", stride " << stride;
    ASSERT_EQ(got_bs.m_size, want_bs.m_size);
}

TEST(CompressAudioProperty, FiniteNormalInputMatchesTheRoutineExactly) {
    SampleSource source(20240611);
    for (int i = 0; i < 3000; ++i) ASSERT_NO_FATAL_FAILURE(expect_same_as_reference(source, false));
}

TEST(CompressAudioProperty, HostileInputMatchesTheScalarReference) {
    SampleSource source(7);
    for (int i = 0; i < 3000; ++i) ASSERT_NO_FATAL_FAILURE(expect_same_as_reference(source, true));
}

// Blocks of several hundred samples and up to a dozen channels: long runs are
// worked in pieces of samples and of channels, which must join seamlessly
// wherever the counts fall.
TEST(CompressAudioProperty, LongBlocksMatchTheScalarReference) {
    SampleSource source(2026);
    for (int i = 0; i < 80; ++i)
        ASSERT_NO_FATAL_FAILURE(expect_same_as_reference(source, i % 2 == 1, {14, 1100}));
}

TEST(CompressAudio, SpecialSamplesGiveDefinedResults) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const float audio[3][3] = {
        {nan, 0.5f, -1.0f},       // a NaN counts as silence
        {inf, 1.0f, -inf},        // an infinite peak scales finite samples to 0
        {1e-36f, 0.0f, -1e-36f},  // a scale that overflows saturates
    };
    const Packed p = compress(audio, sizeof audio[0], 3, 3, 0, 30);
    EXPECT_THAT(std::vector<uint8_t>(p.buffer.begin(), p.buffer.begin() + 30),
                ElementsAreArray(bytes_of({1.0f, inf, 1e-36f}, {0, 0, 32767,  //
                                                                16384, 0, 0,  //
                                                                -32766, 0, -32768})));
}

}  // namespace
