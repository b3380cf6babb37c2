/*
 * Enlarges the text memory by a whole factor and saves it as a PNG, with set pixels as 255 and
 * clear ones as 0.
 */
#include "png/png_file.h"
#include "text_memory/text_memory.h"

namespace text_memory {

bool write_text_memory_png(const TextMemory& memory, const std::string& path, unsigned scale,
                           std::string& error) {
    if (scale < 1 || scale > 8) {
        error = "the scale must lie in 1..8";
        return false;
    }
    png::PngPicture picture{TextMemory::kWidth * scale, TextMemory::kHeight * scale, 1, {}};
    picture.pixels.reserve(std::size_t{picture.width} * picture.height);
    // Integer division repeats pixels: at scale 3, output columns 3 to 5 read memory column 1.
    for (unsigned y = 0; y < picture.height; ++y)
        for (unsigned x = 0; x < picture.width; ++x)
            picture.pixels.push_back(memory.pixel(x / scale, y / scale) ? 255 : 0);
    return png::write_png_file(path, picture, error);
}

}  // namespace text_memory
