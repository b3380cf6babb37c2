#pragma once

// Sets each status LED from its decoder's connection, tally flags and LED
// mode; an LED is written only when one of those changed since its last write.
void glow();
