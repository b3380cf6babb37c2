#pragma once

#include <cstdint>

#include "aic3104/aic3x_regs.h"
#include "aic3104/audio.h"

// The TLV320AIC3104 register layer: page-aware register access and helpers that
// set one bit field each. Every operation returns 0 or the negative result of
// the failing bus operation; -1 for a codec without configuration.

struct aic3x_dev {
    const aic3x_cfg* cfg;
    aic3x_page curr_page;  // the page last selected; AIC3X_PNONE while unknown
};

// Register access: selects the register's page first when the codec is not
// known to be on it; a failed page selection stops the access there.
int aic3x_read_reg(aic3x_dev* dev, aic3x_reg reg, uint8_t* data);
int aic3x_write_reg(aic3x_dev* dev, aic3x_reg reg, uint8_t data);
// Reads the register and writes (old & ~mask) | (data & mask); a failed read
// writes nothing.
int aic3x_mask_write_reg(aic3x_dev* dev, aic3x_reg reg, uint8_t mask, uint8_t data);

// Field helpers.
int aic3x_reset(aic3x_dev* dev);
int aic3x_set_micbias(aic3x_dev* dev, aic3x_micbias micbias);
int aic3x_configure_datapath(aic3x_dev* dev, aic3x_datapath_dac dac, aic3x_datapath_ctrl path);
int aic3x_configure_clock_source(aic3x_dev* dev, aic3x_clkgen_ctrl clk_in,
                                 aic3x_clkgen_ctrl_source source);
int aic3x_configure_data_interface(aic3x_dev* dev, const aic3x_asd_if_cfg* cfg);
int aic3x_configure_fref(aic3x_dev* dev, aic3x_fref fref);
int aic3x_enable_dac_pwr(aic3x_dev* dev, aic3x_dac_pwr_dac dac, uint8_t en);
int aic3x_set_sample_rate(aic3x_dev* dev, aic3x_rate_div adc_div, aic3x_rate_div dac_div);

// Programs the codec with the set-up sequence of the set-up tool: 24-bit I2S
// words, ADC gains 0x50, DAC volumes 0 (aic3x_setup.h).
int aic3x_init(aic3x_dev* codec, const aic3x_cfg* cfg);
