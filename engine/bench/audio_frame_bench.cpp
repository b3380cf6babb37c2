// Speed of the audio thread's per-frame work on 1600-sample stereo frames:
// interleave, convert to packed 24-bit, put into the ring and take whole
// periods out, against memcpy of the frame's float bytes. Run by hand on a
// release build: audio_frame_bench [frames]
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <numbers>
#include <vector>

#include "NdiReceiver.h"
#include "audio_samples.h"

namespace {

constexpr int kSamples = 1600;
constexpr int kChannels = 2;
constexpr uint32_t kRingBytes = 0x100000;
constexpr uint32_t kPeriodBytes = audio_samples::kPeriodFrames * audio_samples::kFrameBytes;

// Keeps the compiler from dropping work whose result nothing reads.
void keep(const void* p) { asm volatile("" : : "g"(p) : "memory"); }

// Reads the clock once before and once after the whole loop, so its cost does not weigh on each
// frame. Taking the callable as a template parameter lets the compiler inline it into the loop.
template <typename Work>
double seconds_for(int frames, Work work) {
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < frames; ++i) work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

int main(int argc, char** argv) {
    // The default of 20000 frames stands for about 667 seconds of audio at 48 kHz. Text without a
    // leading number gives 0 and so ends in the usage message, as negative counts do.
    const int frames = argc > 1 ? std::atoi(argv[1]) : 20000;
    if (frames <= 0) {
        std::fprintf(stderr, "usage: audio_frame_bench [frames]\n");
        return 1;
    }

    std::vector<float> planar(kSamples * kChannels);
    // Both channels get the same 1 kHz tone at half scale, stored as two runs of 1600 floats.
    for (int c = 0; c < kChannels; ++c)
        for (int s = 0; s < kSamples; ++s)
            planar[c * kSamples + s] =
                0.5f * static_cast<float>(std::sin(2 * std::numbers::pi * 1000 * s / 48000.0));
    NDIlib_audio_frame_v2_t frame{};
    frame.sample_rate = 48000;
    frame.no_channels = kChannels;
    frame.no_samples = kSamples;
    frame.p_data = planar.data();
    frame.channel_stride_in_bytes = kSamples * static_cast<int>(sizeof(float));

    std::vector<float> interleaved(kSamples * kChannels);
    NDIlib_audio_frame_interleaved_32f_t interleaved_frame{};
    interleaved_frame.p_data = interleaved.data();
    std::vector<uint8_t> packed(kSamples * audio_samples::kFrameBytes);
    std::vector<uint8_t> storage(kRingBytes);
    std::mutex lock;
    // Declared after storage and lock because it points to both; destruction in reverse order
    // removes the ring first.
    const auto ring = NdiReceiver::ring_buffer_init(storage.data(), kRingBytes, &lock);
    std::vector<uint8_t> periods(kRingBytes);

    // State carries over between calls: 9600 bytes go in each time, and three calls take out 3, 3
    // and 4 periods of 2880 bytes, leaving the ring empty again.
    const double work = seconds_for(frames, [&] {
        NDIlib_util_audio_to_interleaved_32f_v2(&frame, &interleaved_frame);
        audio_samples::pack_s24(interleaved.data(), packed.data(), interleaved.size());
        NdiReceiver::ring_buffer_put(ring.get(), packed.data(), packed.size());
        const uint32_t fill = NdiReceiver::ring_buffer_len(ring.get());
        NdiReceiver::ring_buffer_get(ring.get(), periods.data(),
                                     fill / kPeriodBytes * kPeriodBytes);
        // Passing the address makes the taken bytes count as used, so the compiler must really
        // produce them.
        keep(periods.data());
    });

    std::vector<float> copy(planar.size());
    // Runs for the same number of frames as the work, so the two times can be divided directly.
    const double plain_copy = seconds_for(frames, [&] {
        std::memcpy(copy.data(), planar.data(), planar.size() * sizeof(float));
        keep(copy.data());
    });

    // Converted to double before multiplying, because 2000000 frames of 1600 samples would already
    // exceed a 32-bit int. Counting per channel makes 48000 samples one second of audio, the basis
    // of the real-time factor.
    const double samples = static_cast<double>(frames) * kSamples;
    std::printf("%d frames of %d samples x %d channels\n", frames, kSamples, kChannels);
    std::printf("per-frame work: %.3g samples per channel per second (%.0f x real time)\n",
                samples / work, samples / work / 48000.0);
    std::printf("memcpy of the %zu float bytes: %.3g samples per channel per second\n",
                planar.size() * sizeof(float), samples / plain_copy);
    std::printf("work takes %.1f x the time of memcpy\n", work / plain_copy);
    return 0;
}
