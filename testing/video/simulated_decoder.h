#pragma once

#include <cstdint>
#include <string>

#include "codec_info.h"

// The programmable logic's side of one decoder: maps the same simulated
// physical memory as the engine, so a test reads what the engine wrote and
// writes what the hardware would (the buffer it is reading).
class SimulatedDecoder {
  public:
    static constexpr uint32_t kInfoBase = 0x43CB0000;     // dual-output decoder 1
    static constexpr uint32_t kBuffersBase = 0x3E000000;  // its four frame buffers
    static constexpr uint32_t kBufferSize = 0x400000;

    SimulatedDecoder(const std::string& mem_path, uint32_t info_base = kInfoBase,
                     uint32_t buffers_base = kBuffersBase);
    ~SimulatedDecoder();
    SimulatedDecoder(const SimulatedDecoder&) = delete;
    SimulatedDecoder& operator=(const SimulatedDecoder&) = delete;

    volatile codec_info_str& regs() { return *regs_; }
    uint8_t* buffer(int k) { return buffers_[k]; }
    uint32_t physical(int k) const {
        return buffers_base_ + static_cast<uint32_t>(k) * kBufferSize;
    }

  private:
    uint32_t buffers_base_;
    codec_info_str* regs_ = nullptr;
    uint8_t* buffers_[4] = {};
};
