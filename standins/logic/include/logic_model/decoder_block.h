#pragma once

// One SpeedHQ decoder's register block as the logic sees it: the fields it
// reads (sampling, size, the buffer records, the picture and text switches)
// and the one it writes, the index of the buffer it is reading.

#include <array>
#include <cstdint>

namespace logic_model {

// One frame buffer's record: quantisation, sequence number and the physical
// address of the data of each slice of field 0 (or the progressive frame) and
// of field 1.
struct FrameRecord {
    uint16_t quantisation = 0;
    uint16_t time_code = 0;
    std::array<uint32_t, 4> field0{};
    std::array<uint32_t, 4> field1{};

    bool operator==(const FrameRecord&) const = default;
    // No frame was ever announced in it (a fresh logic's records are zero).
    bool empty() const { return field0 == std::array<uint32_t, 4>{}; }
};

enum class Sampling { k420, k422, k4224 };

// What the program set for the frames: sampling and size (read_pix_limit,
// read_line_limit; a field's lines for interlaced video).
struct FrameFormat {
    Sampling sampling = Sampling::k422;
    unsigned width = 0;
    unsigned lines = 0;
};

// The on-screen text switches and place.
struct TextPlacement {
    bool shown = false;  // menu_en and menu_en_rd both 1
    unsigned line = 0;   // menu_mem_lin
    unsigned pixel = 0;  // menu_mem_pix
};

class DecoderBlock {
  public:
    static constexpr int kBuffers = 4;

    // `registers`: the block's mapped 64 KiB window.
    explicit DecoderBlock(uint8_t* registers) : registers_(registers) {}

    // lastwriteBuffer: the newest buffer the program announced (0..3 when the
    // program keeps to the four buffers).
    int announced() const;
    // currect_read_buff, the one field the logic writes.
    void report_reading(int buffer);
    FrameRecord record(int buffer) const;
    FrameFormat format() const;
    bool picture_enabled() const;  // overlay_enable
    TextPlacement text() const;

  private:
    template <typename T>
    T load(uint32_t offset) const;

    uint8_t* registers_;
};

}  // namespace logic_model
