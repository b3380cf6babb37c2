#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "ndi/ndi_lib.h"

// A real SpeedHQ frame made by ffmpeg (see engine/tests/video/CMakeLists.txt),
// with its slice layout worked out independently of the engine.
struct SpeedHqFrame {
    std::vector<uint8_t> bytes;
    uint32_t slice_start[4] = {};
    uint32_t end = 0;  // E: where the fourth slice ends

    static SpeedHqFrame load(const std::string& name);  // e.g. "shq2_1920x1080"

    NDIlib_video_frame_v2_t description(
        int xres, int yres, NDIlib_FourCC_video_type_e fourcc,
        NDIlib_frame_format_type_e type = NDIlib_frame_format_type_progressive, int rate_n = 30000,
        int rate_d = 1000);
};

std::string test_frame_path(const std::string& name);
std::vector<uint8_t> read_file(const std::string& path);
