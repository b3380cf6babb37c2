#pragma once

// One poll step per decoder and pass of the main loop: follows the engine's
// format code and rate family, reprograms the output, acknowledges the code,
// starts or restarts decoding, then paces the loop and takes capture requests.
void decoder_0(bool m_rate);
void decoder_1(bool m_rate);
