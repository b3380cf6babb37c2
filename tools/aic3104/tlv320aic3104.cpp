/*
 * Turns register numbers that combine page and address into bus accesses made through the function
 * pointers of the device's configuration. Reads and writes first pass the page selection, which
 * remembers the current page in the device, and the field helpers are built on them. Results
 * travel up unchanged, so the first failing step decides what the caller sees.
 */
#include "aic3104/tlv320aic3104.h"

#include <unistd.h>

namespace {

constexpr uint8_t kSoftwareReset = 0x80;
constexpr useconds_t kPageSettleUs = 1000;

// The high byte is the page and the low byte the address: 0x0107 would be address 0x07 on page 1.
aic3x_page page_of(aic3x_reg reg) { return static_cast<aic3x_page>((reg >> 8) & 0xFF); }
uint8_t address_of(aic3x_reg reg) { return static_cast<uint8_t>(reg & 0xFF); }

int aic3x_write_page(aic3x_dev* dev, aic3x_page page) {
    uint8_t data = page;
    // Calls the bus function directly, because aic3x_write_reg would start another page selection.
    const int result = dev->cfg->i2c_write(dev->cfg->sl_addr, AIC3X_P0_PAGE_SELECT, &data);
    if (result == 0) {
        // Recorded only on success, so after a failed selection the next access tries again.
        dev->curr_page = page;
        ::usleep(kPageSettleUs);
    }
    return result;
}

// Brings the codec onto the register's page. Going on after a failed selection
// would reach the same register number on the other page.
int select_page_of(aic3x_dev* dev, aic3x_reg reg) {
    if (dev == nullptr || dev->cfg == nullptr) return -1;
    if (page_of(reg) == dev->curr_page) return 0;
    return aic3x_write_page(dev, page_of(reg));
}

uint8_t field(int value, int shift) { return static_cast<uint8_t>(value << shift); }

}  // namespace

int aic3x_read_reg(aic3x_dev* dev, aic3x_reg reg, uint8_t* data) {
    const int selected = select_page_of(dev, reg);
    if (selected != 0) return selected;
    return dev->cfg->i2c_read(dev->cfg->sl_addr, address_of(reg), data);
}

int aic3x_write_reg(aic3x_dev* dev, aic3x_reg reg, uint8_t data) {
    const int selected = select_page_of(dev, reg);
    if (selected != 0) return selected;
    return dev->cfg->i2c_write(dev->cfg->sl_addr, address_of(reg), &data);
}

int aic3x_mask_write_reg(aic3x_dev* dev, aic3x_reg reg, uint8_t mask, uint8_t data) {
    uint8_t old = 0;
    const int read = aic3x_read_reg(dev, reg, &old);
    if (read != 0) return read;
    // With old 0xff, mask 0x80 and data 0 this writes 0x7f: only the masked bit changes.
    return aic3x_write_reg(dev, reg, static_cast<uint8_t>((old & ~mask) | (data & mask)));
}

// The reset register is on page 0, so the remembered page is already 0 once the reset is written.
int aic3x_reset(aic3x_dev* dev) { return aic3x_write_reg(dev, AIC3X_P0_RESET, kSoftwareReset); }

int aic3x_set_micbias(aic3x_dev* dev, aic3x_micbias micbias) {
    // Replaces the whole register: value 2 gives 0x80, with bits 5-0 cleared.
    return aic3x_write_reg(dev, AIC3X_P0_MICBIAS_CTRL, field(micbias, 6));
}

int aic3x_configure_datapath(aic3x_dev* dev, aic3x_datapath_dac dac, aic3x_datapath_ctrl path) {
    // The dac enumerator itself is the shift of a two-bit field: a shift of 3 gives mask 0x18, and
    // path 1 then gives 0x08.
    return aic3x_mask_write_reg(dev, AIC3X_P0_CODEC_DATAPATH, field(3, dac), field(path, dac));
}

int aic3x_configure_clock_source(aic3x_dev* dev, aic3x_clkgen_ctrl clk_in,
                                 aic3x_clkgen_ctrl_source source) {
    return aic3x_mask_write_reg(dev, AIC3X_P0_CLKGEN_CTRL_REG, field(3, clk_in),
                                field(source, clk_in));
}

int aic3x_configure_data_interface(aic3x_dev* dev, const aic3x_asd_if_cfg* cfg) {
    const int ctrla = aic3x_mask_write_reg(dev, AIC3X_P0_ASD_INTF_CTRLA, 0xC0, field(cfg->mode, 6));
    if (ctrla != 0) return ctrla;
    // Bits 3-0 keep their value: from 0x03, transfer mode 0 and length 2 give 0x23.
    return aic3x_mask_write_reg(dev, AIC3X_P0_ASD_INTF_CTRLB, 0xF0,
                                field(cfg->xfer_mode, 6) | field(cfg->data_len, 4));
}

int aic3x_configure_fref(aic3x_dev* dev, aic3x_fref fref) {
    return aic3x_mask_write_reg(dev, AIC3X_P0_CODEC_DATAPATH, 0x80, field(fref, 7));
}

int aic3x_enable_dac_pwr(aic3x_dev* dev, aic3x_dac_pwr_dac dac, uint8_t en) {
    const uint8_t mask = field(1, dac);
    return aic3x_mask_write_reg(dev, AIC3X_P0_DAC_PWR, mask, en != 0 ? mask : 0);
}

int aic3x_set_sample_rate(aic3x_dev* dev, aic3x_rate_div adc_div, aic3x_rate_div dac_div) {
    // Writes both halves at once, ADC in bits 7-4: dividers 2 and 3 give 0x23. dac_div must fit 4
    // bits or it would spill into the ADC half.
    return aic3x_write_reg(dev, AIC3X_P0_SAMPLE_RATE_SEL,
                           static_cast<uint8_t>(field(adc_div, 4) | dac_div));
}
