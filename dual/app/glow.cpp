/*
 * Drives the two status LEDs by polling. Each pass takes a snapshot of a decoder's state, compares
 * it with the one stored for that LED, and only on a difference works out a colour and writes it
 * through the shared settings object.
 */
#include "glow.h"

#include "dual/app/app_state.h"

namespace {

// LED modes of the decoder settings' "TallyMode".
constexpr int kVideoMode = 2;
constexpr int kTallyOn = 1;

struct led_inputs {
    bool connected = false;
    int mode = kVideoMode;
    bool on_program = false;
    bool on_preview = false;
    // Compares every member, so a field added here also triggers writes.
    bool operator==(const led_inputs&) const = default;
};

struct led_colour {
    unsigned a, b, c;
};

constexpr led_colour kGreen{0, 32, 0};
constexpr led_colour kRed{32, 0, 0};
constexpr led_colour kDark{0, 0, 0};

// In video mode only the connection counts. In tally mode program wins over preview, so both flags
// together give red.
led_colour colour_for(const led_inputs& in) {
    if (in.mode == kVideoMode) return in.connected ? kGreen : kRed;
    if (in.mode != kTallyOn || !in.connected) return kDark;
    return !in.on_program && in.on_preview ? kGreen : kRed;
}

struct status_led {
    NdiReceiver& engine;
    void (vd_settings::*set)(unsigned, unsigned, unsigned);
    // What the LED last showed; start-up writes the colour of these values.
    led_inputs last{};
};

status_led leds[] = {
    {m_NdiReceiver, &vd_settings::set_ws1},
    {m_NdiReceiver2, &vd_settings::set_ws2},
};

}  // namespace

void glow() {
    for (status_led& led : leds) {
        const led_inputs now{led.engine.m_bSrcConnected, led.engine.m_nTallyMode,
                             led.engine.m_bTallyProgram, led.engine.m_bTallyPreview};
        if (now == led.last) continue;
        led.last = now;
        const led_colour colour = colour_for(now);
        (m_vd_settings.*led.set)(colour.a, colour.b, colour.c);
    }
}
