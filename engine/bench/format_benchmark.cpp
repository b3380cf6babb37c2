// Per-frame cost of classifying a frame and filling its format status texts,
// with the heap allocations it makes.

#include <benchmark/benchmark.h>

#include "NdiReceiver.h"
#include "alloc_counter.h"
#include "testing/temp_root.h"

namespace {

void BM_ClassifyFrame(benchmark::State& state) {
    testing_support::TempRoot root;
    NdiReceiver engine;
    NDIlib_video_frame_v2_t frame{};
    frame.xres = 1920;
    frame.yres = 540;
    frame.FourCC = NDIlib_FourCC_type_SHQ2_highest_bandwidth;
    frame.frame_rate_N = 30000;
    frame.frame_rate_D = 1001;
    frame.frame_format_type = NDIlib_frame_format_type_field_0;
    engine.set_decode_video_format(frame);  // the texts have their room from now on

    const uint64_t before = allocations();
    for (auto _ : state) {
        engine.set_decode_video_format(frame);
        benchmark::DoNotOptimize(engine.decode_video_format.load());
    }
    state.counters["allocations_per_frame"] =
        static_cast<double>(allocations() - before) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_ClassifyFrame);

}  // namespace
