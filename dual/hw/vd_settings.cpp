/*
 * Drives a mapped register block that latches values into two status LEDs, holds the video clock
 * in reset and selects an HDMI input. All access goes through av_settings_ptr, which mapping sets
 * and unmapping clears. The setters and input checks ask mapped() first, so without a mapping they
 * print to standard error and write nothing.
 */
#include "dual/hw/vd_settings.h"

#include <chrono>
#include <cstdio>
#include <thread>

#include "platform/physmem.h"

using namespace std::chrono_literals;
using platform::reg_write_traced;

namespace {

constexpr auto kLatchWait = 50us;
constexpr uint32_t kStrobeOn = 0xFFFFFFFF;

}  // namespace

vd_settings::~vd_settings() { unmap_av_settings(); }

av_settings_str* vd_settings::map_av_settings(int fd) {
    // Releasing an earlier window first keeps a repeated map call from leaking it.
    unmap_av_settings();
    av_settings_ptr = static_cast<av_settings_str*>(platform::map_physical(
        fd, av_settings_addr, platform::kRegisterWindowSize, "AV settings block"));
    return av_settings_ptr;
}

void vd_settings::unmap_av_settings() {
    platform::unmap_physical(av_settings_ptr, platform::kRegisterWindowSize);
    // The destructor unmaps again after an explicit unmap; without the null it would pass on an
    // address that may by then belong to another mapping.
    av_settings_ptr = nullptr;
}

bool vd_settings::mapped() const {
    if (av_settings_ptr != nullptr) return true;
    std::fprintf(stderr, "AV settings block at 0x%x is not mapped\n", av_settings_addr);
    return false;
}

// The data is in place for at least 50 us before the strobe rises, and the strobe ends low, ready
// for the next pulse. The three waits block the caller for at least 150 us per call.
void vd_settings::latch_led(uint32_t& strobe, uint32_t& data_0, uint32_t& data_1, uint32_t& data_2,
                            unsigned int a, unsigned int b, unsigned int c) {
    reg_write_traced(strobe, 0);
    std::this_thread::sleep_for(kLatchWait);
    reg_write_traced(data_0, a);
    reg_write_traced(data_1, b);
    reg_write_traced(data_2, c);
    std::this_thread::sleep_for(kLatchWait);
    reg_write_traced(strobe, kStrobeOn);
    std::this_thread::sleep_for(kLatchWait);
    reg_write_traced(strobe, 0);
}

void vd_settings::set_ws1(unsigned int a, unsigned int b, unsigned int c) {
    if (!mapped()) return;
    av_settings_str& block = *av_settings_ptr;
    latch_led(block.ws1_strobe, block.ws1_data_0, block.ws1_data_1, block.ws1_data_2, a, b, c);
}

void vd_settings::set_ws2(unsigned int a, unsigned int b, unsigned int c) {
    if (!mapped()) return;
    av_settings_str& block = *av_settings_ptr;
    latch_led(block.ws2_strobe, block.ws2_data_0, block.ws2_data_1, block.ws2_data_2, a, b, c);
}

void vd_settings::set_clock_reset(bool held) {
    if (!mapped()) return;
    reg_write_traced(av_settings_ptr->clock_rst, held ? 1 : 0);
}

void vd_settings::check_input(uint32_t select, int input, uint32_t format,
                              uint32_t& format_reported, uint32_t color, uint32_t& color_reported) {
    if (!mapped()) return;
    // The select is written on each call, changed format or not. The reported copies start at 0,
    // so a format or colour that is still 0 is not announced.
    platform::reg_write(av_settings_ptr->hdmi_input_sel, select);
    if (format != format_reported) {
        // Values print in hexadecimal without a prefix: a format of 16 appears as 10.
        std::printf("HDMI %d VIDEO FORMAT CHANGED TO %x\n", input, format);
        format_reported = format;
    }
    if (color != color_reported) {
        std::printf("HDMI %d VIDEO COLOR CHANGED TO %x\n", input, color);
        color_reported = color;
    }
}

void vd_settings::check_hdmi_1_input() {
    check_input(1, 1, hdmi1_format, hdmi1_format_reported, hdmi1_color, hdmi1_color_reported);
}

void vd_settings::check_hdmi_2_input() {
    // The select value is not the input number: input 2 is chosen by writing 0.
    check_input(0, 2, hdmi2_format, hdmi2_format_reported, hdmi2_color, hdmi2_color_reported);
}
