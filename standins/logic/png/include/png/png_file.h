#pragma once

// Host build only: 8-bit PNG pictures, grey (1 channel) or RGB (3 channels),
// rows top first with no padding between them.

#include <cstdint>
#include <string>
#include <vector>

namespace png {

struct PngPicture {
    unsigned width = 0;
    unsigned height = 0;
    unsigned channels = 0;        // 1 grey, 3 RGB
    std::vector<uint8_t> pixels;  // width x height x channels bytes
};

// Writes the picture; the file is replaced whole. On failure the file is left
// as it was and `error` says why.
bool write_png_file(const std::string& path, const PngPicture& picture, std::string& error);

// Reads an 8-bit grey or RGB PNG file (other kinds are converted to RGB).
// False with `error` set when it cannot be read.
bool read_png_file(const std::string& path, PngPicture& picture, std::string& error);

}  // namespace png
