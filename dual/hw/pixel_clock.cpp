/*
 * Changes the shared clock as one blocking sequence of at least 510 ms: reset on, 10 ms,
 * synthesiser programmed, 200 ms, reset off, 300 ms. The result is held back until the end so that
 * a failure cannot skip the release.
 */
#include "dual/hw/pixel_clock.h"

#include <chrono>
#include <cstdio>
#include <thread>

#include "dual/hw/lt8618.h"
#include "dual/hw/vd_settings.h"

using namespace std::chrono_literals;

int External_clock_freq_change(vd_settings& av_settings, lt8618& clock_owner, unsigned char addr,
                               unsigned freq, bool mrate) {
    std::printf("\n doing reset\n");
    av_settings.set_clock_reset(true);
    std::printf("\n out of reset1\n");
    std::this_thread::sleep_for(10ms);
    const int result = clock_owner.Idt6965_Iic_SetMask(addr, freq, mrate);
    std::this_thread::sleep_for(200ms);
    av_settings.set_clock_reset(false);
    std::printf("\n out of reset2\n");
    std::this_thread::sleep_for(300ms);
    if (result != 0)
        std::fprintf(stderr, "pixel clock not set: the clock synthesiser did not take it\n");
    return result;
}
