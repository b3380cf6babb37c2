// The frame push against a plain memcpy of the same bytes into the same
// simulated decoder memory. Goal: the push takes at most 1.2 times the copy.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <mutex>
#include <string>

#include "NdiReceiver.h"
#include "speedhq_frame.h"
#include "testing/temp_root.h"

namespace {

constexpr uint32_t kInfoBase = 0x43CB0000;
constexpr uint32_t kBuffersBase = 0x3E000000;
constexpr uint32_t kUhdBuffersBase = 0x3C000000;

const char* const kFrames[] = {"shq2_1920x1080", "bench_900k", "bench_2900k", "bench_4000k"};
// A 3840x2160 frame of 4 MB, as the 4K program pushes it (a frame buffer holds 4 MiB).
constexpr const char* kUhdFrame = "bench_4000k";

struct push_case {
    // Held by reference, so the profile must outlive the case; both callers pass a named one.
    const engine_profile& profile;
    uint32_t buffers_base;
    const char* frame;
    int xres, yres;
};

// Push and copy are timed in the same iteration, push first, so whatever slows the machine during
// a run tends to weigh on both sums.
void push_against_memcpy(benchmark::State& state, const push_case& c) {
    testing_support::TempRoot root;
    const int fd = open(root.path("/dev/mem").c_str(), O_RDWR | O_CLOEXEC);
    NdiReceiver engine(c.profile);
    engine.map_NdiReceiver_mem(fd, kInfoBase, c.buffers_base);
    SpeedHqFrame frame = SpeedHqFrame::load(c.frame);
    const NDIlib_video_frame_v2_t d =
        frame.description(c.xres, c.yres, NDIlib_FourCC_type_SHQ2_highest_bandwidth);
    // Every buffer is touched once, so both sides copy into resident pages.
    for (uint8_t* b : engine.codec_frame_buff)
        std::memset(b, 0, NdiReceiver::codec_frame_buff_size);

    using clock = std::chrono::steady_clock;
    clock::duration push_time{}, copy_time{};
    int k = 0;
    for (auto _ : state) {
        const auto t0 = clock::now();
        {
            // Taking the lock lies inside the timed span and counts as push cost; the block ends
            // before t1, so the release counts too.
            std::lock_guard<std::mutex> push(engine.m_mtxFramePush);
            engine.update_frame_meta(d);
            engine.update_frame_info_prog(d);
        }
        const auto t1 = clock::now();
        std::memcpy(engine.codec_frame_buff[k], frame.bytes.data(), frame.end);
        const auto t2 = clock::now();
        // Keeps the compiler from dropping the copy, whose result is read nowhere here; it sits
        // after t2, outside both spans.
        benchmark::ClobberMemory();
        // Copies cycle through the buffers, so they do not keep rewriting one block.
        k = (k + 1) % NdiReceiver::number_of_codec_frame_buff;
        push_time += t1 - t0;
        copy_time += t2 - t1;
        // Only the push is reported as the iteration's time, which is why both registrations ask
        // for UseManualTime.
        state.SetIterationTime(std::chrono::duration<double>(t1 - t0).count());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * frame.end);
    state.counters["frame_bytes"] = frame.end;
    // A ratio of sums, not a mean of ratios: 600 ms of pushes against 500 ms of copies gives 1.2,
    // the goal's limit.
    state.counters["push_to_memcpy"] = std::chrono::duration<double>(push_time).count() /
                                       std::chrono::duration<double>(copy_time).count();
    engine.unmap_NdiReceiver_mem();
    close(fd);
}

void BM_PushAgainstMemcpy(benchmark::State& state) {
    push_against_memcpy(state,
                        {kDualOutputProfile, kBuffersBase, kFrames[state.range(0)], 1920, 1080});
}
// Both ends count: 0 to 3 index the four names of kFrames, so a fifth name needs the end raised to
// 4.
BENCHMARK(BM_PushAgainstMemcpy)->DenseRange(0, 3)->UseManualTime()->Unit(benchmark::kMicrosecond);

void BM_UhdPushAgainstMemcpy(benchmark::State& state) {
    push_against_memcpy(state, {kUhdProfile, kUhdBuffersBase, kUhdFrame, 3840, 2160});
}
BENCHMARK(BM_UhdPushAgainstMemcpy)->UseManualTime()->Unit(benchmark::kMicrosecond);

}  // namespace
