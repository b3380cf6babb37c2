#pragma once

#include <cstdint>
// The output stream is set up before the global objects of any file that
// includes this one: their constructors print.
#include <iostream>

#include "common/lt8618/timing_gen.h"

// The video timing generator of one output, in a 64 KiB window of physical
// memory mapped through the program's /dev/mem descriptor.
class vtcdriv {
  public:
    explicit vtcdriv(unsigned int base);
    ~vtcdriv();
    vtcdriv(const vtcdriv&) = delete;
    vtcdriv& operator=(const vtcdriv&) = delete;

    // Maps the block and sets the blanking levels and the integer-rate clock.
    // A block that cannot be mapped stops the program.
    lt8618_timing_gen_str* VtcDrivMap(int fd);
    // Releases the window; does nothing when it is not mapped.
    void VtcDrivUnmap();
    // Programs the generator for a video format code. Returns 0 for a code it
    // rejects (nothing written), non-zero once written.
    int VtcDrivSetFormat(unsigned int code);

    uint32_t lt8618_timing_gen_addr;
    uint32_t format_code = 0;
    lt8618_timing_gen_str* lt8618_timing_gen_ptr = nullptr;
};
