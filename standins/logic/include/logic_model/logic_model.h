#pragma once

// The programmable logic of a board on the host: every output of the board
// played by its own thread on the simulated physical memory, the decoders'
// text memories followed in the register write trace, and the pictures of the
// outputs written for people and tests (standins/logic/README.md).

#include <atomic>
#include <cstdio>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "logic_model/output_model.h"
#include "png/png_file.h"
#include "text_memory/text_memory.h"

namespace logic_model {

// Output 1 on decoder 0x43CB0000 and generator 0x43CA0000, output 2 on
// 0x43C30000 and 0x43CC0000.
std::vector<OutputWiring> dual_board();
// The 4K board's one output (decoder 0x43CB0000, generator 0x43CA0000).
std::vector<OutputWiring> uhd_board();

class LogicModel {
  public:
    // Maps every output's blocks in the memory file; throws std::runtime_error
    // when that fails. pixel_clock gives the clock that reaches a timing
    // generator, in Hz (0: none).
    LogicModel(const std::string& memory_path, std::vector<OutputWiring> outputs,
               std::function<uint32_t(uint32_t generator)> pixel_clock, std::FILE* log);
    ~LogicModel();
    LogicModel(const LogicModel&) = delete;
    LogicModel& operator=(const LogicModel&) = delete;

    // Starts and stops the outputs' threads.
    void start();
    void stop();

    // Plays what programs appended to the register write trace since the last
    // call into the text memories.
    void follow_trace();

    std::size_t outputs() const { return outputs_.size(); }
    const OutputWiring& wiring(std::size_t i) const { return outputs_[i]->wiring(); }
    OutputView view(std::size_t i) const { return outputs_[i]->view(); }
    void picture(std::size_t i, png::PngPicture& out) const;
    // The output's state and counters, one JSON object.
    std::string status_json(std::size_t i) const;

    // Writes output<N>.png and output<N>.json of every output into `dir`,
    // each replaced whole; false with `error` set when one cannot be written.
    bool write_snapshots(const std::string& dir, std::string& error);

  private:
    PhysicalMemory memory_;
    std::vector<std::unique_ptr<OutputModel>> outputs_;
    mutable std::mutex text_mutex_;
    std::vector<text_memory::TextMemory> text_;
    std::vector<png::PngPicture> pictures_;  // the last written, storage kept for the next
    uint64_t trace_offset_ = 0;
    std::atomic<bool> stop_{false};
    std::vector<std::thread> threads_;
};

}  // namespace logic_model
