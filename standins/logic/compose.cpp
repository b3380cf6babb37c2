/*
 * Composes the output picture in RGB: the buffer takes the programmed timing's size, or 1920 by
 * 1080 without one, and starts out black. The decoded frame is drawn first and the text last, so
 * that the text covers the picture.
 */
#include "logic_model/compose.h"

extern "C" {
#include <libavutil/frame.h>
}

#include <cstring>

namespace logic_model {
namespace {

constexpr unsigned kUnprogrammedWidth = 1920;
constexpr unsigned kUnprogrammedHeight = 1080;
constexpr unsigned kLargestUnscaledText = 1080;

void draw_frame(const AVFrame& frame, png::PngPicture& out) {
    to_rgb(frame, out.width, out.height, out.pixels.data(), std::size_t{out.width} * 3);
}

void draw_text(const text_memory::TextMemory& text, const TextPlacement& place,
               png::PngPicture& out) {
    // Above 1080 lines each text pixel becomes a 2 by 2 block; output columns 4 and 5 of the text
    // then both show its column 2.
    const unsigned scale = out.height > kLargestUnscaledText ? 2 : 1;
    // The placement counts in pairs of output pixels: 100 puts the left edge at column 200.
    const unsigned left = 2 * place.pixel;
    for (unsigned y = 0; y < text_memory::TextMemory::kHeight * scale; ++y) {
        const unsigned line = place.line + y;
        if (line >= out.height) break;
        for (unsigned x = 0; x < text_memory::TextMemory::kWidth * scale; ++x) {
            const unsigned column = left + x;
            if (column >= out.width) break;
            // Unset text pixels are skipped, not painted, so the picture shows through around the
            // characters.
            if (!text.pixel(x / scale, y / scale)) continue;
            std::memset(out.pixels.data() + (std::size_t{line} * out.width + column) * 3, 255, 3);
        }
    }
}

}  // namespace

void compose(const OutputView& view, const text_memory::TextMemory& text, png::PngPicture& out) {
    out.width = view.timing.programmed() ? view.timing.width : kUnprogrammedWidth;
    out.height = view.timing.programmed() ? view.timing.height : kUnprogrammedHeight;
    out.channels = 3;
    out.pixels.assign(std::size_t{out.width} * out.height * 3, 0);
    if (view.picture_enabled && view.frame != nullptr) draw_frame(*view.frame, out);
    if (view.text.shown) draw_text(text, view.text, out);
}

}  // namespace logic_model
