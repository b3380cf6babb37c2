// The audio thread's per-frame work on stereo frames of 1600 samples
// (interleave, convert to packed 24-bit, ring put, take the whole periods out)
// against a plain memcpy of the frame's float bytes.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <mutex>
#include <numbers>
#include <vector>

#include "NdiReceiver.h"
#include "audio_samples.h"

namespace {

constexpr int kSamples = 1600;
constexpr int kChannels = 2;
constexpr uint32_t kRingBytes = 0x100000;
// 480 frames of 6 bytes make 2880 bytes.
constexpr uint32_t kPeriodBytes = audio_samples::kPeriodFrames * audio_samples::kFrameBytes;

// Each iteration times two spans, t0 to t1 for the audio work and t1 to t2 for the copy. Both are
// summed for the ratio, but only the first counts as the iteration's time.
void BM_AudioFrameAgainstMemcpy(benchmark::State& state) {
    std::vector<float> planar(kSamples * kChannels);
    for (int s = 0; s < kSamples; ++s) {
        const auto tone = static_cast<float>(std::sin(2 * std::numbers::pi * 1000 * s / 48000.0));
        planar[s] = 0.5f * tone;
        planar[kSamples + s] = -0.25f * tone;
    }
    NDIlib_audio_frame_v2_t frame{};
    frame.sample_rate = 48000;
    frame.no_channels = kChannels;
    frame.no_samples = kSamples;
    frame.p_data = planar.data();
    // The channels lie one after the other, so the second starts 1600 * 4 = 6400 bytes after the
    // first.
    frame.channel_stride_in_bytes = kSamples * static_cast<int>(sizeof(float));

    std::vector<float> interleaved(planar.size());
    NDIlib_audio_frame_interleaved_32f_t interleaved_frame{};
    interleaved_frame.p_data = interleaved.data();
    std::vector<uint8_t> packed(kSamples * audio_samples::kFrameBytes);
    std::vector<uint8_t> storage(kRingBytes);
    std::mutex lock;
    const auto ring = NdiReceiver::ring_buffer_init(storage.data(), kRingBytes, &lock);
    // As large as the ring itself, so no fill can overrun it.
    std::vector<uint8_t> periods(kRingBytes);
    std::vector<float> copy(planar.size());

    using clock = std::chrono::steady_clock;
    // The braces matter: a duration declared without them starts with an indeterminate count.
    clock::duration work_time{}, copy_time{};
    for (auto _ : state) {
        const auto t0 = clock::now();
        NDIlib_util_audio_to_interleaved_32f_v2(&frame, &interleaved_frame);
        audio_samples::pack_s24(interleaved.data(), packed.data(), interleaved.size());
        NdiReceiver::ring_buffer_put(ring.get(), packed.data(), packed.size());
        const uint32_t fill = NdiReceiver::ring_buffer_len(ring.get());
        // A frame packs to 9600 bytes, which is three periods and 960 bytes over. The remainder
        // stays in the ring, so the fill after successive puts is 9600, 10560 and 11520; the third
        // get takes four periods and empties the ring, and the cycle repeats.
        NdiReceiver::ring_buffer_get(ring.get(), periods.data(),
                                     fill / kPeriodBytes * kPeriodBytes);
        // Makes the compiler assume that memory is read here, so the writes before it cannot be
        // dropped or moved past the clock reading.
        benchmark::ClobberMemory();
        const auto t1 = clock::now();
        std::memcpy(copy.data(), planar.data(), planar.size() * sizeof(float));
        benchmark::ClobberMemory();
        const auto t2 = clock::now();
        work_time += t1 - t0;
        copy_time += t2 - t1;
        // UseManualTime takes its timing from this call, which every iteration must therefore
        // make; the memcpy stays out of the reported time.
        state.SetIterationTime(std::chrono::duration<double>(t1 - t0).count());
    }
    // Items are samples per channel: 48000 of them are one second of audio.
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kSamples);
    // A ratio of the two totals, so a single slow iteration weighs only by its share of the time;
    // 10 would mean the work takes ten times as long as the copy.
    state.counters["work_to_memcpy"] = std::chrono::duration<double>(work_time).count() /
                                       std::chrono::duration<double>(copy_time).count();
}
BENCHMARK(BM_AudioFrameAgainstMemcpy)->UseManualTime()->Unit(benchmark::kMicrosecond);

// The conversion to packed 24-bit alone, on one interleaved stereo frame.
void BM_PackS24AgainstMemcpy(benchmark::State& state) {
    std::vector<float> samples(kSamples * kChannels);
    // The sine runs along the flat index without regard to channels, since pack_s24 treats its
    // input as one row of samples.
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = static_cast<float>(std::sin(0.01 * static_cast<double>(i)));
    std::vector<uint8_t> packed(samples.size() * audio_samples::kSampleBytes);
    std::vector<float> copy(samples.size());

    using clock = std::chrono::steady_clock;
    clock::duration work_time{}, copy_time{};
    for (auto _ : state) {
        const auto t0 = clock::now();
        // 3200 samples divide evenly by four, so only the four-at-a-time path of pack_s24 is
        // measured, not its single-sample tail.
        audio_samples::pack_s24(samples.data(), packed.data(), samples.size());
        benchmark::ClobberMemory();
        const auto t1 = clock::now();
        std::memcpy(copy.data(), samples.data(), samples.size() * sizeof(float));
        benchmark::ClobberMemory();
        const auto t2 = clock::now();
        work_time += t1 - t0;
        copy_time += t2 - t1;
        state.SetIterationTime(std::chrono::duration<double>(t1 - t0).count());
    }
    // Items are samples of either channel.
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * samples.size()));
    // The copy moves 12800 bytes of floats, while the conversion reads the same floats and writes
    // 9600 bytes.
    state.counters["work_to_memcpy"] = std::chrono::duration<double>(work_time).count() /
                                       std::chrono::duration<double>(copy_time).count();
}
BENCHMARK(BM_PackS24AgainstMemcpy)->UseManualTime()->Unit(benchmark::kMicrosecond);

}  // namespace
