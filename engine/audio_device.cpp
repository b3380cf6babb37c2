/*
 * Opens the ALSA playback device, configures it from a table of steps, and later closes it and
 * frees the audio buffers. A failed open or step returns 1 with pAudioPlayerHandle null. The
 * handle and both buffers are used by the audio thread, so start_audio opens the device before
 * creating that thread and stop_audio joins it before the teardown.
 */
#include <cstdio>

#include "NdiReceiver.h"
#include "audio_samples.h"

namespace {

// The hardware set-up, in the order it is applied; the first step that fails
// is named in the error line.
struct hw_step {
    const char* name;
    int (*apply)(snd_pcm_t* pcm, snd_pcm_hw_params_t* params);
};

// The first entry fills params with all the device can do, the middle ones narrow it, and the last
// installs the result and prepares the device for writing.
constexpr hw_step kHwSteps[] = {
    {"snd_pcm_hw_params_any",
     [](snd_pcm_t* pcm, snd_pcm_hw_params_t* params) {
         return snd_pcm_hw_params_any(pcm, params);
     }},
    {"snd_pcm_hw_params_set_access",
     [](snd_pcm_t* pcm, snd_pcm_hw_params_t* params) {
         return snd_pcm_hw_params_set_access(pcm, params, SND_PCM_ACCESS_RW_INTERLEAVED);
     }},
    {"snd_pcm_hw_params_set_format",
     [](snd_pcm_t* pcm, snd_pcm_hw_params_t* params) {
         return snd_pcm_hw_params_set_format(pcm, params, NdiReceiver::PcmFormat);
     }},
    {"snd_pcm_hw_params_set_channels",
     [](snd_pcm_t* pcm, snd_pcm_hw_params_t* params) {
         return snd_pcm_hw_params_set_channels(pcm, params, NdiReceiver::NumChannelsPerAudioDevice);
     }},
    {"snd_pcm_hw_params_set_rate",
     [](snd_pcm_t* pcm, snd_pcm_hw_params_t* params) {
         // The final 0 demands exactly this rate, so a device without it fails here instead of
         // playing at a neighbouring one.
         return snd_pcm_hw_params_set_rate(pcm, params, NdiReceiver::AudioSampleRate, 0);
     }},
    {"snd_pcm_hw_params_set_period_size_near",
     [](snd_pcm_t* pcm, snd_pcm_hw_params_t* params) {
         // ALSA may pick another period size and store it in frames, which is then dropped; the
         // audio thread writes 480-frame blocks either way.
         snd_pcm_uframes_t frames = audio_samples::kPeriodFrames;
         int dir = 0;
         return snd_pcm_hw_params_set_period_size_near(pcm, params, &frames, &dir);
     }},
    {"snd_pcm_hw_params",
     [](snd_pcm_t* pcm, snd_pcm_hw_params_t* params) { return snd_pcm_hw_params(pcm, params); }},
};

}  // namespace

int NdiReceiver::initialiseAudioDevice() { return initialiseAudioDevice(DeviceName); }

int NdiReceiver::initialiseAudioDevice(const char* deviceName) {
    if (deviceName == nullptr) {
        // The dual-output program learns its device when the decoder memory is mapped.
        std::fputs("Failed to open headset audio device: no device chosen yet\n", stderr);
        return 1;
    }
    int err = snd_pcm_open(&pAudioPlayerHandle, deviceName, SND_PCM_STREAM_PLAYBACK, 0);
    if (!m_stProfile.audio_with_video) std::printf("DeviceName = %s\n", deviceName);
    if (err < 0) {
        std::fprintf(stderr, "Failed to open headset audio device '%s': %s\n", deviceName,
                     snd_strerror(err));
        pAudioPlayerHandle = nullptr;
        return 1;
    }
    snd_pcm_hw_params_t* params = nullptr;
    // This is stack storage, so no return path has to free it.
    snd_pcm_hw_params_alloca(&params);
    for (const hw_step& step : kHwSteps) {
        err = step.apply(pAudioPlayerHandle, params);
        if (err < 0) {
            std::fprintf(stderr, "'%s' failed: %s\n", step.name, snd_strerror(err));
            snd_pcm_close(pAudioPlayerHandle);
            pAudioPlayerHandle = nullptr;
            return 1;
        }
    }
    return 0;
}

// Works from any state: deleting null does nothing and the handle is tested, so stop_audio may run
// twice or after a failed start.
int NdiReceiver::deinitialiseAudioDevice() {
    std::puts("audio_frame_32bppf_interleaved.p_data = NULL");
    delete[] audio_frame_32bppf_interleaved.p_data;
    audio_frame_32bppf_interleaved.p_data = nullptr;
    // Must fall to 0 together with the pointer, because reserve_audio_buffers allocates only above
    // the recorded capacity and would otherwise leave the next run a null buffer.
    m_nInterleavedCapacity = 0;
    std::puts("delete[] pInputData");
    delete[] pInputData;
    pInputData = nullptr;
    m_nInputDataCapacity = 0;
    if (pAudioPlayerHandle != nullptr) {
        snd_pcm_close(pAudioPlayerHandle);
        pAudioPlayerHandle = nullptr;
    }
    return 0;
}
