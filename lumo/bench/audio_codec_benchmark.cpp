// compress_audio against a memcpy of the same input bytes, on a realistic block
// (16 channels of 1600 samples) and a large one (64 x 48000). Goal: the large
// block at most 3.5 times the copy, where cache traffic rather than arithmetic
// sets the pace.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <vector>

#include "Codec/audio_codec.h"

namespace {

struct Shape {
    int channels;
    int samples;
};
// The benchmark argument indexes this array, so the DenseRange bounds below must change with its
// length.
constexpr Shape kShapes[] = {{16, 1600}, {64, 48000}};

void BM_CompressAgainstMemcpy(benchmark::State& state) {
    const Shape shape = kShapes[state.range(0)];
    const std::size_t count = static_cast<std::size_t>(shape.channels) * shape.samples;
    std::vector<float> audio(count);
    // Channels lie one after another, so i / samples is the channel number; the comparison yields
    // 0 or 1 and silences channels 4, 9, 14 and so on.
    for (std::size_t i = 0; i < count; ++i)
        audio[i] = 0.8f * std::sin(0.001f * static_cast<float>(i)) * ((i / shape.samples) % 5 != 4);
    // Room for 4 bytes per channel and 2 per sample: 16 x 1600 gives 64 + 51200 = 51264 bytes.
    std::vector<uint8_t> packed(shape.channels * 4 + count * 2);
    std::vector<float> copy(count);

    using clock = std::chrono::steady_clock;
    clock::duration compress_time{}, copy_time{};
    for (auto _ : state) {
        bitstream out{packed.data(), 0};
        const auto t0 = clock::now();
        // The second argument is the distance between channels in bytes, 1600 * 4 = 6400 for the
        // small block.
        compress_audio(audio.data(), shape.samples * static_cast<int>(sizeof(float)), shape.samples,
                       shape.channels, &out);
        const auto t1 = clock::now();
        std::memcpy(copy.data(), audio.data(), count * sizeof(float));
        const auto t2 = clock::now();
        // Nothing reads either buffer afterwards; these keep the compiler from dropping the work,
        // and sit after t2 so they are not timed.
        benchmark::DoNotOptimize(packed.data());
        benchmark::DoNotOptimize(copy.data());
        benchmark::ClobberMemory();
        compress_time += t1 - t0;
        copy_time += t2 - t1;
        // Manual timing reports compression alone; the copy's time shows only in the ratio below.
        state.SetIterationTime(std::chrono::duration<double>(t1 - t0).count());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * count * sizeof(float)));
    state.counters["channels"] = shape.channels;
    state.counters["samples"] = shape.samples;
    state.counters["compress_to_memcpy"] = std::chrono::duration<double>(compress_time).count() /
                                           std::chrono::duration<double>(copy_time).count();
}
BENCHMARK(BM_CompressAgainstMemcpy)
    ->DenseRange(0, 1)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);

}  // namespace
