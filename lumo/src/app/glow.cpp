// The status LED: a red rise and green fall after a successful loop-back check
// of the serial port, a fast red pulse without a source, a slow green pulse
// while connected (when the LED mode asks for it), otherwise the tally colour.

#include <chrono>
#include <thread>

#include "lumo/src/app/app_state.h"

using namespace std::chrono_literals;

namespace {

constexpr int pwm_tot_time = 100;

enum class colour { red, green, plain };

void show(colour c, int rise_time) {
    m_lt8618.set_pwm_led(true, c == colour::red, c == colour::green, rise_time,
                         pwm_tot_time - rise_time);
}

// One ramp up (0 to 100) or down, a step at a time while `go` holds.
template <typename Condition>
void ramp(bool up, colour c, std::chrono::milliseconds step, Condition go) {
    for (int t = 0; t <= pwm_tot_time; ++t) {
        if (!go()) return;
        show(c, up ? t : pwm_tot_time - t);
        std::this_thread::sleep_for(step);
    }
}

// A rise then a fall; a rise cut short by its condition skips the fall too.
template <typename Condition>
void pulse(colour rise, colour fall, std::chrono::milliseconds step, Condition go) {
    ramp(true, rise, step, go);
    ramp(false, fall, step, go);
}

colour tally_colour() {
    if (m_NdiReceiver.m_bTallyProgram) return colour::red;
    if (m_NdiReceiver.m_bTallyPreview) return colour::green;
    return colour::plain;
}

}  // namespace

void glow() {
    bool visca = false;
    auto running = [] { return glow_thread_running.load(); };
    while (glow_thread_running) {
        if (visca) {
            pulse(colour::red, colour::green, 10ms, running);
        } else if (!m_NdiReceiver.m_bSrcConnected) {
            pulse(colour::red, colour::red, 10ms,
                  [&] { return running() && !m_NdiReceiver.m_bSrcConnected; });
        } else if (m_NdiReceiver.m_bGlowBasedonVDataReceive) {
            pulse(colour::green, colour::green, 50ms,
                  [&] { return running() && m_NdiReceiver.m_bGlowBasedonVDataReceive; });
        } else {
            show(tally_colour(), pwm_tot_time);
            std::this_thread::sleep_for(200ms);
        }
        visca = m_visca.echo_chk();
    }
    show(colour::red, pwm_tot_time);
}
