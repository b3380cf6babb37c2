#pragma once

#include <cstdint>

// TLV320AIC3104 registers and bit fields as the driver names them. A register
// identifier holds the page in bits 15-8 and the register within the page in
// bits 7-0; every named register is on page 0. Registers 32-36, 39, 94 and 95
// have no name here.
enum aic3x_reg : uint16_t {
    AIC3X_P0_PAGE_SELECT = 0,
    AIC3X_P0_RESET = 1,
    AIC3X_P0_SAMPLE_RATE_SEL = 2,
    AIC3X_P0_PLL_PROGA = 3,
    AIC3X_P0_PLL_PROGB = 4,
    AIC3X_P0_PLL_PROGC = 5,
    AIC3X_P0_PLL_PROGD = 6,
    AIC3X_P0_CODEC_DATAPATH = 7,
    AIC3X_P0_ASD_INTF_CTRLA = 8,
    AIC3X_P0_ASD_INTF_CTRLB = 9,
    AIC3X_P0_ASD_INTF_CTRLC = 10,
    AIC3X_OVRF_STATUS_AND_PLLR = 11,
    AIC3X_CODEC_DFILT_CTRL = 12,
    AIC3X_HEADSET_DETECT_CTRL_A = 13,
    AIC3X_HEADSET_DETECT_CTRL_B = 14,
    AIC3X_P0_LADC_VOL = 15,
    AIC3X_P0_RADC_VOL = 16,
    AIC3X_P0_MIC2LR_2_LADC_CTRL = 17,
    AIC3X_P0_MIC2LR_2_RADC_CTRL = 18,
    AIC3X_P0_LINE1L_2_LADC_CTRL = 19,
    AIC3X_P0_LINE2L_2_LADC_CTRL = 20,
    AIC3X_P0_LINE1R_2_LADC_CTRL = 21,
    AIC3X_P0_LINE1R_2_RADC_CTRL = 22,
    AIC3X_P0_LINE2R_2_RADC_CTRL = 23,
    AIC3X_P0_LINE1L_2_RADC_CTRL = 24,
    AIC3X_P0_MICBIAS_CTRL = 25,
    AIC3X_P0_LAGC_CTRL_A = 26,
    AIC3X_P0_LAGC_CTRL_B = 27,
    AIC3X_P0_LAGC_CTRL_C = 28,
    AIC3X_P0_RAGC_CTRL_A = 29,
    AIC3X_P0_RAGC_CTRL_B = 30,
    AIC3X_P0_RAGC_CTRL_C = 31,
    AIC3X_P0_DAC_PWR = 37,
    AIC3X_P0_HPLCOM_CFG = 37,
    AIC3X_P0_HPRCOM_CFG = 38,
    AIC3X_P0_HPOUT_SC = 40,
    AIC3X_P0_DAC_LINE_MUX = 41,
    AIC3X_P0_HPOUT_POP_REDUCTION = 42,
    AIC3X_P0_LDAC_VOL = 43,
    AIC3X_P0_RDAC_VOL = 44,
    AIC3X_P0_LINE2L_2_HPLOUT_VOL = 45,
    AIC3X_P0_PGAL_2_HPLOUT_VOL = 46,
    AIC3X_P0_DACL1_2_HPLOUT_VOL = 47,
    AIC3X_P0_LINE2R_2_HPLOUT_VOL = 48,
    AIC3X_P0_PGAR_2_HPLOUT_VOL = 49,
    AIC3X_P0_DACR1_2_HPLOUT_VOL = 50,
    AIC3X_P0_HPLOUT_CTRL = 51,
    AIC3X_P0_LINE2L_2_HPLCOM_VOL = 52,
    AIC3X_P0_PGAL_2_HPLCOM_VOL = 53,
    AIC3X_P0_DACL1_2_HPLCOM_VOL = 54,
    AIC3X_P0_LINE2R_2_HPLCOM_VOL = 55,
    AIC3X_P0_PGAR_2_HPLCOM_VOL = 56,
    AIC3X_P0_DACR1_2_HPLCOM_VOL = 57,
    AIC3X_P0_HPLCOM_CTRL = 58,
    AIC3X_P0_LINE2L_2_HPROUT_VOL = 59,
    AIC3X_P0_PGAL_2_HPROUT_VOL = 60,
    AIC3X_P0_DACL1_2_HPROUT_VOL = 61,
    AIC3X_P0_LINE2R_2_HPROUT_VOL = 62,
    AIC3X_P0_PGAR_2_HPROUT_VOL = 63,
    AIC3X_P0_DACR1_2_HPROUT_VOL = 64,
    AIC3X_P0_HPROUT_CTRL = 65,
    AIC3X_P0_LINE2L_2_HPRCOM_VOL = 66,
    AIC3X_P0_PGAL_2_HPRCOM_VOL = 67,
    AIC3X_P0_DACL1_2_HPRCOM_VOL = 68,
    AIC3X_P0_LINE2R_2_HPRCOM_VOL = 69,
    AIC3X_P0_PGAR_2_HPRCOM_VOL = 70,
    AIC3X_P0_DACR1_2_HPRCOM_VOL = 71,
    AIC3X_P0_HPRCOM_CTRL = 72,
    AIC3X_P0_LINE2L_2_MONOLOPM_VOL = 73,
    AIC3X_P0_PGAL_2_MONOLOPM_VOL = 74,
    AIC3X_P0_DACL1_2_MONOLOPM_VOL = 75,
    AIC3X_P0_LINE2R_2_MONOLOPM_VOL = 76,
    AIC3X_P0_PGAR_2_MONOLOPM_VOL = 77,
    AIC3X_P0_DACR1_2_MONOLOPM_VOL = 78,
    AIC3X_P0_MONOLOPM_CTRL = 79,
    AIC3X_P0_LINE2L_2_LLOPM_VOL = 80,
    AIC3X_P0_PGAL_2_LLOPM_VOL = 81,
    AIC3X_P0_DACL1_2_LLOPM_VOL = 82,
    AIC3X_P0_LINE2R_2_LLOPM_VOL = 83,
    AIC3X_P0_PGAR_2_LLOPM_VOL = 84,
    AIC3X_P0_DACR1_2_LLOPM_VOL = 85,
    AIC3X_P0_LLOPM_CTRL = 86,
    AIC3X_P0_LINE2L_2_RLOPM_VOL = 87,
    AIC3X_P0_PGAL_2_RLOPM_VOL = 88,
    AIC3X_P0_DACL1_2_RLOPM_VOL = 89,
    AIC3X_P0_LINE2R_2_RLOPM_VOL = 90,
    AIC3X_P0_PGAR_2_RLOPM_VOL = 91,
    AIC3X_P0_DACR1_2_RLOPM_VOL = 92,
    AIC3X_P0_RLOPM_CTRL = 93,
    AIC3X_P0_STICKY_IRQ_FLAGS_REG = 96,
    AIC3X_P0_RT_IRQ_FLAGS_REG = 97,
    AIC3X_P0_GPIO1_REG = 98,
    AIC3X_P0_GPIO2_REG = 99,
    AIC3X_P0_GPIOA_REG = 100,
    AIC3X_P0_GPIOB_REG = 101,
    AIC3X_P0_CLKGEN_CTRL_REG = 102,
    AIC3X_P0_LAGCN_ATTACK = 103,
    AIC3X_P0_LAGCN_DECAY = 104,
    AIC3X_P0_RAGCN_ATTACK = 105,
    AIC3X_P0_RAGCN_DECAY = 106,
    AIC3X_P0_NEW_ADC_DIGITALPATH = 107,
    AIC3X_P0_PASSIVE_BYPASS = 108,
    AIC3X_P0_DAC_ICC_ADJ = 109,
};

enum aic3x_page : uint8_t { AIC3X_P0 = 0, AIC3X_P1 = 1, AIC3X_PNONE = 255 };

// Reference rate of the codec data path (register 7 bit 7).
enum aic3x_fref { DATAPATH_FREF_48kHz = 0, DATAPATH_FREF_44_1kHz = 1 };

// Shift of each DAC's data path field in register 7.
enum aic3x_datapath_dac { DATAPATH_RDAC = 1, DATAPATH_LDAC = 3 };

enum aic3x_datapath_ctrl {
    DATAPATH_MUTED = 0,
    DATAPATH_STRAIGHT = 1,
    DATAPATH_SWAPPED = 2,
    DATAPATH_MONO_MIX = 3,
};

// Bit and word clock direction (register 8 bits 7-6).
enum aic3x_asd_ifa_ctrl { ASD_IFA_SLAVE = 0, ASD_IFA_MASTER = 3 };

// Serial data transfer mode (register 9 bits 7-6).
enum aic3x_asd_ifb_mode {
    ASD_IFB_MODE_I2S = 0,
    ASD_IFB_MODE_DSP = 1,
    ASD_IFB_MODE_RJUST = 2,
    ASD_IFB_MODE_LJUST = 3,
};

// Serial word length (register 9 bits 5-4).
enum aic3x_asd_ifb_len {
    ASD_IFB_LEN_16BIT = 0,
    ASD_IFB_LEN_20BIT = 1,
    ASD_IFB_LEN_24BIT = 2,
    ASD_IFB_LEN_32BIT = 3,
};

// Bit number of each DAC's power switch in register 37.
enum aic3x_dac_pwr_dac { DAC_PWR_RDAC = 6, DAC_PWR_LDAC = 7 };

// ADC and DAC sample rate as a divider of the reference (register 2).
enum aic3x_rate_div {
    AIC3X_DIV_FS_1 = 0,
    AIC3X_DIV_FS_1_5 = 1,
    AIC3X_DIV_FS_2 = 2,
    AIC3X_DIV_FS_2_5 = 3,
    AIC3X_DIV_FS_3 = 4,
    AIC3X_DIV_FS_3_5 = 5,
    AIC3X_DIV_FS_4 = 6,
    AIC3X_DIV_FS_4_5 = 7,
    AIC3X_DIV_FS_5 = 8,
    AIC3X_DIV_FS_5_5 = 9,
    AIC3X_DIV_FS_6 = 10,
};

// Microphone bias voltage (register 25 bits 7-6).
enum aic3x_micbias {
    AIC3X_MICBIAS_OFF = 0,
    AIC3X_MICBIAS_2V = 1,
    AIC3X_MICBIAS_2V5 = 2,
    AIC3X_MICBIAS_AVDD = 3,
};

// Shift of each clock input select field in register 102.
enum aic3x_clkgen_ctrl { CLKGEN_CTRL_PLLCLK_IN = 4, CLKGEN_CTRL_CLKDIV_IN = 6 };

enum aic3x_clkgen_ctrl_source {
    CLKGEN_SOURCE_MCLK = 0,
    CLKGEN_SOURCE_GPIO2 = 1,
    CLKGEN_SOURCE_BCLK = 2,
};

// Audio serial interface set-up (registers 8 and 9).
struct aic3x_asd_if_cfg {
    aic3x_asd_ifa_ctrl mode;
    aic3x_asd_ifb_mode xfer_mode;
    aic3x_asd_ifb_len data_len;
};
