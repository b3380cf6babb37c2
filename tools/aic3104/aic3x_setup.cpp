#include "aic3104/aic3x_setup.h"

#include <cinttypes>
#include <cstdio>

namespace {

int pll_clock_from_mclk(aic3x_dev* dev) {
    return aic3x_configure_clock_source(dev, CLKGEN_CTRL_PLLCLK_IN, CLKGEN_SOURCE_MCLK);
}
int clock_divider_from_mclk(aic3x_dev* dev) {
    return aic3x_configure_clock_source(dev, CLKGEN_CTRL_CLKDIV_IN, CLKGEN_SOURCE_MCLK);
}
int micbias_2v5(aic3x_dev* dev) { return aic3x_set_micbias(dev, AIC3X_MICBIAS_2V5); }
int reference_48khz(aic3x_dev* dev) { return aic3x_configure_fref(dev, DATAPATH_FREF_48kHz); }

// One step: a field helper, or a write of a fixed value or of one of the
// sequence's own values; read back and printed when asked.
struct setup_step {
    aic3x_reg reg = AIC3X_P0_PAGE_SELECT;
    uint8_t value = 0;
    uint8_t aic3x_setup_values::*from = nullptr;
    int (*helper)(aic3x_dev*) = nullptr;
    bool read_back = false;
};

using V = aic3x_setup_values;
constexpr uint8_t kStraight = DATAPATH_STRAIGHT;

constexpr setup_step kSetupSequence[] = {
    // Bit and word clocks driven by the codec.
    {.reg = AIC3X_P0_ASD_INTF_CTRLA, .value = ASD_IFA_MASTER << 6 | 0x30, .read_back = true},
    {.reg = AIC3X_P0_ASD_INTF_CTRLB, .from = &V::asd_intf_ctrlb, .read_back = true},
    {.reg = AIC3X_P0_ASD_INTF_CTRLC, .value = 0x00},
    {.helper = pll_clock_from_mclk},
    {.helper = clock_divider_from_mclk},
    // Right ADC inputs, then its gain; the left ADC likewise.
    {.reg = AIC3X_P0_MIC2LR_2_RADC_CTRL, .value = 0xF0},
    {.reg = AIC3X_P0_LINE1R_2_RADC_CTRL, .value = 0x7C},
    {.reg = AIC3X_P0_RADC_VOL, .from = &V::adc_gain},
    {.reg = AIC3X_P0_MIC2LR_2_LADC_CTRL, .value = 0x0F},
    {.reg = AIC3X_P0_LINE1L_2_LADC_CTRL, .value = 0x7C},
    {.reg = AIC3X_P0_LADC_VOL, .from = &V::adc_gain},
    {.helper = micbias_2v5},
    {.helper = reference_48khz},
    // Both DACs straight, 48 kHz reference.
    {.reg = AIC3X_P0_CODEC_DATAPATH,
     .value = kStraight << DATAPATH_LDAC | kStraight << DATAPATH_RDAC},
    {.reg = AIC3X_P0_DAC_LINE_MUX, .value = 0xA0},
    {.reg = AIC3X_P0_LDAC_VOL, .from = &V::dac_volume},
    {.reg = AIC3X_P0_RDAC_VOL, .from = &V::dac_volume},
    {.reg = AIC3X_HEADSET_DETECT_CTRL_B, .value = 0x80},
    // Both DACs powered, and bit 5.
    {.reg = AIC3X_P0_DAC_PWR, .value = 1 << DAC_PWR_LDAC | 1 << DAC_PWR_RDAC | 0x20},
    {.reg = AIC3X_P0_HPRCOM_CFG, .value = 0x10},
    {.reg = AIC3X_P0_DACL1_2_HPLOUT_VOL, .value = 0x00},
    {.reg = AIC3X_P0_DACR1_2_HPROUT_VOL, .value = 0x00},
    {.reg = AIC3X_P0_HPROUT_CTRL, .value = 0x0D},
    {.reg = AIC3X_P0_HPLOUT_CTRL, .value = 0x0D},
};

int run_step(aic3x_dev* codec, const setup_step& step, const aic3x_setup_values& values) {
    if (step.helper != nullptr) return step.helper(codec);
    return aic3x_write_reg(codec, step.reg, step.from != nullptr ? values.*step.from : step.value);
}

// A failed read leaves the byte as it was; the line shows it all the same.
void print_read_back(aic3x_dev* codec, aic3x_reg reg, uint8_t& data) {
    aic3x_read_reg(codec, reg, &data);
    std::printf("[ti3104]: reg %d is %x\n", reg, data);
}

}  // namespace

int aic3x_setup(aic3x_dev* codec, const aic3x_cfg* cfg, const aic3x_setup_values& values) {
    // Printed as integers of pointer width: the same text as %d on the board.
    std::printf("codec is %" PRIdPTR ", cfg is %" PRIdPTR "\n", reinterpret_cast<intptr_t>(codec),
                reinterpret_cast<intptr_t>(cfg));
    if (codec == nullptr || cfg == nullptr) return -1;
    codec->cfg = cfg;
    // An earlier user may have left the codec on either page.
    codec->curr_page = AIC3X_PNONE;

    uint8_t data_rdback = 0xFF;
    const int reset = aic3x_reset(codec);
    aic3x_read_reg(codec, AIC3X_P0_RESET, &data_rdback);
    std::printf("[ti3104]: reg 0x1 is %x\n", data_rdback);
    print_read_back(codec, AIC3X_P0_ASD_INTF_CTRLA, data_rdback);
    print_read_back(codec, AIC3X_P0_ASD_INTF_CTRLB, data_rdback);
    if (reset != 0) {
        std::printf("[ti3104]: reset error\n");
        return reset;
    }

    for (const setup_step& step : kSetupSequence) {
        const int result = run_step(codec, step, values);
        if (step.read_back) print_read_back(codec, step.reg, data_rdback);
        if (result != 0) return result;
    }

    std::printf("[ti3104]: L2 initialization done successfully-speaker volume lower\n");
    aic3x_read_reg(codec, AIC3X_P0_RADC_VOL, &data_rdback);
    std::printf("[ti3104]: RADC volume is %d\n", data_rdback);
    aic3x_read_reg(codec, AIC3X_P0_LDAC_VOL, &data_rdback);
    std::printf("[ti3104]: DAC volume is %d\n", data_rdback);
    return 0;
}

int aic3x_init(aic3x_dev* codec, const aic3x_cfg* cfg) {
    constexpr aic3x_setup_values kToolValues{kAsdI2s24Bit, 0x50, 0x00};
    return aic3x_setup(codec, cfg, kToolValues);
}
