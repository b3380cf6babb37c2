#pragma once

#include <cstdint>

// The codec configuration table: which bus address each codec device sits at
// and which register access functions reach it.

struct aic3x_cfg {
    int id;
    uint16_t sl_addr;  // 7-bit I2C address; only its low 8 bits are used
    int (*i2c_write)(uint16_t sl_addr, uint8_t reg, uint8_t* data);
    int (*i2c_read)(uint16_t sl_addr, uint8_t reg, uint8_t* data);
};

// One entry: device 0, the TLV320AIC3104 at 0x18 on /dev/i2c-0.
extern const aic3x_cfg aud_cfg_tab[1];

// The entry whose id is dev_id, or null.
const aic3x_cfg* aud_cfg_lookup(int dev_id);

// Looks up codec device 0 and binds its bus address, printing the outcome.
// Returns the bus descriptor with *cfg set, or a negative value: -1 (nothing
// printed) when there is no such device, else the failed binding's result.
int aud_bind_codec(const aic3x_cfg** cfg);

// The program's one codec, set up by aic3x_init.
struct aic3x_dev;
extern aic3x_dev codec;
