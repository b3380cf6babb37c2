#pragma once

// The picture an HDMI output carries, composed as the logic composes it.

#include "logic_model/output_model.h"
#include "png/png_file.h"
#include "text_memory/text_memory.h"

namespace logic_model {

// The output's active picture (black without a programmed generator: 1920 x
// 1080): the decoded frame from the top left corner while the picture is
// enabled, black otherwise; the one-bit text memory over it in white while the
// text is shown, its top row at the text line and its left edge at twice the
// text position (the position counts pairs of pixels), each memory pixel
// doubled on outputs of more than 1080 lines. Goes into `out`, whose storage
// is reused: a picture composed several times a second stays in memory that is
// already mapped.
void compose(const OutputView& view, const text_memory::TextMemory& text, png::PngPicture& out);

}  // namespace logic_model
