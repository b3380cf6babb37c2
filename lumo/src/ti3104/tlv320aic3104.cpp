/*
 * Turns integer gains into register bytes, then either hands them to the common set-up sequence or
 * writes one byte to both registers of a left and right pair.
 */
#include "ti3104/tlv320aic3104.h"

#include "aic3104/aic3x_setup.h"

namespace {

// Drops the higher bits without clamping: 256 becomes 0x00, and -1 becomes 0xFF.
uint8_t register_value(int gain) { return static_cast<uint8_t>(gain & 0xFF); }

void write_pair(aic3x_dev* codec, aic3x_reg first, aic3x_reg second, int gain) {
    aic3x_write_reg(codec, first, register_value(gain));
    aic3x_write_reg(codec, second, register_value(gain));
}

}  // namespace

int aic3x_init(aic3x_dev* codec, const aic3x_cfg* cfg, int camaudioingain, int camaudiooutgain) {
    const aic3x_setup_values values{kAsdI2s32Bit, register_value(camaudioingain),
                                    register_value(camaudiooutgain)};
    return aic3x_setup(codec, cfg, values);
}

void aic3x_change_input_gain(aic3x_dev* codec, int camaudioingain) {
    write_pair(codec, AIC3X_P0_LADC_VOL, AIC3X_P0_RADC_VOL, camaudioingain);
}

void aic3x_change_output_gain(aic3x_dev* codec, int camaudiooutgain) {
    write_pair(codec, AIC3X_P0_LDAC_VOL, AIC3X_P0_RDAC_VOL, camaudiooutgain);
}
