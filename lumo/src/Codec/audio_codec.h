#pragma once

#include "Codec/bitstream.h"

// Packs a block of planar float audio at byte m_size / 8 of the bit stream:
// a header of no_channels float32 peaks (largest absolute sample of each
// channel, 0.0 for a silent one), then no_samples x U little-endian int16
// samples of the U channels whose peak is not 0, interleaved in channel order,
// each channel scaled so that its peak becomes 32767. m_size grows by the bits
// written. Channel c starts stride bytes after channel c - 1.
//
// The caller provides room for no_channels x 4 + no_samples x no_channels x 2
// bytes. Neither the input nor the output needs any alignment. NaN samples
// count as silence, results are limited to the int16 range, and a negative
// count writes nothing.
void compress_audio(const float* p_audio, const int stride, const int no_samples,
                    const int no_channels, bitstream* p_bit_stream);
