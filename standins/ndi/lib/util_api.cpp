// Library start and end, and the audio layout helper.

#include <cstring>

#include "lib/call_log.h"
#include "ndi/ndi_lib.h"

extern "C" {

// Every machine can run the loopback network.
bool NDIlib_initialize(void) {
    if (ndi_call_log::enabled()) ndi_call_log::write({{"call", "initialize"}});
    return true;
}

// Receivers and finders end with their own destroy calls; nothing is global.
void NDIlib_destroy(void) {
    if (ndi_call_log::enabled()) ndi_call_log::write({{"call", "destroy"}});
}

void NDIlib_util_audio_to_interleaved_32f_v2(const NDIlib_audio_frame_v2_t* p_src,
                                             NDIlib_audio_frame_interleaved_32f_t* p_dst) {
    if (p_src == nullptr || p_dst == nullptr) return;
    p_dst->sample_rate = p_src->sample_rate;
    p_dst->no_channels = p_src->no_channels;
    p_dst->no_samples = p_src->no_samples;
    p_dst->timecode = p_src->timecode;
    if (p_src->p_data == nullptr || p_dst->p_data == nullptr) return;
    const auto* planes = reinterpret_cast<const unsigned char*>(p_src->p_data);
    for (int channel = 0; channel < p_src->no_channels; ++channel) {
        const auto* plane = planes + static_cast<size_t>(channel) *
                                         static_cast<size_t>(p_src->channel_stride_in_bytes);
        for (int sample = 0; sample < p_src->no_samples; ++sample) {
            float value;
            std::memcpy(&value, plane + static_cast<size_t>(sample) * sizeof(float), sizeof value);
            p_dst->p_data[static_cast<size_t>(sample) * static_cast<size_t>(p_src->no_channels) +
                          static_cast<size_t>(channel)] = value;
        }
    }
}

}  // extern "C"
