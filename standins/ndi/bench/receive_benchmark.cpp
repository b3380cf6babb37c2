// Compressed 1080p video and its audio through the library from an in-process
// source: the time and the page faults per received video frame, with one
// frame or a burst of frames on their way at a time. Frame sizes vary as a
// SpeedHQ stream's do. And the processor time that receivers waiting for
// absent sources take while other sources stay announced.

#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <chrono>
#include <ctime>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "loopback/sender.h"
#include "ndi/ndi_lib.h"
#include "testing/temp_root.h"

namespace {

using namespace ndi_loopback;

constexpr const char* kSourceName = "BENCH (Frames)";
constexpr size_t kFrameSizes[] = {560'000, 610'000, 590'000, 640'000};

// Counts the processor time of all threads of the process, so work on background threads is
// included and sleeping adds next to nothing.
double process_cpu_seconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// The compressed colour format is required: with any other, the library's filter turns video off
// and the video captures would wait in vain.
NDIlib_recv_instance_t receiver_for(const char* name) {
    NDIlib_recv_create_v3_t settings{};
    settings.source_to_connect_to.p_ndi_name = name;
    settings.color_format = NDIlib_recv_color_format_compressed;
    settings.bandwidth = NDIlib_recv_bandwidth_highest;
    settings.allow_video_fields = true;
    return NDIlib_recv_create_v4(&settings, nullptr);
}

// Minor faults are those resolved without disk access, such as the first touch of fresh memory.
// The count covers the whole process, so sender and receiver both add to it.
long minor_faults() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_minflt;
}

// Writes each payload byte here. The benchmark builds its frames before the timed loop, so the
// first touch of their memory is not measured.
std::shared_ptr<Frame> frame_of(FrameKind kind, size_t size) {
    auto frame = std::make_shared<Frame>();
    frame->header.magic = kFrameMagic;
    frame->header.kind = kind;
    frame->header.payload_size = static_cast<uint32_t>(size);
    frame->payload = Payload::of_size(size);
    for (size_t i = 0; i < size; ++i) frame->payload.bytes[i] = std::byte(i * 7);
    return frame;
}

std::shared_ptr<const Frame> video_frame(size_t size) {
    auto frame = frame_of(FrameKind::video, size);
    frame->header.xres = 1920;
    frame->header.yres = 1080;
    frame->header.fourcc = NDI_LIB_FOURCC('S', 'H', 'Q', '2');
    frame->header.frame_rate_n = 60;
    frame->header.frame_rate_d = 1;
    frame->header.frame_format_type = NDIlib_frame_format_type_progressive;
    return frame;
}

// 1600 samples of two channels, as a 30 frames per second source sends them.
std::shared_ptr<const Frame> audio_frame() {
    constexpr int kSamples = 1600, kChannels = 2;
    auto frame = frame_of(FrameKind::audio, kSamples * kChannels * sizeof(float));
    frame->header.sample_rate = 48000;
    frame->header.no_channels = kChannels;
    frame->header.no_samples = kSamples;
    return frame;
}

// Each iteration sends in_flight video frames, each followed by an audio frame, and then captures
// as many frames as it sent. With the argument 8 that is 16 sends and then 16 captures.
void BM_ReceiveVideo(benchmark::State& state) {
    const auto in_flight = static_cast<int>(state.range(0));
    // Declared first, so it outlives the sender and the receiver, which are destroyed before it.
    testing_support::TempRoot root;
    SourceSpec spec;
    spec.name = kSourceName;
    LoopbackSender sender(Registry::current(), spec);
    std::string error;
    if (!sender.announce(error)) return state.SkipWithError(error.c_str());

    // The deleter destroys the receiver on the early returns below as well.
    const std::unique_ptr<NDIlib_recv_instance_type, void (*)(NDIlib_recv_instance_t)> rx(
        receiver_for(kSourceName), NDIlib_recv_destroy);
    // Polls at most 500 times, 10 ms apart, so for about 5 s.
    for (int i = 0; i < 500 && sender.connection_count() == 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (sender.connection_count() == 0) return state.SkipWithError("the receiver never connected");

    std::vector<std::shared_ptr<const Frame>> frames;
    for (size_t size : kFrameSizes) frames.push_back(video_frame(size));
    const auto audio = audio_frame();
    // Keeps counting across iterations, so even with one frame in flight the sizes take turns:
    // 560,000, 610,000, 590,000, 640,000, then 560,000 again.
    size_t next = 0;
    int64_t received = 0;
    long faults = 0;
    for (auto _ : state) {
        const long faults_before = minor_faults();
        for (int i = 0; i < in_flight; ++i) {
            sender.send(frames[next++ % frames.size()]);
            sender.send(audio);
        }
        // Either kind may come at each turn, so the loop counts captures and does not expect video
        // and audio to alternate.
        for (int i = 0; i < 2 * in_flight; ++i) {
            NDIlib_video_frame_v2_t video{};
            NDIlib_audio_frame_v2_t sound{};
            switch (NDIlib_recv_capture_v2(rx.get(), &video, &sound, nullptr, 1000)) {
                case NDIlib_frame_type_video:
                    benchmark::DoNotOptimize(video.p_data[video.data_size_in_bytes - 1]);
                    // Hands the buffer back for recycling. Without this call each payload would
                    // stay in the receiver's lent map until the end, and the fault count would no
                    // longer show reuse.
                    NDIlib_recv_free_video_v2(rx.get(), &video);
                    ++received;
                    break;
                case NDIlib_frame_type_audio:
                    benchmark::DoNotOptimize(sound.p_data[0]);
                    NDIlib_recv_free_audio_v2(rx.get(), &sound);
                    break;
                default:
                    return state.SkipWithError("a frame did not arrive");
            }
        }
        faults += minor_faults() - faults_before;
    }
    // Only video frames count as items. The page faults of the audio sent along are still in the
    // sum, so they are spread over the video frames.
    state.SetItemsProcessed(received);
    state.counters["page_faults_per_frame"] =
        static_cast<double>(faults) / static_cast<double>(received);
}
// Real time is used because part of the work is done or waited for outside this thread, which its
// own processor time would miss.
BENCHMARK(BM_ReceiveVideo)->Arg(1)->Arg(8)->Unit(benchmark::kMicrosecond)->UseRealTime();

// Four receivers (a dual-output decoder's main and failover sources) wait for
// sources that are not there, beside sixteen that are.
void BM_WaitingReceivers(benchmark::State& state) {
    testing_support::TempRoot root;
    std::vector<std::unique_ptr<LoopbackSender>> present;
    for (int i = 0; i < 16; ++i) {
        SourceSpec spec;
        spec.name = "BENCH (Present " + std::to_string(i) + ")";
        present.push_back(std::make_unique<LoopbackSender>(Registry::current(), spec));
        std::string error;
        if (!present.back()->announce(error)) return state.SkipWithError(error.c_str());
    }
    std::vector<std::unique_ptr<NDIlib_recv_instance_type, void (*)(NDIlib_recv_instance_t)>>
        waiting;
    for (int i = 0; i < 4; ++i) {
        const std::string name = "BENCH (Absent " + std::to_string(i) + ")";
        waiting.emplace_back(receiver_for(name.c_str()), NDIlib_recv_destroy);
    }
    // Past the first reads, and past the time a fresh registry counts as settled.
    std::this_thread::sleep_for(std::chrono::seconds(2));
    double cpu = 0;
    for (auto _ : state) {
        // This thread sleeps through the interval, so nearly all the processor time in the
        // difference comes from the other threads of the process.
        const double before = process_cpu_seconds();
        std::this_thread::sleep_for(std::chrono::seconds(1));
        cpu += process_cpu_seconds() - before;
    }
    // An iteration lasts about a second, so 0.006 s of processor time over three iterations gives
    // 1000 * 0.006 / 3 = 2 ms per second.
    state.counters["cpu_ms_per_second"] = 1000 * cpu / static_cast<double>(state.iterations());
}
BENCHMARK(BM_WaitingReceivers)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
