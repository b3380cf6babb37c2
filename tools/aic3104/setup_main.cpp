// aic3104-setup: programs the TLV320AIC3104 audio codec once with its set-up
// sequence. Exit status 0 on success, else the failing result cut to 8 bits.

#include "aic3104/audio.h"
#include "aic3104/tlv320aic3104.h"

int main() {
    const aic3x_cfg* cfg = nullptr;
    const int bound = aud_bind_codec(&cfg);
    if (bound < 0) return bound;
    return aic3x_init(&codec, cfg);
}
