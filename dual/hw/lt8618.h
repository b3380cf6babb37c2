#pragma once

#include <cstdint>
#include <string>

#include "common/lt8618/lt8618_programme.h"
#include "dual/hw/vtcdriv.h"

// One Lontium LT8618SX HDMI transmitter of the dual-output board together
// with the video timing generator of its output. Every register access opens
// the bus device, performs one transfer and closes it again. The object of
// output 1 also programs the clock synthesiser that both outputs share.
class lt8618 : public lt8618_programme {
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

    // The board's steps of the format programme.
    void LT8618SX_TTL_Input_Digtal() override;
    // Reads what the chip measures; 1 when it is the format's expected size.
    int LT8618SX_Video_check();

    uint8_t GetResolutionNum(unsigned int code);
    // One register of the device at addr into *RecBuff: 0, or -1 leaving it.
    int read_i2c_register_reorder(unsigned char addr, unsigned char reg, unsigned char* RecBuff);
    // Read-modify-write of the bits in DataMask: 0, or -1 when the read (then
    // nothing is written) or the write failed.
    int set_i2c_register_withMask(unsigned char IicSlaveAddress, unsigned char Write_Addr,
                                  unsigned char SendByte, unsigned char DataMask);

    bool out_rgb = true;
    std::string i2c_file;
    uint16_t h_tal_cal = 0;
    uint16_t v_act_cal = 0;
    vtcdriv vtc;
    uint32_t format_code = 0;

    // The measurement of the most recent video check, of whichever output.
    static inline uint16_t h_tal = 0;
    static inline uint16_t v_act = 0;
    static inline uint16_t h_act = 0;

  private:
    int device_read(uint8_t addr, uint8_t reg) override;
    int device_write(uint8_t addr, uint8_t reg, uint8_t value) override;
    void before_step(programme_step step) override;
    void chip_id_read(int index, int value) override;

    int chip_id_[3] = {};
};
