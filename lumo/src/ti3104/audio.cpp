/*
 * Set-up passes on the configuration that binding supplies, so aud_bind_codec has to succeed
 * first; the gain calls then act on the same shared codec.
 */
#include "ti3104/audio.h"

#include "aic3104/audio.h"
#include "ti3104/tlv320aic3104.h"

int aud_init(int camaudioingain, int camaudiooutgain) {
    const aic3x_cfg* cfg = nullptr;
    const int bound = aud_bind_codec(&cfg);
    if (bound < 0) return bound;
    return aic3x_init(&codec, cfg, camaudioingain, camaudiooutgain);
}

void aud_input_gain(int camaudioingain) { aic3x_change_input_gain(&codec, camaudioingain); }

void aud_output_gain(int camaudiooutgain) { aic3x_change_output_gain(&codec, camaudiooutgain); }
