#pragma once

#include <cstdint>

// An output cursor counted in bits over a buffer the caller owns; writers
// start at byte m_size / 8.
struct bitstream {
    uint8_t* m_p_dst;
    unsigned int m_size;  // bits written so far
};
