/*
 * Finds the entry of codec device 0 in a constant table and registers its bus address with the I2C
 * layer, whose register access functions the same entry carries.
 */
#include "aic3104/audio.h"

#include <cstdio>

#include "aic3104/i2c.h"
#include "aic3104/tlv320aic3104.h"

const aic3x_cfg aud_cfg_tab[1] = {
    {0, 0x18, i2c_write_reg, i2c_read_reg},
};

// Its cfg starts null, so register access returns -1 until one is set.
aic3x_dev codec{};

const aic3x_cfg* aud_cfg_lookup(int dev_id) {
    for (const aic3x_cfg& cfg : aud_cfg_tab)
        if (cfg.id == dev_id) return &cfg;
    return nullptr;
}

int aud_bind_codec(const aic3x_cfg** cfg) {
    *cfg = aud_cfg_lookup(0);
    if (*cfg == nullptr) return -1;
    const int result = i2c_init(static_cast<uint8_t>((*cfg)->sl_addr & 0xFF));
    std::printf("I2C device opening ok %d\n", result);
    if (result < 0) std::printf("I2C device opening error\n");
    return result;
}
