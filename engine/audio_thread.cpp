#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <new>
#include <vector>

#include "NdiReceiver.h"
#include "audio_samples.h"

namespace {

constexpr uint32_t kRingBufferBytes = 0x100000;  // about 3.6 s
constexpr snd_pcm_uframes_t kPeriodFrames = audio_samples::kPeriodFrames;
constexpr uint32_t kPeriodBytes = kPeriodFrames * audio_samples::kFrameBytes;
constexpr uint32_t kStartBytes = 10 * kPeriodBytes;  // 100 ms gathered before writing starts
constexpr int kSilentPeriodsAfterUnderrun = 5;
constexpr snd_pcm_sframes_t kLatencyLimitFrames = 14400;  // 300 ms
constexpr uint32_t kCaptureTimeoutMs = 42;

}  // namespace

bool NdiReceiver::runAudio() {
    std::unique_ptr<uint8_t[]> storage(new (std::nothrow) uint8_t[kRingBufferBytes]);
    if (!storage) {
        std::fputs("Failed to malloc memory.\n", stderr);
        return false;
    }
    std::mutex ring_lock;
    const std::unique_ptr<ring_buffer> ring =
        ring_buffer_init(storage.get(), kRingBufferBytes, &ring_lock);
    if (!ring) {
        std::fputs("Failed to init ring buffer.\n", stderr);
        return false;
    }
    auto pSilentData = std::make_unique<uint8_t[]>(kPeriodBytes);
    std::puts("audio start ");

    int alsa_launch_safe_flag = 0;  // 1 while playing: every whole period is written at once
    while (audio_running) {
        // Taken anew for every capture: failover and switch-back change it.
        const NDIlib_recv_instance_t recv = m_pRunningNDI_recv;
        if (recv == nullptr) {
            std::this_thread::sleep_for(std::chrono::milliseconds(kCaptureTimeoutMs));
            continue;
        }
        if (NDIlib_recv_capture_v2(recv, nullptr, &audio_frame, nullptr, kCaptureTimeoutMs) ==
            NDIlib_frame_type_audio)
            queue_audio_frame(*ring, recv);
        const uint32_t fill = ring_buffer_len(ring.get());
        if (fill >= kStartBytes || (alsa_launch_safe_flag == 1 && fill >= kPeriodBytes))
            write_due_periods(*ring, fill, pSilentData.get(), alsa_launch_safe_flag);
        limit_latency();
    }

    pSilentData.reset();
    std::puts("delete [] pSilentData");
    std::puts("runAudio end");
    return true;
}

void NdiReceiver::queue_audio_frame(ring_buffer& ring, NDIlib_recv_instance_t recv) {
    // A copy plays at most two channels; the record handed back stays as captured.
    NDIlib_audio_frame_v2_t frame = audio_frame;
    frame.no_channels = std::min(frame.no_channels, NumChannelsPerAudioDevice);
    if (frame.no_channels > 0 && frame.no_samples > 0) {
        const auto samples = static_cast<size_t>(frame.no_samples);
        reserve_audio_buffers(samples);
        NDIlib_util_audio_to_interleaved_32f_v2(&frame, &audio_frame_32bppf_interleaved);
        if (frame.no_channels == 1)
            audio_samples::pack_mono_as_stereo_s24(audio_frame_32bppf_interleaved.p_data,
                                                   pInputData, samples);
        else
            audio_samples::pack_s24(audio_frame_32bppf_interleaved.p_data, pInputData,
                                    samples * audio_samples::kChannels);
        const size_t bytes = samples * audio_samples::kFrameBytes;
        ring_buffer_put(&ring, pInputData,
                        static_cast<uint32_t>(std::min<size_t>(bytes, kRingBufferBytes)));
    }
    NDIlib_recv_free_audio_v2(recv, &audio_frame);
}

// Grows the interleaved and the packed buffer to a frame of this many samples
// per channel; they are kept across frames.
void NdiReceiver::reserve_audio_buffers(size_t samples) {
    const size_t floats = samples * audio_samples::kChannels;
    if (floats > m_nInterleavedCapacity) {
        delete[] audio_frame_32bppf_interleaved.p_data;
        audio_frame_32bppf_interleaved.p_data = new float[floats];
        m_nInterleavedCapacity = floats;
    }
    const size_t bytes = samples * audio_samples::kFrameBytes;
    if (bytes > m_nInputDataCapacity) {
        delete[] pInputData;
        pInputData = new uint8_t[bytes];
        m_nInputDataCapacity = bytes;
    }
}

void NdiReceiver::write_due_periods(ring_buffer& ring, uint32_t fill, const uint8_t* silence,
                                    int& alsa_launch_safe_flag) {
    const uint32_t periods = fill / kPeriodBytes;
    std::vector<uint8_t> scratch(static_cast<size_t>(periods) * kPeriodBytes);
    ring_buffer_get(&ring, scratch.data(), periods * kPeriodBytes);
    alsa_launch_safe_flag = 1;
    for (uint32_t i = 0; i < periods; ++i) {
        ptemp = scratch.data() + static_cast<size_t>(i) * kPeriodBytes;
        if (snd_pcm_writei(pAudioPlayerHandle, ptemp, kPeriodFrames) != -EPIPE) continue;
        // This period is lost; a little silence refills the device, and writing
        // waits until 100 ms have gathered again.
        std::puts("underrun occurred");
        snd_pcm_prepare(pAudioPlayerHandle);
        for (int s = 0; s < kSilentPeriodsAfterUnderrun; ++s) {
            if (snd_pcm_writei(pAudioPlayerHandle, silence, kPeriodFrames) == -EPIPE) {
                std::puts("silent underrun occurred");
                snd_pcm_prepare(pAudioPlayerHandle);
            }
        }
        alsa_launch_safe_flag = 0;
    }
    ptemp = nullptr;  // the scratch buffer goes now
}

// A device that falls too far behind drops what it has queued.
void NdiReceiver::limit_latency() {
    snd_pcm_sframes_t delay = 0;
    if (snd_pcm_delay(pAudioPlayerHandle, &delay) == 0 && delay > kLatencyLimitFrames) {
        std::puts("latency reset happened");
        snd_pcm_reset(pAudioPlayerHandle);
    }
}
