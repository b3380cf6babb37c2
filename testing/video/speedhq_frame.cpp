/*
 * Loads an encoded test frame, finds where its four slices start and describes it as an NDI video
 * frame.
 */
#include "speedhq_frame.h"

#include <fstream>
#include <iterator>
#include <stdexcept>

std::string test_frame_path(const std::string& name) {
    return std::string(VIDEO_TEST_FRAMES) + "/" + name + ".shq";
}

std::vector<uint8_t> read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + path);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

SpeedHqFrame SpeedHqFrame::load(const std::string& name) {
    SpeedHqFrame f;
    f.bytes = read_file(test_frame_path(name));
    uint32_t pos = 4;
    for (uint32_t& start : f.slice_start) {
        start = pos;
        // A slice opens with its length in three bytes, lowest first, and that length includes
        // them. Bytes 10 27 00 (hex) mean 10000, so after a first slice at 4 the second starts at
        // 10004. at() throws if the file ends too early.
        pos += f.bytes.at(pos) | f.bytes.at(pos + 1) << 8 | f.bytes.at(pos + 2) << 16;
    }
    f.end = pos;
    // The loop checks only the length bytes, so a last slice that runs past the file is caught
    // here.
    if (f.end > f.bytes.size()) throw std::runtime_error(name + " is not a whole frame");
    return f;
}

NDIlib_video_frame_v2_t SpeedHqFrame::description(int xres, int yres,
                                                  NDIlib_FourCC_video_type_e fourcc,
                                                  NDIlib_frame_format_type_e type, int rate_n,
                                                  int rate_d) {
    NDIlib_video_frame_v2_t d{};
    d.xres = xres;
    d.yres = yres;
    d.FourCC = fourcc;
    d.frame_rate_N = rate_n;
    d.frame_rate_D = rate_d;
    d.frame_format_type = type;
    d.timecode = NDIlib_send_timecode_synthesize;
    // Points into this object, which must outlive the description with its bytes unchanged.
    d.p_data = bytes.data();
    d.data_size_in_bytes = static_cast<int>(bytes.size());
    return d;
}
