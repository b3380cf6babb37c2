#pragma once

#include <cstdint>

#include "aic3104/tlv320aic3104.h"

// The values in which the set-up sequences of the set-up tool and of the 4K
// program differ.
struct aic3x_setup_values {
    uint8_t asd_intf_ctrlb;  // register 9: transfer mode and word length
    uint8_t adc_gain;        // registers 15 and 16
    uint8_t dac_volume;      // registers 43 and 44
};

// The serial interface words of the two sequences: I2S with 24-bit or 32-bit
// words, bits 1-0 set.
inline constexpr uint8_t kAsdI2s24Bit = ASD_IFB_MODE_I2S << 6 | ASD_IFB_LEN_24BIT << 4 | 0x03;
inline constexpr uint8_t kAsdI2s32Bit = ASD_IFB_MODE_I2S << 6 | ASD_IFB_LEN_32BIT << 4 | 0x03;

// Resets the codec and programs it with the set-up sequence, printing the
// read-backs along the way. Returns 0, -1 for a null codec or cfg, or the
// result of the first step that failed (nothing later is written).
int aic3x_setup(aic3x_dev* codec, const aic3x_cfg* cfg, const aic3x_setup_values& values);
