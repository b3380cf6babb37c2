// aic3104-setup: programs the TLV320AIC3104 audio codec once with its set-up
// sequence. Exit status 0 on success, else the failing result cut to 8 bits.

#include <cstdio>

#include "aic3104/audio.h"
#include "aic3104/i2c.h"
#include "aic3104/tlv320aic3104.h"

int main() {
    const aic3x_cfg* cfg = aud_cfg_lookup(0);
    if (cfg == nullptr) return -1;
    const int result = i2c_init(static_cast<uint8_t>(cfg->sl_addr & 0xFF));
    std::printf("I2C device opening ok %d\n", result);
    if (result < 0) {
        std::printf("I2C device opening error\n");
        return result;
    }
    return aic3x_init(&codec, cfg);
}
