/*
 * Draws the text memory as a grey PNG. The pixels are first enlarged into rows, then libpng
 * encodes them into a string, and only a complete encoding is handed on to replace the file.
 */
#include <png.h>

#include <csetjmp>
#include <vector>

#include "file_replace/file_replace.h"
#include "platform/text_memory.h"

namespace platform {
namespace {

void append_to_string(png_structp png, png_bytep data, png_size_t length) {
    auto* out = static_cast<std::string*>(png_get_io_ptr(png));
    out->append(reinterpret_cast<const char*>(data), length);
}

// The output is a string in memory, so there is nothing to flush.
void no_flush(png_structp) {}

// Encodes rows of 8-bit grey into `out`; false when libpng fails.
bool encode_grey(const std::vector<std::vector<png_byte>>& rows, unsigned width, std::string& out) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (png == nullptr) return false;
    png_infop info = png_create_info_struct(png);
    // libpng reports errors by jumping back to this setjmp, which then returns non-zero and frees
    // both structures. The jump runs no destructors, so keep locals that own memory out of the
    // code below.
    if (info == nullptr || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_set_write_fn(png, &out, append_to_string, no_flush);
    png_set_IHDR(png, info, width, static_cast<png_uint_32>(rows.size()), 8, PNG_COLOR_TYPE_GRAY,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (const auto& row : rows) png_write_row(png, row.data());
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
}

}  // namespace

bool write_text_memory_png(const TextMemory& memory, const std::string& path, unsigned scale,
                           std::string& error) {
    // This also keeps zero away from the divisions by scale below.
    if (scale < 1 || scale > 8) {
        error = "the scale must lie in 1..8";
        return false;
    }
    const unsigned width = TextMemory::kWidth * scale;
    std::vector<std::vector<png_byte>> rows;
    for (unsigned y = 0; y < TextMemory::kHeight * scale; ++y) {
        std::vector<png_byte> row(width);
        // Integer division repeats each pixel scale times both ways: at scale 2, columns 0 and 1
        // both show pixel 0.
        for (unsigned x = 0; x < width; ++x) row[x] = memory.pixel(x / scale, y / scale) ? 255 : 0;
        rows.push_back(std::move(row));
    }
    std::string encoded;
    if (!encode_grey(rows, width, encoded)) {
        error = "libpng could not encode the picture";
        return false;
    }
    return file_replace::replace_file(path, encoded, 0666, &error);
}

}  // namespace platform
