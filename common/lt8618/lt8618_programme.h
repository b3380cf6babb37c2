#pragma once

#include <cstdint>
#include <initializer_list>

// A transmitter register: bank in the high byte, register in the low byte
// (0x82B9 is register 0xB9 of bank 0x82).
struct lt8618_reg {
    uint16_t reg;
    uint8_t value;
};

// The register programme of a Lontium LT8618SX HDMI transmitter (U2 or U3
// silicon) that both decoder programs run: logic reset, analog input stage,
// PLL with its lock loop, audio input, colour conversion, infoframes, timing,
// input phase and output PHY, plus the clock synthesiser sequence that sits on
// the same bus. Each program's driver derives from it and supplies the bus
// access, the digital input stage and the video check of its own board.
class lt8618_programme {
  public:
    explicit lt8618_programme(uint8_t addr) : i2c_addr(addr) {}
    virtual ~lt8618_programme() = default;
    lt8618_programme(const lt8618_programme&) = delete;
    lt8618_programme& operator=(const lt8618_programme&) = delete;

    void LT8618SXB_RST_PD_Init();
    void LT8618SX_TTL_Input_Analog();
    void LT8618SXB_PLL_setting();
    void LT8618SXB_Audio_setting();
    void LT8618SXB_CSC_setting();
    void LT8618SXB_AVI_setting();
    void LT8618SXB_BT_Timing_setting();
    void LT8618SX_Phase();
    uint8_t LT8618SXB_Phase();
    bool LT8618SXB_Phase_config();
    void LT8618SXB_TX_Phy();
    void LT8618SXB_HDMI_TX_En(bool enable);

    // Audio sample rates and, by rate, the sample-rate field of 84:0F (bits
    // 7-4) and the audio clock regeneration value N.
    enum audio_rate { _32KHz, _44d1KHz, _48KHz, _88d2KHz, _96KHz, _176d4KHz, _196KHz };
    static constexpr uint16_t Sample_Freq[7] = {0x30, 0x00, 0x20, 0x80, 0xA0, 0xC0, 0xE0};
    static constexpr uint16_t IIS_N[7] = {4096, 6272, 6144, 12544, 12288, 25088, 24576};

    uint8_t i2c_addr;
    bool flag_Ver_u3 = false;
    bool rgb_format = true;  // RGB output (else YCbCr 4:2:2) in the programme being run
    bool video_format_inter = false;
    int32_t CLK_bound = 0;
    uint8_t Resolution_Num = 0;
    bool Use_DDRCLK = false;
    uint8_t VIC_Num = 0;

  protected:
    enum class masked_write_result { written, read_failed, write_failed };

    // Whether the programme makes RGB output (else YCbCr 4:2:2).
    virtual bool rgb_output() const { return rgb_format; }

    // One register of the device at addr: the value or -1; 0 or -1.
    virtual int device_read(uint8_t addr, uint8_t reg) = 0;
    virtual int device_write(uint8_t addr, uint8_t reg, uint8_t value) = 0;
    masked_write_result masked_write(uint8_t addr, uint8_t reg, uint8_t value, uint8_t mask);

    // Programs the IDT 5P49V6965 at addr for out_hz, divided by 1.001 when
    // fractional; output_config/output_config_mask is what the board needs in
    // its register 0x60. Returns 0, or -1 when any register access failed.
    int program_clock_synth(uint8_t addr, unsigned out_hz, bool fractional, uint8_t output_config,
                            uint8_t output_config_mask);

    // Transmitter registers by bank; the bank is selected when it changes.
    void select_bank(uint8_t bank);
    void forget_bank() { selected_bank_ = -1; }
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
    // 82:8B-82:90, which report the active width four pixels long.
    measured_timing read_measurement();

    // The lock loop prints "TXPLL Reset" after each reset it makes.
    bool report_pll_reset = false;

  private:
    void write_phase(int phase);
    void strobe_phase_detector();
    bool phase_measures_format();
    void reset_pll();
    bool pll_locked();

    int selected_bank_ = -1;
};
