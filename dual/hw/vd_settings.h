#pragma once

#include <cstddef>
#include <cstdint>

// AV settings register block of the programmable logic (32-bit little-endian
// registers): two RGB status LEDs latched by a strobe, the video clock reset,
// and the HDMI input select.
struct av_settings_str {
    uint32_t hdmi_input_sel;  // 1: input 1, 0: input 2
    uint32_t ws2_strobe;
    uint32_t ws2_data_0;
    uint32_t ws2_data_1;
    uint32_t ws2_data_2;
    uint32_t ws1_strobe;
    uint32_t ws1_data_0;
    uint32_t ws1_data_1;
    uint32_t ws1_data_2;
    uint32_t clock_rst;  // 1 holds the logic's video clock in reset
};
static_assert(offsetof(av_settings_str, ws2_strobe) == 0x04);
static_assert(offsetof(av_settings_str, ws1_strobe) == 0x14);
static_assert(offsetof(av_settings_str, clock_rst) == 0x24);

class vd_settings {
  public:
    vd_settings() = default;
    ~vd_settings();
    vd_settings(const vd_settings&) = delete;
    vd_settings& operator=(const vd_settings&) = delete;

    // Maps the block through the program's /dev/mem descriptor; a block that
    // cannot be mapped stops the program.
    av_settings_str* map_av_settings(int fd);
    // Releases the window; does nothing when it is not mapped.
    void unmap_av_settings();

    // Latch three values into status LED 1 or 2, in argument order.
    void set_ws1(unsigned int a, unsigned int b, unsigned int c);
    void set_ws2(unsigned int a, unsigned int b, unsigned int c);
    // Hold (true) or release (false) the logic's video clock.
    void set_clock_reset(bool held);

    // Select an HDMI input and report changes of its recorded format and colour.
    void check_hdmi_1_input();
    void check_hdmi_2_input();

    av_settings_str* av_settings_ptr = nullptr;
    uint32_t av_settings_addr = 0x43C00000;
    uint32_t hdmi1_format = 0, hdmi2_format = 0, hdmi1_color = 0, hdmi2_color = 0;
    uint32_t hdmi1_format_reported = 0, hdmi2_format_reported = 0;
    uint32_t hdmi1_color_reported = 0, hdmi2_color_reported = 0;

  private:
    bool mapped() const;
    void latch_led(uint32_t& strobe, uint32_t& data_0, uint32_t& data_1, uint32_t& data_2,
                   unsigned int a, unsigned int b, unsigned int c);
    void check_input(uint32_t select, int input, uint32_t format, uint32_t& format_reported,
                     uint32_t color, uint32_t& color_reported);
};
