#pragma once

#include <cstdint>
#include <initializer_list>
#include <span>

// One row of a register table: the transmitter register (bank in the high
// byte, register in the low byte, as in lt8618_regs.h) and the value written.
struct lt8618_reg {
    uint16_t reg;
    uint8_t value;
};

// The first write of a table or programme that failed: its register and the
// errno of the transfer; error 0 when every write went through.
struct lt8618_write_failure {
    uint16_t reg = 0;
    int error = 0;
    explicit operator bool() const { return error != 0; }
};

// The register programme of a Lontium LT8618SX HDMI transmitter (U2 or U3
// silicon) that both decoder programs run: logic reset, analog input stage,
// PLL with its lock loop, audio input, colour conversion, infoframes, timing,
// input phase and output PHY, plus the clock synthesiser sequence that sits on
// the same bus. Each program's driver derives from it and supplies the bus
// access, the digital input stage and the video check of its own board, and
// says what it prints around each step.
class lt8618_programme {
  public:
    explicit lt8618_programme(uint8_t addr) : i2c_addr(addr) {}
    virtual ~lt8618_programme() = default;
    lt8618_programme(const lt8618_programme&) = delete;
    lt8618_programme& operator=(const lt8618_programme&) = delete;

    virtual void LT8618SXB_RST_PD_Init();
    void LT8618SX_TTL_Input_Analog();
    virtual void LT8618SX_TTL_Input_Digtal() = 0;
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

    // The steps of the format programme, in the order it runs them.
    enum class programme_step {
        i2c_enable,
        chip_id,
        logic_reset,
        input_analog,
        input_digital,
        pll,
        audio,
        csc,
        avi,
        timing,
        phase,
        tx_phy,
    };

    // The first write of the last format programme that failed.
    const lt8618_write_failure& first_write_failure() const { return first_failure_; }

  protected:
    enum class masked_write_result { written, read_failed, write_failed };

    // The transmitter's format programme, from the bus enable to the output
    // PHY, for the format already set in the members above: identifies the
    // silicon, then runs every step. Every write is made even after one
    // failed; the first failure is kept and reported on standard error.
    void run_format_programme();
    // What a program prints around the steps.
    virtual void before_step(programme_step) {}
    virtual void after_step(programme_step) {}
    virtual void chip_id_read(int index, int value) = 0;
    // Whether the logic is reset once more between the phase and the PHY.
    bool reset_logic_after_phase = true;

    // Whether the programme makes RGB output (else YCbCr 4:2:2).
    virtual bool rgb_output() const { return rgb_format; }

    // One register of the device at addr: the value or -1; 0 or -errno.
    virtual int device_read(uint8_t addr, uint8_t reg) = 0;
    virtual int device_write(uint8_t addr, uint8_t reg, uint8_t value) = 0;
    masked_write_result masked_write(uint8_t addr, uint8_t reg, uint8_t value, uint8_t mask);

    // Programs the IDT 5P49V6965 at addr for out_hz, divided by 1.001 when
    // fractional; output_config/output_config_mask is what the board needs in
    // its register 0x60. Returns 0, or -1 when any register access failed.
    int program_clock_synth(uint8_t addr, unsigned out_hz, bool fractional, uint8_t output_config,
                            uint8_t output_config_mask);

    // Transmitter registers by bank; the bank is selected when it changes.
    // A write gives 0 or -errno, a table its first failure; every failure is
    // also kept as the programme's first when it is the first since
    // run_format_programme began.
    void select_bank(uint8_t bank);
    void forget_bank() { selected_bank_ = -1; }
    int read_reg(uint16_t reg);
    int write_reg(uint16_t reg, uint8_t value);
    lt8618_write_failure write_regs(std::span<const lt8618_reg> regs);
    lt8618_write_failure write_regs(std::initializer_list<lt8618_reg> regs) {
        return write_regs(std::span<const lt8618_reg>(regs.begin(), regs.size()));
    }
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
    int note_write(uint16_t reg, int result);
    void identify_chip();
    void report_first_write_failure() const;
    void write_phase(int phase);
    void strobe_phase_detector();
    bool phase_measures_format();
    void reset_pll();
    bool pll_locked();

    int selected_bank_ = -1;
    lt8618_write_failure first_failure_;
};
