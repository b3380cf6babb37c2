#pragma once

// What an output's timing generator makes of the counters a program wrote:
// the active picture size and how long a frame lasts at a pixel clock.

#include <chrono>
#include <cstdint>

namespace logic_model {

struct OutputTiming {
    unsigned width = 0;   // active pixels per line
    unsigned height = 0;  // active lines per frame (both fields when interlaced)
    bool interlaced = false;
    uint64_t clocks_per_frame = 0;  // generator clocks

    bool programmed() const { return width != 0 && height != 0 && clocks_per_frame != 0; }
    // One frame at the generator's clock; zero when the output does not run.
    std::chrono::nanoseconds frame_period(uint32_t clock_hz) const;
};

// Reads the generator block mapped at `generator`.
OutputTiming read_output_timing(const uint8_t* generator);

}  // namespace logic_model
