#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "loopback/registry.h"

namespace ndi_test_source {

struct Options {
    // the source on the network
    std::string name;
    std::vector<std::string> groups;
    std::string address = "127.0.0.1";
    ndi_loopback::Reach reach = ndi_loopback::Reach::mdns;
    std::vector<std::string> discovery_servers;

    // video
    bool video = true;
    int width = 1920, height = 1080;
    int rate_n = 30000, rate_d = 1001;
    bool fields = false;
    std::string fourcc = "SHQ0";
    int clip_frames = 30;
    std::string video_frames;  // file or folder of compressed frames; empty: make a clip
    std::string cache_dir;
    std::string video_control;  // file naming a format to switch to while running

    // audio
    bool audio = true;
    std::vector<float> audio_levels = {0.5f, -0.25f};
    int audio_channels = 0;  // 0: one per level
    double audio_tone_hz = 0;
    int audio_samples = 1602;

    // tally metadata
    std::string tally = "<ndi_tally_echo on_program=\"true\" on_preview=\"false\"/>";
    int tally_interval_ms = 1000;

    // life cycle
    bool start_withdrawn = false;
    bool start_paused = false;
    double exit_after_s = 0;  // 0: run until told
};

// A format change read from the video control file: "WxH [N/D] [fields|progressive]",
// words apart by blanks; what is left out stays as in o. False, with the
// reason in error, when the text is not such a change.
bool apply_video_change(std::string_view text, Options& o, std::string& error);

// Parses the command line; nullopt after printing the usage (and the reason,
// with exit_status 2; after --help, 0).
std::optional<Options> parse_options(int argc, char** argv, int& exit_status);

}  // namespace ndi_test_source
