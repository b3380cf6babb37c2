#pragma once

// The frames a test source sends, as they travel on the loopback network.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "loopback/wire.h"
#include "options.h"

namespace ndi_test_source {

inline constexpr int kAudioSampleRate = 48000;

uint32_t fourcc_code(const std::string& text);

// The compressed pictures as video frames; with fields they alternate field 0
// and field 1, each half the frame's height, at the frame's rate.
std::vector<std::shared_ptr<const ndi_loopback::Frame>> video_frames(
    const Options& options, std::vector<ndi_loopback::Payload> pictures);

// Planar float audio: sample n of channel c is the channel's level, times
// sin(2 pi tone n / 48000) when a tone is asked for.
std::shared_ptr<const ndi_loopback::Frame> audio_frame(const Options& options,
                                                       int64_t first_sample);

std::shared_ptr<const ndi_loopback::Frame> metadata_frame(const std::string& text);

}  // namespace ndi_test_source
