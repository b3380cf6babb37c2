/*
 * Wraps pictures, generated sound and text as frames ready for sending. The three builders fill a
 * payload and pass it through frame_of(), which sets the header fields common to them, then add
 * what their kind needs. The results are shared and constant, so one frame can stand in several
 * queues without being copied.
 */
#include "frames.h"

#include <cmath>
#include <cstring>
#include <numbers>

#include "ndi/ndi_lib.h"

namespace ndi_test_source {

using ndi_loopback::Frame;
using ndi_loopback::FrameKind;
using ndi_loopback::Payload;

namespace {

Frame frame_of(FrameKind kind, Payload payload) {
    Frame frame;
    frame.header.magic = ndi_loopback::kFrameMagic;
    frame.header.kind = kind;
    // Read before the payload is moved away below; it excludes the extra zero byte that of_size()
    // appends.
    frame.header.payload_size = static_cast<uint32_t>(payload.size);
    frame.header.timecode = NDIlib_send_timecode_synthesize;
    frame.payload = std::move(payload);
    return frame;
}

}  // namespace

// The text must have at least four characters; those after the fourth are ignored.
uint32_t fourcc_code(const std::string& text) {
    return NDI_LIB_FOURCC(text[0], text[1], text[2], text[3]);
}

std::vector<std::shared_ptr<const Frame>> video_frames(const Options& options,
                                                       std::vector<Payload> pictures) {
    std::vector<std::shared_ptr<const Frame>> frames;
    for (size_t i = 0; i < pictures.size(); ++i) {
        Frame frame = frame_of(FrameKind::video, std::move(pictures[i]));
        auto& h = frame.header;
        h.xres = options.width;
        h.yres = options.fields ? options.height / 2 : options.height;
        h.fourcc = fourcc_code(options.fourcc);
        h.frame_rate_n = options.rate_n;
        h.frame_rate_d = options.rate_d;
        // Uses the full frame height even for fields: a 1920x1080 source sends 540-line fields,
        // yet its ratio stays about 1.78.
        h.picture_aspect_ratio =
            static_cast<float>(options.width) / static_cast<float>(options.height);
        h.frame_format_type = !options.fields ? NDIlib_frame_format_type_progressive
                              : i % 2 == 0    ? NDIlib_frame_format_type_field_0
                                              : NDIlib_frame_format_type_field_1;
        frames.push_back(std::make_shared<const Frame>(std::move(frame)));
    }
    return frames;
}

std::shared_ptr<const Frame> audio_frame(const Options& options, int64_t first_sample) {
    const int channels = options.audio_channels;
    const int samples = options.audio_samples;
    std::vector<float> planes(static_cast<size_t>(channels) * static_cast<size_t>(samples));
    for (int c = 0; c < channels; ++c) {
        // Channels beyond the list repeat its last level: with levels 0.5 and 0.1, channels 1, 2
        // and 3 all get 0.1. The list must not be empty, as size() - 1 would wrap.
        const float level = options.audio_levels[std::min<size_t>(static_cast<size_t>(c),
                                                                  options.audio_levels.size() - 1)];
        for (int s = 0; s < samples; ++s) {
            double value = level;
            // Counting from first_sample keeps the phase running across frames, provided the
            // caller advances it by the samples sent. Without a tone the samples hold the constant
            // level.
            if (options.audio_tone_hz > 0)
                value *= std::sin(2 * std::numbers::pi * options.audio_tone_hz *
                                  static_cast<double>(first_sample + s) / kAudioSampleRate);
            // With 1600 samples per channel, channel 1 starts at index 1600.
            planes[static_cast<size_t>(c) * static_cast<size_t>(samples) + static_cast<size_t>(s)] =
                static_cast<float>(value);
        }
    }
    auto payload = Payload::of_size(planes.size() * sizeof(float));
    std::memcpy(payload.bytes.get(), planes.data(), payload.size);
    Frame frame = frame_of(FrameKind::audio, std::move(payload));
    frame.header.sample_rate = kAudioSampleRate;
    frame.header.no_channels = channels;
    frame.header.no_samples = samples;
    return std::make_shared<const Frame>(std::move(frame));
}

std::shared_ptr<const Frame> metadata_frame(const std::string& text) {
    // The size leaves out the terminator, which of_size() has already placed after the text.
    auto payload = Payload::of_size(text.size());
    std::memcpy(payload.bytes.get(), text.data(), text.size());
    return std::make_shared<const Frame>(frame_of(FrameKind::metadata, std::move(payload)));
}

}  // namespace ndi_test_source
