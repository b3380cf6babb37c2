#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>

#include "vtcdriv.h"

// A transmitter register: bank in the high byte, register in the low byte
// (0x82B9 is register 0xB9 of bank 0x82).
struct lt8618_reg {
    uint16_t reg;
    uint8_t value;
};

// One Lontium LT8618SX HDMI transmitter (U2 or U3 silicon) together with the
// video timing generator of its output. Every register access opens the bus
// device, performs one transfer and closes it again. The object of output 1
// also programs the clock synthesiser that both outputs share.
class lt8618 {
  public:
    lt8618(unsigned int mem_base, const char* i2c_file, unsigned char i2c_addr);
    lt8618(const lt8618&) = delete;
    lt8618& operator=(const lt8618&) = delete;

    // Maps / releases the timing generator (the program's /dev/mem descriptor).
    void llt8618Init(int fd);
    void lt8618Deint();

    // Programs the generator and the transmitter for a video format code.
    // Returns 1 when the chip then measures the expected picture, 0 otherwise
    // (also for a code it does not support, which touches nothing). The third
    // argument is not used.
    int lt8618SetVideoFormat(unsigned int code, bool rgb, int);

    // Programs the IDT 5P49V6965 at IicSlaveAddress for OutFreq Hz, divided by
    // 1.001 when Isfractional. Returns 0, or -1 when any register access failed.
    int Idt6965_Iic_SetMask(unsigned char IicSlaveAddress, unsigned int OutFreq, bool Isfractional);

    // Steps of the format programme.
    void LT8618SXB_RST_PD_Init();
    void LT8618SX_TTL_Input_Analog();
    void LT8618SX_TTL_Input_Digtal();
    void LT8618SXB_PLL_setting();
    void LT8618SXB_Audio_setting();
    void LT8618SXB_CSC_setting();
    void LT8618SXB_AVI_setting();
    void LT8618SXB_BT_Timing_setting();
    void LT8618SX_Phase();
    uint8_t LT8618SXB_Phase();
    bool LT8618SXB_Phase_config();
    void LT8618SXB_TX_Phy();
    // Reads what the chip measures; 1 when it is the format's expected size.
    int LT8618SX_Video_check();

    uint8_t GetResolutionNum(unsigned int code);
    void LT8618SXB_HDMI_TX_En(bool enable);
    // One register of the device at addr into *RecBuff: 0, or -1 leaving it.
    int read_i2c_register_reorder(unsigned char addr, unsigned char reg, unsigned char* RecBuff);
    // Read-modify-write of the bits in DataMask: 0, or -1 when the read (then
    // nothing is written) or the write failed.
    int set_i2c_register_withMask(unsigned char IicSlaveAddress, unsigned char Write_Addr,
                                  unsigned char SendByte, unsigned char DataMask);

    bool out_rgb = true;
    std::string i2c_file;
    uint8_t i2c_addr;
    uint16_t h_tal_cal = 0;
    uint16_t v_act_cal = 0;
    bool flag_Ver_u3 = false;
    bool rgb_format = true;  // the rgb argument of the last format call
    vtcdriv vtc;
    uint32_t format_code = 0;
    bool video_format_inter = false;
    int32_t CLK_bound = 0;
    uint8_t Resolution_Num = 0;
    bool Use_DDRCLK = false;
    uint8_t VIC_Num = 0;

    // The measurement of the most recent video check, of whichever output.
    static inline uint16_t h_tal = 0;
    static inline uint16_t v_act = 0;
    static inline uint16_t h_act = 0;

  private:
    enum class masked_write_result { written, read_failed, write_failed };

    // One access to the device at addr: open, transfer, close. The value or -1.
    int device_read(uint8_t addr, uint8_t reg);
    int device_write(uint8_t addr, uint8_t reg, uint8_t value);
    masked_write_result masked_write(uint8_t addr, uint8_t reg, uint8_t value, uint8_t mask);

    // Transmitter registers by bank; the bank is selected when it changes.
    void select_bank(uint8_t bank);
    int read_reg(uint16_t reg);
    void write_reg(uint16_t reg, uint8_t value);
    void write_regs(std::initializer_list<lt8618_reg> regs);
    // Two registers read as high and low byte; a failed read counts as -1.
    int read_word(uint16_t high_reg);
    struct measured_timing {
        int h_total;
        int v_active;
        int h_active;
    };
    measured_timing read_measurement();

    void write_phase(int phase);
    void strobe_phase_detector();
    bool phase_measures_format();
    void reset_pll();
    bool pll_locked();

    int selected_bank_ = -1;
};
