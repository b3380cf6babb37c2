// Size and sampling fields of the decoder for the frame about to be pushed.

#include "NdiReceiver.h"
#include "platform/reg_access.h"

using platform::reg_write;

namespace {

// Blocks per macroblock row, in quarters (a) and eighths (b) of the width.
struct sampling_row {
    NDIlib_FourCC_video_type_e upper;
    NDIlib_FourCC_video_type_e lower;
    uint8_t alpha_ch;
    uint8_t sample_rate_422;
    // The two parts add up: at width 1920 a quarter is 480 and an eighth 240, so SHQ0 gives 480 +
    // 240 = 720 headers, SHQ2 960 and SHQ7 1440, the last with 960 image blocks.
    int header_quarters, header_eighths;
    int image_quarters, image_eighths;
};

constexpr sampling_row kSampling[] = {
    {NDIlib_FourCC_type_SHQ0_highest_bandwidth, NDIlib_FourCC_type_SHQ0_lowest_bandwidth, 0, 1, 1,
     1, 1, 1},
    {NDIlib_FourCC_type_SHQ2_highest_bandwidth, NDIlib_FourCC_type_SHQ2_lowest_bandwidth, 0, 0, 2,
     0, 2, 0},
    {NDIlib_FourCC_type_SHQ7_highest_bandwidth, NDIlib_FourCC_type_SHQ7_lowest_bandwidth, 1, 0, 3,
     0, 2, 0},
};

}  // namespace

// The push benchmark calls this under m_mtxFramePush, ahead of update_frame_info_prog.
void NdiReceiver::update_frame_meta(NDIlib_video_frame_v2_t video_frame_in) {
    if (!decoder_mapped()) return;
    codec_info_str& regs = *codec_frame_info;
    const int a = video_frame_in.xres / 4;
    const int b = video_frame_in.xres / 8;

    // Integer division drops a partial group of 16 lines: 1080 gives 67, 2160 gives 135. The mask
    // keeps the low 8 bits.
    reg_write(regs.ndi_line_count, (video_frame_in.yres / 16) & 0xFF);
    // The first row naming the FourCC sets the four sampling registers; with no match they keep
    // their earlier values, while the line count and the limits are still written.
    for (const sampling_row& row : kSampling) {
        if (video_frame_in.FourCC != row.upper && video_frame_in.FourCC != row.lower) continue;
        reg_write(regs.alpha_ch, row.alpha_ch);
        reg_write(regs.sample_rate_422, row.sample_rate_422);
        reg_write(regs.ndi_header_count,
                  static_cast<uint16_t>(row.header_quarters * a + row.header_eighths * b));
        reg_write(regs.ndi_image_block_count,
                  static_cast<uint16_t>(row.image_quarters * a + row.image_eighths * b));
        break;
    }
    reg_write(regs.read_line_limit, static_cast<uint16_t>(video_frame_in.yres));
    reg_write(regs.read_pix_limit, static_cast<uint16_t>(video_frame_in.xres));
}
