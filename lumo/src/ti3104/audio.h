#pragma once

// The 4K program's entry points to the codec driver: set-up with gains, and
// the two gain changes. They act on the driver's one codec.

// Binds the codec's bus address (once more on every call; the latest binding
// is used) and programs it with the 4K set-up sequence. Returns 0, -1 without
// a codec configuration, or the failing bind or set-up step's result.
int aud_init(int camaudioingain, int camaudiooutgain);

// Write both ADC gains, or both DAC volumes, with the low 8 bits of the value.
// Before a successful aud_init they do nothing.
void aud_input_gain(int camaudioingain);
void aud_output_gain(int camaudiooutgain);
