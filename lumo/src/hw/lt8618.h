#pragma once

#include <cstddef>
#include <cstdint>

#include "common/lt8618/i2c.h"
#include "common/lt8618/lt8618_programme.h"
#include "common/lt8618/timing_gen.h"
#include "tools/aic3104/aic3x_regs.h"

// PWM LED block of the programmable logic (little-endian).
struct led_pwm_str {
    uint32_t output_sel;  // 0 off, else 4 + 2 (red) + 1 (green)
    uint32_t rise_time_us;
    uint32_t fall_time_us;
};

// Audio output select block (little-endian).
struct ajoutsel_str {
    uint32_t data;  // all ones selects the analog output
    uint32_t tri;
};

// The 4K board's one HDMI output and the board around it: the LT8618SX at 0x39
// on /dev/i2c-1 (one descriptor per configuration call), its video timing
// generator, the PWM LED block, the audio output select block, the codec's
// input gain and output volume, the clock synthesiser (programmed once per
// boot) and the HDMI output settings file.
class lt8618 : public lt8618_programme {
  public:
    lt8618(uint32_t ajoutsel_base, uint32_t led_pwm_base, uint32_t timing_gen_base,
           const char* i2c_device);

    // Maps the three blocks (a block that cannot be mapped stops the program),
    // sets the codec defaults and the output select, and sets up the clock
    // synthesiser unless its marker says it was done since boot.
    void init_lt8618_config(int map_fd);
    // Integer-rate clock, then releases the three blocks.
    void deinit_lt8618_config();
    // Reads the HDMI output settings file and applies its gains, output select
    // and colour space; gives the LED mode switch and the screen-saver mode.
    void get_webUI(bool& bGlowBasedonVDataReceive, int& nCaptureMode);
    // Programs the output for a video format code: true when the chip then
    // measures the code's picture. change_format is not used.
    bool lt8618_config(int vid_format, bool m_rate, bool change_format);
    void set_pwm_led(bool en, bool red, bool green, int rise_time, int fall_time);
    // Clock synthesiser set-up, guarded by the marker file.
    void config_idt();
    int Idt6965_Iic_SetMask(int file, uint8_t IicSlaveAddress, uint32_t OutFreq, bool Isfractional);
    void set_audin_gain(int audioingain);
    void set_audout_gain(int audiooutgain);

    // Writes bufSize bytes of buf to the file, created or truncated; nothing
    // when it cannot be opened (a link in its place is not followed).
    void saveFile(const char* filename, const void* buf, size_t bufSize);
    // Reads up to bufSize bytes of a regular file into buf: the count, 0 when
    // it cannot be opened.
    size_t loadFile(const char* filename, void* buf, size_t bufSize);

    // The transmitter members below work on the descriptor of the current
    // configuration call (file_fd).
    void LT8618SXB_RST_PD_Init() override;
    // Reads the sink's EDID through the transmitter's DDC master into
    // Sink_EDID (and the second segment into Sink_EDID2).
    void LT8918SXB_Read_EDID();

    // One register of the device at addr on file into *RecBuff: 0, or -1
    // leaving it.
    int read_i2c_register_reorder(int file, unsigned char addr, unsigned char reg,
                                  unsigned char* RecBuff);
    // Read-modify-write of the bits in DataMask on file: 0, or -1 without
    // writing when the read fails.
    int set_i2c_register_withMask(int file, unsigned char IicSlaveAddress, unsigned char Write_Addr,
                                  unsigned char SendByte, unsigned char DataMask);

    bool m_rate_config = false;
    // Configuration flags the program keeps but never changes.
    bool clock_config = false;
    bool f_rate_config = false;
    bool v_rate_config = false;
    bool init_cong = false;
    bool out_rgb = true;
    uint16_t h_tal_cal = 0, v_act_cal = 0;
    uint32_t ajoutsel_addr, led_pwm_str_addr, lt8618_timing_gen_addr;
    ajoutsel_str* ajoutsel_ptr = nullptr;
    led_pwm_str* led_pwm_str_ptr = nullptr;
    lt8618_timing_gen_str* lt8618_timing_gen_ptr = nullptr;
    const char* i2c_file;
    int file_fd = -1;
    i2c lt8618_i2c;
    uint16_t hfp = 0, hs_width = 0, hbp = 0, h_act = 0, h_tal = 0;
    uint16_t v_act = 0, v_tal = 0, vfp = 0, vs_width = 0, vbp = 0;
    uint8_t Sink_EDID[256] = {};
    uint8_t Sink_EDID2[256] = {};

  private:
    int device_read(uint8_t addr, uint8_t reg) override;
    int device_write(uint8_t addr, uint8_t reg, uint8_t value) override;
    bool rgb_output() const override { return out_rgb; }
    // Runs access with file as the bus descriptor, then restores file_fd.
    template <typename Access>
    auto on_descriptor(int file, Access access) {
        const int own_fd = file_fd;
        file_fd = file;
        const auto result = access();
        file_fd = own_fd;
        return result;
    }

    void open_bus(const char* device);
    void close_bus();
    // Writes one value to the left and right codec registers of a pair.
    void write_codec_pair(aic3x_reg left, aic3x_reg right, int value);
    bool program_timing_generator(int vid_format, int& lines, int& width);
    void bring_up_transmitter();
    void before_step(programme_step step) override;
    void after_step(programme_step step) override;
    void chip_id_read(int index, int value) override;
    // One 32-byte block of the sink's EDID into edid; false (after its
    // message) when the access did not complete or the sink did not answer.
    bool read_edid_block(uint8_t* edid, int block, bool second_segment);
    void LT8618SX_TTL_Input_Digtal() override;
    bool LT8618SX_Video_check(int lines, int width);
};
