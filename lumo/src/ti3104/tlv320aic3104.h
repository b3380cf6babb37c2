#pragma once

#include "aic3104/tlv320aic3104.h"

// The 4K program's additions to the codec register layer. The gains are raw
// register values, of which the low 8 bits are written.

// The set-up sequence with 32-bit I2S words, the ADC gains (registers 16 and
// 15) set to camaudioingain and the DAC volumes (43 and 44) to camaudiooutgain.
int aic3x_init(aic3x_dev* codec, const aic3x_cfg* cfg, int camaudioingain, int camaudiooutgain);

// Write registers 15 then 16 (input), or 43 then 44 (output); a failed write
// does not stop the other.
void aic3x_change_input_gain(aic3x_dev* codec, int camaudioingain);
void aic3x_change_output_gain(aic3x_dev* codec, int camaudiooutgain);
