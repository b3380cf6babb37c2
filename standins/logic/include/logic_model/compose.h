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
// doubled on outputs of more than 1080 lines.
png::PngPicture compose(const OutputView& view, const text_memory::TextMemory& text);

}  // namespace logic_model
