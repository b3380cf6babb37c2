#pragma once

// One HDMI output of the logic: at each frame of its timing generator it takes
// the buffer its decoder's program announced last, reports it as the buffer
// being read, decodes it, and checks at the end of the frame that the program
// left it alone meanwhile.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <mutex>
#include <optional>
#include <vector>

#include "logic_model/decoder_block.h"
#include "logic_model/output_timing.h"
#include "logic_model/physical_memory.h"
#include "logic_model/speedhq_decoder.h"

namespace logic_model {

struct OutputWiring {
    int number;              // 1, 2: the output's name in files and lines
    uint32_t decoder_block;  // the decoder's register block
    uint32_t generator;      // the output's timing generator
};

struct OutputCounters {
    uint64_t frames_shown = 0;         // frame periods with a buffer taken
    uint64_t frames_decoded = 0;       // new frames decoded
    uint64_t decode_errors = 0;        // frames that could not be fetched or decoded
    uint64_t rotation_violations = 0;  // buffers written while being read
    uint64_t late_frames = 0;          // frame periods the model could not keep
};

// What the output shows at the moment.
struct OutputView {
    OutputTiming timing;
    bool running = false;  // a clock and a programmed generator
    bool picture_enabled = false;
    TextPlacement text;
    DecodedFrame frame;  // the picture decoded last; null before the first
    int buffer = -1;     // the buffer being read
    uint16_t time_code = 0;
    OutputCounters counters;
};

class OutputModel {
  public:
    // `pixel_clock` gives the clock that reaches the logic, in Hz (0: none);
    // lines about frames that fail go to `log`.
    OutputModel(PhysicalMemory& memory, const OutputWiring& wiring,
                std::function<uint32_t()> pixel_clock, std::FILE* log);

    // One frame period; returns its length, zero while the output does not
    // run (no clock, generator not programmed).
    std::chrono::nanoseconds step();
    // Frame periods at the output's rate until `stop` is set.
    void run(const std::atomic<bool>& stop);

    OutputView view() const;
    const OutputWiring& wiring() const { return wiring_; }

  private:
    struct Held {
        int buffer = -1;
        FrameRecord record;
        bool interlaced = false;
        std::vector<uint8_t> packet;  // as fetched; empty when the fetch failed
    };

    void check_held();
    void take(int buffer, const OutputTiming& timing);
    void log_failure(int buffer, const FrameRecord& record, const std::string& what);
    void count(uint64_t OutputCounters::*counter);

    PhysicalMemory& memory_;
    OutputWiring wiring_;
    std::function<uint32_t()> pixel_clock_;
    std::FILE* log_;
    DecoderBlock block_;
    const uint8_t* generator_;
    SpeedhqDecoder decoder_;
    std::optional<Held> held_;
    std::vector<uint8_t> recheck_;
    int logged_bad_index_ = -1;

    mutable std::mutex view_mutex_;
    OutputView view_;
};

}  // namespace logic_model
