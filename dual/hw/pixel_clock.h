#pragma once

class lt8618;
class vd_settings;

// Reprograms the pixel clock that both outputs share, at `freq` Hz (divided by
// 1.001 when mrate), while the AV settings block holds the logic's video clock
// in reset. The synthesiser is reached through the bus of `clock_owner` at
// `addr`. Returns 0, or -1 when the synthesiser could not be programmed (the
// clock is released again in both cases).
int External_clock_freq_change(vd_settings& av_settings, lt8618& clock_owner, unsigned char addr,
                               unsigned freq, bool mrate);
