#pragma once

#include <cstddef>
#include <cstdint>

// Register block of one SpeedHQ decoder in the programmable logic (natural
// alignment gives the hardware offsets, checked below). Fields are
// accessed one at a time with their own width (platform/reg_access.h); the
// hardware changes currect_read_buff, so it is read anew at every test.

struct codec_frame_info_str {
    uint16_t frame_quantisation;
    uint16_t frame_time_code;  // 257 marks the buffer that is written next
    uint32_t frame_sl_ba_f0[4];
    uint32_t frame_sl_ba_f1[4];
};

struct codec_info_str {
    uint16_t ndi_line_count;
    uint16_t ndi_header_count;
    uint16_t ndi_image_block_count;
    uint8_t sample_rate_422;
    uint8_t alpha_ch;
    uint16_t read_line_limit;
    uint16_t read_pix_limit;
    codec_frame_info_str codec_multi_frame_info[4];
    uint8_t lastwriteBuffer;
    uint8_t currect_read_buff;
    uint8_t codec_disable;
    uint8_t overlay_enable;
    uint32_t menu_mem_data;
    uint32_t menu_mem_addr;
    uint16_t menu_mem_lin;
    uint16_t menu_mem_pix;
    uint8_t menu_mem_wr_en;
    uint8_t menu_en;
    uint8_t menu_en_rd;
    uint8_t pad;
};

static_assert(sizeof(codec_frame_info_str) == 36);
static_assert(sizeof(codec_info_str) == 176);
static_assert(offsetof(codec_info_str, codec_multi_frame_info) == 12);
static_assert(offsetof(codec_info_str, lastwriteBuffer) == 156);
static_assert(offsetof(codec_info_str, menu_mem_data) == 160);
static_assert(offsetof(codec_info_str, menu_mem_lin) == 168);
static_assert(offsetof(codec_info_str, menu_en_rd) == 174);
