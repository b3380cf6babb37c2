/*
 * Turns pictures into PNG files and back with libpng. Writing checks the picture, encodes it
 * completely into a string and only then hands the bytes on to replace the file, so an encoding
 * failure never touches the target. Reading uses libpng's simplified interface and fills a local
 * picture, which reaches the caller only on success.
 */
#include "png/png_file.h"

#include <png.h>

#include <csetjmp>
#include <cstdio>
#include <memory>

#include "file_replace/file_replace.h"

namespace png {
namespace {

// libpng calls this repeatedly with successive pieces of the file; the string comes back through
// the io pointer set by png_set_write_fn.
void append_to_string(png_structp png, png_bytep data, png_size_t length) {
    auto* out = static_cast<std::string*>(png_get_io_ptr(png));
    out->append(reinterpret_cast<const char*>(data), length);
}

// Needed although it does nothing: given a null flush function, libpng installs its own, which
// treats the io pointer as a FILE*.
void no_flush(png_structp) {}

// Encodes into `out`; false when libpng fails.
bool encode(const PngPicture& picture, std::string& out) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (png == nullptr) return false;
    png_infop info = png_create_info_struct(png);
    // A libpng error in any later call jumps back here with a nonzero value. Create no local with
    // a destructor below this point, since the jump would skip it.
    if (info == nullptr || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_set_write_fn(png, &out, append_to_string, no_flush);
    png_set_IHDR(png, info, picture.width, picture.height, 8,
                 picture.channels == 1 ? PNG_COLOR_TYPE_GRAY : PNG_COLOR_TYPE_RGB,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    // Pictures are written often while a run is watched; speed over size.
    // libpng's default tries every row filter on every row, which costs more
    // than the compression itself.
    png_set_compression_level(png, 1);
    png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_NONE);
    png_write_info(png, info);
    // Bytes from one row to the next: 1920 RGB pixels give 5760, so row 2 starts at byte 11520.
    const std::size_t stride = std::size_t{picture.width} * picture.channels;
    for (unsigned y = 0; y < picture.height; ++y)
        png_write_row(png, const_cast<png_bytep>(picture.pixels.data() + y * stride));
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
}

}  // namespace

bool write_png_file(const std::string& path, const PngPicture& picture, std::string& error) {
    // encode passes bare row pointers to libpng, so a short pixel vector would be read past its
    // end. A 1920 x 1080 RGB picture must hold exactly 6220800 bytes.
    if ((picture.channels != 1 && picture.channels != 3) || picture.width == 0 ||
        picture.height == 0 ||
        picture.pixels.size() != std::size_t{picture.width} * picture.height * picture.channels) {
        error = "not a grey or RGB picture of its stated size";
        return false;
    }
    std::string encoded;
    if (!encode(picture, encoded)) {
        error = "libpng could not encode the picture";
        return false;
    }
    return file_replace::replace_file(path, encoded, 0666, &error);
}

bool read_png_file(const std::string& path, PngPicture& picture, std::string& error) {
    png_image image{};
    // libpng refuses the structure unless the version is set and the rest is zero.
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) {
        error = path + ": " + image.message;
        return false;
    }
    // Grey with alpha counts as not grey and is read as RGB.
    const bool grey =
        (image.format & PNG_FORMAT_FLAG_COLOR) == 0 && (image.format & PNG_FORMAT_FLAG_ALPHA) == 0;
    image.format = grey ? PNG_FORMAT_GRAY : PNG_FORMAT_RGB;
    PngPicture read{image.width, image.height, grey ? 1u : 3u, {}};
    // PNG_IMAGE_SIZE computes from image.format, so the output format has to be chosen before
    // this.
    read.pixels.resize(PNG_IMAGE_SIZE(image));
    // Row stride 0 means rows without gaps. With no background given, libpng blends transparent
    // pixels onto what the buffer holds, here zeros, so they turn out black.
    if (!png_image_finish_read(&image, nullptr, read.pixels.data(), 0, nullptr)) {
        error = path + ": " + image.message;
        png_image_free(&image);
        return false;
    }
    picture = std::move(read);
    return true;
}

}  // namespace png
