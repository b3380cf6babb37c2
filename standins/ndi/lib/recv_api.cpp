// Receiving: NDIlib_recv_* on top of the loopback network's receiver.

#include <atomic>
#include <chrono>
#include <map>
#include <mutex>

#include "lib/call_log.h"
#include "lib/timestamps.h"
#include "loopback/receiver.h"
#include "ndi/ndi_lib.h"

using ndi_call_log::text_or_null;
using namespace ndi_loopback;

// One receiver together with the frame memory its caller holds. A capture lends a payload out, and
// the matching free call passes it back to the receiver for reuse. Payloads still on loan go with
// the instance, so their pointers end there.
struct NDIlib_recv_instance_type {
    NDIlib_recv_instance_type(int id_, const Registry& registry, NetworkConfig network,
                              ReceiveFilter filter, Target target)
        : id(id_), receiver(registry, std::move(network), filter, std::move(target)) {}

    const int id;  // numbers receivers in the call log
    LoopbackReceiver receiver;
    // Guards only the map below, so that captures and free calls may come from different threads.
    std::mutex lent_mutex;
    // Frame memory handed to the caller, kept until the matching free call and
    // then used again for a later frame.
    std::map<const void*, Payload> lent;

    // Memory from new[] is aligned for any fundamental type, so the caller may
    // read it as floats (audio) as well as bytes.
    void* lend(Payload payload) {
        static_assert(alignof(float) <= __STDCPP_DEFAULT_NEW_ALIGNMENT__);
        // Taken before the move, which leaves the payload without its memory. The address is also
        // the map key, as it is all that a free call brings back.
        void* data = payload.bytes.get();
        std::lock_guard lock(lent_mutex);
        lent[data] = std::move(payload);
        return data;
    }
    void give_back(const void* data) {
        if (data == nullptr) return;
        std::unique_lock lock(lent_mutex);
        // Takes the entry out without destroying its payload, so the lock can be dropped before
        // the receiver is called. An address that is not on loan gives an empty node and is
        // ignored.
        auto node = lent.extract(data);
        lock.unlock();
        if (node) receiver.recycle(std::move(node.mapped()));
    }
};

namespace {

std::atomic<int> next_receiver_id{1};

// A null source gives a target left at its defaults. Name and address are each optional, so a
// source may set just one of them.
Target target_of(const NDIlib_source_t* source) {
    Target target;
    if (source == nullptr) return target;
    if (source->p_ndi_name != nullptr) target.name = source->p_ndi_name;
    if (source->p_url_address != nullptr) target.url = source->p_url_address;
    return target;
}

// A null source is logged as null, which keeps it apart from a source whose two fields are null.
nlohmann::ordered_json source_json(const NDIlib_source_t* source) {
    if (source == nullptr) return nullptr;
    return {{"name", text_or_null(source->p_ndi_name)},
            {"url", text_or_null(source->p_url_address)}};
}

// This library hands video over only as it travels, still compressed; it
// never decodes. Fields are kept only for receivers that allow them.
ReceiveFilter filter_of(const NDIlib_recv_create_v3_t* settings) {
    ReceiveFilter filter;
    // Without settings no colour format was asked for, so video is off, while audio keeps the
    // filter's default.
    if (settings == nullptr) {
        filter.video = false;
        return filter;
    }
    const bool metadata_only = settings->bandwidth == NDIlib_recv_bandwidth_metadata_only;
    const bool audio_only = settings->bandwidth == NDIlib_recv_bandwidth_audio_only;
    // Compressed colour with audio-only bandwidth gives audio but no video; with metadata-only
    // bandwidth both are off.
    filter.video = settings->color_format == NDIlib_recv_color_format_compressed &&
                   !metadata_only && !audio_only;
    filter.video_fields = settings->allow_video_fields;
    filter.audio = !metadata_only;
    return filter;
}

// Logs the settings as the caller passed them, before they are turned into a filter and a target,
// so a test sees the raw values.
void log_create(int id, const NDIlib_recv_create_v3_t* settings, const char* config) {
    nlohmann::ordered_json line = {{"call", "recv_create_v4"}, {"recv", id}};
    if (settings == nullptr) {
        line["settings"] = nullptr;
    } else {
        line["source"] = source_json(&settings->source_to_connect_to);
        line["color_format"] = static_cast<int>(settings->color_format);
        line["bandwidth"] = static_cast<int>(settings->bandwidth);
        line["allow_video_fields"] = settings->allow_video_fields;
        line["recv_name"] = text_or_null(settings->p_ndi_recv_name);
    }
    line["config"] = text_or_null(config);
    ndi_call_log::write(std::move(line));
}

}  // namespace

extern "C" {

// The number is taken and the call logged before anything can throw, so a failed create is on
// record too. The caller sees the failure as a null instance.
NDIlib_recv_instance_t NDIlib_recv_create_v4(const NDIlib_recv_create_v3_t* p_create_settings,
                                             const char* p_config_data) {
    const int id = next_receiver_id++;
    if (ndi_call_log::enabled()) log_create(id, p_create_settings, p_config_data);
    try {
        return new NDIlib_recv_instance_type(
            id, Registry::current(), parse_network_config(p_config_data),
            filter_of(p_create_settings),
            target_of(p_create_settings ? &p_create_settings->source_to_connect_to : nullptr));
    } catch (...) {
        return nullptr;
    }
}

void NDIlib_recv_destroy(NDIlib_recv_instance_t p_instance) {
    if (p_instance == nullptr) return;
    if (ndi_call_log::enabled())
        ndi_call_log::write({{"call", "recv_destroy"}, {"recv", p_instance->id}});
    delete p_instance;
}

// Points an existing receiver at another source and keeps the instance, so frames already lent
// stay valid. There is no result to report a failure with, so exceptions end here.
void NDIlib_recv_connect(NDIlib_recv_instance_t p_instance, const NDIlib_source_t* p_src) {
    if (p_instance == nullptr) return;
    if (ndi_call_log::enabled())
        ndi_call_log::write(
            {{"call", "recv_connect"}, {"recv", p_instance->id}, {"source", source_json(p_src)}});
    try {
        p_instance->receiver.repoint(target_of(p_src));
    } catch (...) {
    }
}

// An instance has a single receiver, so the count is 0 or 1, and 0 for a null instance.
int NDIlib_recv_get_no_connections(NDIlib_recv_instance_t p_instance) {
    return p_instance != nullptr && p_instance->receiver.connected() ? 1 : 0;
}

// Takes one frame from the receiver and fills only the struct of its kind. The payload moves into
// the lent map without a copy, and the caller reads it through p_data until the matching free
// call.
NDIlib_frame_type_e NDIlib_recv_capture_v2(NDIlib_recv_instance_t p_instance,
                                           NDIlib_video_frame_v2_t* p_video_data,
                                           NDIlib_audio_frame_v2_t* p_audio_data,
                                           NDIlib_metadata_frame_t* p_metadata,
                                           uint32_t timeout_in_ms) {
    // A null pointer means that the kind is not wanted. The switch below writes through the
    // matching pointer unchecked, so it relies on take returning only kinds asked for here.
    const KindSet kinds{p_video_data != nullptr, p_audio_data != nullptr, p_metadata != nullptr};
    if (p_instance == nullptr || !kinds.any()) return NDIlib_frame_type_none;
    std::optional<Frame> frame;
    // An exception leaves the frame empty, so the caller sees it as no frame, just like a timeout.
    try {
        frame = p_instance->receiver.take(kinds, std::chrono::milliseconds(timeout_in_ms));
    } catch (...) {
    }
    if (!frame) return NDIlib_frame_type_none;
    const FrameHeader& h = frame->header;
    // Read before the cases below move the payload away.
    const int size = static_cast<int>(frame->payload.size);
    switch (h.kind) {
        // Each case first resets the caller's struct, so fields that get no value here hold their
        // defaults and nothing stays from an earlier frame.
        case FrameKind::video:
            *p_video_data = NDIlib_video_frame_v2_t{};
            p_video_data->xres = h.xres;
            p_video_data->yres = h.yres;
            p_video_data->FourCC = static_cast<NDIlib_FourCC_video_type_e>(h.fourcc);
            p_video_data->frame_rate_N = h.frame_rate_n;
            p_video_data->frame_rate_D = h.frame_rate_d;
            p_video_data->picture_aspect_ratio = h.picture_aspect_ratio;
            p_video_data->frame_format_type =
                static_cast<NDIlib_frame_format_type_e>(h.frame_format_type);
            p_video_data->timecode = received_timecode(h.timecode);
            // This is the time of the capture, whereas the time code is the sender's own unless it
            // asked for a synthesized one.
            p_video_data->timestamp = now_in_100ns();
            p_video_data->data_size_in_bytes = size;
            p_video_data->p_data =
                static_cast<uint8_t*>(p_instance->lend(std::move(frame->payload)));
            return NDIlib_frame_type_video;
        case FrameKind::audio:
            *p_audio_data = NDIlib_audio_frame_v2_t{};
            p_audio_data->sample_rate = h.sample_rate;
            p_audio_data->no_channels = h.no_channels;
            p_audio_data->no_samples = h.no_samples;
            p_audio_data->timecode = received_timecode(h.timecode);
            p_audio_data->timestamp = now_in_100ns();
            // The channels lie one after the other, not interleaved: with 1600 samples the stride
            // is 6400 bytes, so the second channel starts at byte 6400.
            p_audio_data->channel_stride_in_bytes = h.no_samples * static_cast<int>(sizeof(float));
            p_audio_data->p_data = static_cast<float*>(p_instance->lend(std::move(frame->payload)));
            return NDIlib_frame_type_audio;
        case FrameKind::metadata:
            *p_metadata = NDIlib_metadata_frame_t{};
            p_metadata->length = size + 1;  // the SDK counts the terminating zero
            p_metadata->timecode = received_timecode(h.timecode);
            p_metadata->p_data = static_cast<char*>(p_instance->lend(std::move(frame->payload)));
            return NDIlib_frame_type_metadata;
    }
    // Reached only for a kind outside the three cases; nothing is lent then, and the payload goes
    // with the local frame.
    return NDIlib_frame_type_none;
}

// Only p_data is used, as the key of the loan, so the caller must pass it back unchanged; the
// other fields do not matter.
void NDIlib_recv_free_video_v2(NDIlib_recv_instance_t p_instance,
                               const NDIlib_video_frame_v2_t* p_video_data) {
    if (p_instance != nullptr && p_video_data != nullptr)
        p_instance->give_back(p_video_data->p_data);
}

void NDIlib_recv_free_audio_v2(NDIlib_recv_instance_t p_instance,
                               const NDIlib_audio_frame_v2_t* p_audio_data) {
    if (p_instance != nullptr && p_audio_data != nullptr)
        p_instance->give_back(p_audio_data->p_data);
}

// Metadata takes the same way back as video and audio, as the loans of all three kinds share one
// map.
void NDIlib_recv_free_metadata(NDIlib_recv_instance_t p_instance,
                               const NDIlib_metadata_frame_t* p_metadata) {
    if (p_instance != nullptr && p_metadata != nullptr) p_instance->give_back(p_metadata->p_data);
}

}  // extern "C"
